// The window reference of the refresh bench: a program that links Qt and nothing of this
// project, showing a window of the main window's size with the same Chinese captions, the same
// two lists of 1000 rows each and the same font. Its start-up, first paint and memory are what
// a plain Qt program pays for the same screen.
//
//   window_reference paint-exit   prints paint_ns (CLOCK_MONOTONIC at the end of the window's
//                                 first paint) and ends at once: start-up in instructions and time
//   window_reference rest         prints paint_ns, then rss_kb and peak_kb 1 s after the paint
#include <time.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "process_readings.h"

namespace {

QFont WindowFont(QFont font) {
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

QWidget* Page(const QString& label, const QString& code, const QString& add,
              const QStringList& columns, const QString& namePrefix, const QString& rowCode) {
    auto* page = new QWidget;
    (new QLabel(label, page))->setGeometry(33, 35, 64, 24);
    (new QLineEdit(code, page))->setGeometry(113, 35, 72, 24);
    (new QPushButton(add, page))->setGeometry(201, 33, 96, 26);
    (new QPushButton(QStringLiteral("开始查询"), page))->setGeometry(321, 33, 96, 26);
    auto* list = new QTableWidget(1000, 5, page);
    list->setGeometry(9, 83 - 24, 520, 296);
    list->setHorizontalHeaderLabels(columns);
    list->verticalHeader()->hide();
    const int widths[] = {35, 130, 100, 120, 120};
    for (int column = 0; column < 5; ++column) list->setColumnWidth(column, widths[column]);
    for (int row = 0; row < 1000; ++row) {
        list->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        list->setItem(row, 1, new QTableWidgetItem(namePrefix + QString::number(row + 1)));
        list->setItem(row, 2, new QTableWidgetItem(rowCode));
    }
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    const bool exitAtPaint = argc >= 2 && std::strcmp(argv[1], "paint-exit") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("青禾股票基金实时估值查询软件V1.3"));
    window.setFont(WindowFont(window.font()));
    window.resize(549, 456);
    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(0, 0, 538, 384);
    tabs->addTab(
        Page(QStringLiteral("基金代码："), QStringLiteral("000961"), QStringLiteral("添加基金"),
             {QStringLiteral("ID"), QStringLiteral("基金名称"), QStringLiteral("基金代码"),
              QStringLiteral("实时估值（好买）"), QStringLiteral("实时估值（天天）")},
             QStringLiteral("N"), QStringLiteral("000961")),
        QStringLiteral("基金实时估值"));
    tabs->addTab(
        Page(QStringLiteral("股票代码："), QStringLiteral("600050"), QStringLiteral("添加股票"),
             {QStringLiteral("ID"), QStringLiteral("股票名称"), QStringLiteral("股票代码"),
              QStringLiteral("现价"), QStringLiteral("涨跌")},
             QStringLiteral("S"), QStringLiteral("600050")),
        QStringLiteral("股票实时价格"));
    (new QLabel(QStringLiteral("联系晨舟"), &window))->setGeometry(-8, 391, 104, 24);
    (new QLabel(&window))->setGeometry(288, 389, 168, 24);

    // The first paint of the window: its pixels have gone to the X server once the event that
    // painted it has returned, when the timer below runs.
    struct PaintWatch : QObject {
        QWidget* window = nullptr;
        bool seen = false;
        bool exitAtPaint = false;
        bool eventFilter(QObject* object, QEvent* event) override {
            if (!seen && event->type() == QEvent::Paint && object->isWidgetType() &&
                static_cast<QWidget*>(object)->window() == window) {
                seen = true;
                QTimer::singleShot(0, [this] { Painted(); });
            }
            return false;
        }
        void Painted() const {
            std::printf("paint_ns=%lld\n", MonotonicNs());
            std::fflush(nullptr);
            if (exitAtPaint) std::_Exit(0);
            QTimer::singleShot(1000, [] {
                // BENCH_SMAPS names a file whose ".reference" gets the mappings at rest.
                if (const char* target = std::getenv("BENCH_SMAPS")) {
                    std::ifstream in("/proc/self/smaps", std::ios::binary);
                    std::ofstream(std::string(target) + ".reference", std::ios::binary)
                        << in.rdbuf();
                }
                std::printf("rss_kb=%ld\npeak_kb=%ld\n", StatusKb("VmRSS:"), StatusKb("VmHWM:"));
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
    } watch;
    watch.window = &window;
    watch.exitAtPaint = exitAtPaint;
    app.installEventFilter(&watch);
    window.show();
    return app.exec();
}

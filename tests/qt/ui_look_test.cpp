// What the user sees and types in the main window: the selection drawn only in a focused list,
// Tab leaving a list, the 12-pixel font every text fits in, and the window's outer size.
#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "main_window/main_window.h"
#include "main_window/program_icon.h"
#include "main_window/tray_menus.h"
#include "qt/qt_services.h"
#include "services/main_window_definition.h"
#include "support/main_window_test_base.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "text/charset.h"
#include "widgets/icon_image.h"

using namespace main_window;

namespace {

// The pixels of one cell as the view draws them now.
QImage CellImage(QTableView* list, int row, int column) {
    const QImage view = list->viewport()->grab().toImage();
    return view.copy(list->visualRect(list->model()->index(row, column)));
}

}  // namespace

// An icon file of one uncompressed bitmap, `width` × `height`, `bits` 24 or 32, from top-down
// pixels 0xAARRGGBB (alpha used at 32 bits) and a top-down mask of transparent pixels.
ByteBlock BitmapIcon(int width, int height, int bits, const std::vector<std::uint32_t>& pixels,
                     const std::vector<bool>& transparent) {
    ByteBlock out;
    auto put = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const int colourRow = (width * bits + 31) / 32 * 4;
    const int maskRow = (width + 31) / 32 * 4;
    const int data = 40 + (colourRow + maskRow) * height;
    put(0, 2), put(1, 2), put(1, 2);  // header, one image
    put(width, 1), put(height, 1), put(0, 1), put(0, 1), put(1, 2), put(bits, 2);
    put(data, 4), put(22, 4);  // its size and place
    put(40, 4), put(width, 4), put(height * 2, 4), put(1, 2), put(bits, 2), put(0, 4);
    put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < width; ++x)
            put(pixels[static_cast<std::size_t>(y * width + x)], bits / 8);
        while (out.size() - start < static_cast<std::size_t>(colourRow)) out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskRow), 0);
        for (int x = 0; x < width; ++x) {
            if (transparent[static_cast<std::size_t>(y * width + x)]) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

class UiLookTest : public MainWindowTestBase {
    Q_OBJECT

private:
    // The fund list with two rows, the first one selected, in the active window.
    QTableView* FundListWithSelection() {
        for (int row = 0; row < 2; ++row) {
            if (m_services->AppendRow(超级列表框1) != row) return nullptr;
            m_services->SetCellText(超级列表框1, row, 1, GbkFromUtf8("基金"));
        }
        auto* list = Widget<QTableView>("超级列表框1");
        list->selectRow(0);
        Main()->activateWindow();
        if (!QTest::qWaitForWindowActive(Main())) return nullptr;
        return list;
    }

private slots:
    void init() {
        FailOnUnexpectedWarnings();
        QVERIFY(OpenMainWindow());
    }

    void cleanup() { CloseMainWindow(); }

    void selectedRowDrawnOnlyWhileTheListHasTheFocus() {
        QTableView* list = FundListWithSelection();
        QVERIFY(list != nullptr);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        // Column 4 is empty in both rows: only the selection can tell them apart.
        QVERIFY(CellImage(list, 0, 4) != CellImage(list, 1, 4));

        Widget<QLineEdit>("编辑框1")->setFocus();
        QTRY_VERIFY(!list->hasFocus());
        QVERIFY(list->selectionModel()->isRowSelected(0, {}));  // still selected, not drawn
        QCOMPARE(CellImage(list, 0, 4), CellImage(list, 1, 4));

        list->setFocus();  // and drawn again
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(CellImage(list, 0, 4) != CellImage(list, 1, 4));
    }

    void tabLeavesTheListArrowsMoveWithin() {
        QTableView* list = FundListWithSelection();
        QVERIFY(list != nullptr);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QVERIFY(list->hasFocus());

        QTest::keyClick(list, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        QVERIFY(focus != list && !list->isAncestorOf(focus));
        QVERIFY(Main()->isAncestorOf(focus));

        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Backtab);
        QVERIFY(!list->hasFocus());
    }

    void windowFontIsTwelvePixels() {
        QCOMPARE(Main()->font().pixelSize(), 12);
        QCOMPARE(Widget<QLabel>("透明标签3")->font().pixelSize(), 12);
        QCOMPARE(Widget<QPushButton>("按钮_添加基金")->font().pixelSize(), 12);
    }

    void widestClockTextFits() {
        auto* clock = Widget<QLabel>("透明标签3");
        const QString widest = U("2026年12月28日23时58分58秒");
        const int width = QFontMetrics(clock->font()).horizontalAdvance(widest);
        QVERIFY2(width <= clock->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 px in %2 px").arg(width).arg(clock->width())));
    }

    void everyTextFitsItsControl() {
        for (auto* label : Main()->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            const int width = QFontMetrics(label->font()).horizontalAdvance(label->text());
            QVERIFY2(width <= label->contentsRect().width(), qPrintable(label->objectName()));
        }
        for (auto* button : Main()->findChildren<QPushButton*>()) {
            const QSize needed = button->sizeHint();
            QVERIFY2(needed.width() <= button->width() && needed.height() <= button->height(),
                     qPrintable(button->objectName()));
        }
        for (const char* name : {"超级列表框1", "超级列表框2"}) {
            QHeaderView* header = Widget<QTableView>(name)->horizontalHeader();
            for (int column = 0; column < header->count(); ++column) {
                QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column),
                         qPrintable(QStringLiteral("%1 column %2").arg(U(name)).arg(column)));
            }
        }
    }

    // A desktop with a dark palette: the window opened there keeps its light skin, also in the
    // empty part of a list's header and in the scroll bars, and its menus are skinned too, in
    // the window's font.
    void darkDesktopPaletteLeavesTheSkin() {
        const QPalette before = QApplication::palette();
        QPalette dark(QColor(53, 53, 53), QColor(25, 25, 25));  // button, window
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            dark.setColor(role, Qt::white);
        }
        QApplication::setPalette(dark);
        CloseMainWindow();
        QVERIFY(OpenMainWindow());
        const auto light = [](QColor color) { return color.lightness() > 200; };

        auto* list = Widget<QTableView>("超级列表框1");
        QHeaderView* header = list->horizontalHeader();
        QVERIFY(header->length() + 4 < header->width());  // the header has an empty part
        const QImage headerImage = header->grab().toImage();
        const QColor emptyPart = headerImage.pixelColor(header->length() + 3, header->height() / 2);
        QVERIFY2(light(emptyPart), qPrintable(emptyPart.name()));
        for (int row = 0; row < 30; ++row) m_services->AppendRow(超级列表框1);
        QScrollBar* scroll = list->verticalScrollBar();
        QTRY_VERIFY(scroll->isVisible());
        const QImage scrollImage = scroll->grab().toImage();
        const QColor groove = scrollImage.pixelColor(scroll->width() / 2, scroll->height() - 30);
        QVERIFY2(groove.lightness() > 150, qPrintable(groove.name()));

        std::optional<QColor> menuBackground;
        int menuFontSize = 0;
        QTimer looker;
        connect(&looker, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || menuBackground) return;
            menuBackground =
                menu->grab().toImage().pixelColor(menu->width() - 4, menu->height() / 2);
            menuFontSize = menu->font().pixelSize();
            menu->close();
        });
        looker.start(20);
        m_services->ShowPopupMenu(Window::MainWindow, kFundMenu, std::nullopt, std::nullopt);
        looker.stop();
        QApplication::setPalette(before);
        QVERIFY(menuBackground.has_value());
        QVERIFY2(light(*menuBackground), qPrintable(menuBackground->name()));
        QCOMPARE(menuFontSize, 12);
    }

    // The icon decoder of the window and the tray paints what Qt's own decoder paints.
    void iconImageAsQtDecodesIt_data() {
        QTest::addColumn<ByteBlock>("ico");
        QTest::addColumn<bool>("valid");
        const std::vector<std::uint32_t> colours{0xFF102030, 0xFFFF0000, 0xFF00FF00,
                                                 0xFF0000FF, 0x80FFFFFF, 0x00000000};
        const std::vector<bool> mask{false, true, false, false, false, true};
        std::vector<std::uint32_t> noAlpha = colours;
        for (std::uint32_t& pixel : noAlpha) pixel &= 0x00FFFFFF;
        QTest::newRow("the program's icon") << ProgramIcon() << true;
        QTest::newRow("24 bits, odd width, masked") << BitmapIcon(3, 2, 24, colours, mask) << true;
        QTest::newRow("32 bits with alpha") << BitmapIcon(3, 2, 32, colours, mask) << true;
        QTest::newRow("32 bits, alpha all zero: the mask")
            << BitmapIcon(3, 2, 32, noAlpha, mask) << true;
        ByteBlock cut = ProgramIcon();
        cut.resize(cut.size() / 2);
        QTest::newRow("cut short") << cut << false;
        QTest::newRow("not an icon") << ByteBlock{'G', 'I', 'F', '8', '9', 'a'} << false;
    }
    void iconImageAsQtDecodesIt() {
        QFETCH(ByteBlock, ico);
        QFETCH(bool, valid);
        const QImage ours = IconImage(ico);
        const QImage qts = QImage::fromData(ico.data(), static_cast<int>(ico.size()), "ICO");
        QCOMPARE(!ours.isNull(), valid);
        QCOMPARE(ours.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 qts.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void outerSizeOnceTheFrameIsKnown() {
        // The offscreen desktop reports a frame too: the client area is corrected to it.
        QTRY_COMPARE(Main()->frameGeometry().size(), QSize(549, 456));
        QCOMPARE(Main()->minimumSize(), Main()->maximumSize());
    }
};

QINGHE_QT_TEST_MAIN(UiLookTest)

#include "ui_look_test.moc"

// The whole main job in one process: the real window on the offscreen platform, the real
// requests against the quote simulator, the real files.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

#include "main_window/main_window.h"
#include "qt/qt_services.h"
#include "quote_sim.h"
#include "quotes/quote_hosts.h"
#include "services/main_window_definition.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "web/web_access.h"

// Each test function builds its own services with Start, but all of them share one files directory
// and one quote simulator. So a later start reads whatever an earlier one left in the directory.
class EndToEndTest : public QObject {
    Q_OBJECT

private:
    // Holds the files the program reads and writes; the restart in addRefreshCloseAndRestart reads
    // what the first window's close wrote here.
    TempDir m_dir;
    QuoteSimulator m_simulator;
    // Made in initTestCase with the test object as parent, so it lives for the whole run; its
    // texts collect what each message box said.
    MessageBoxCloser* m_messages = nullptr;

    // Returns null when the main window cannot be loaded, so callers must QVERIFY the result
    // before using it. The last-window callback does nothing here, so the test alone decides when
    // the services are destroyed.
    std::unique_ptr<QtServices> Start() {
        auto services = std::make_unique<QtServices>(m_dir.path().string());
        services->Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(*services));
        services->SetLastWindowGone([] {});
        if (!services->LoadWindow(Window::MainWindow)) return nullptr;
        return services;
    }

    template <typename T>
    static T* Find(QtServices& services, const char* name) {
        return services.WindowWidget(Window::MainWindow)->findChild<T*>(U(name));
    }

    // Clearing first makes a second call replace the box's text rather than add to it.
    static void Type(QtServices& services, const char* edit, const char* text) {
        auto* box = Find<QLineEdit>(services, edit);
        box->clear();
        QTest::keyClicks(box, U(text));
    }

    // Reads through the view's model. A cell with no data gives an empty QString, which the
    // restart check relies on.
    static QString Cell(QtServices& services, const char* list, int row, int column) {
        QCoreApplication::processEvents();  // the view shows cell writes once its thread comes
                                            // round
        const QAbstractItemModel* model = Find<QTableView>(services, list)->model();
        return model->data(model->index(row, column)).toString();
    }

private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void initTestCase() {
        m_dir.Write("pz1.ini", "gx=0|");  // the update check has tests of its own
        InitWebAccess();
        QVERIFY(m_simulator.Start());
        const std::string host = m_simulator.Host();
        // All four host slots point at the one simulator, so every quote request stays on this
        // machine.
        SetQuoteHosts({host, host, host, host});
        m_messages = new MessageBoxCloser(this);
    }

    void addRefreshCloseAndRestart() {
        auto services = Start();
        QVERIFY(services);
        Type(*services, "编辑框1", "000961");
        QTest::mouseClick(Find<QPushButton>(*services, "按钮_添加基金"), Qt::LeftButton);
        QCOMPARE(Cell(*services, "超级列表框1", 0, 1), U("天弘沪深300ETF联接A"));
        QCOMPARE(Cell(*services, "超级列表框1", 0, 2), U("000961"));
        QCOMPARE(Cell(*services, "超级列表框1", 0, 0), U("1"));

        Type(*services, "编辑框_股票", "600519");
        QTest::mouseClick(Find<QPushButton>(*services, "按钮_添加股票"), Qt::LeftButton);
        QCOMPARE(Cell(*services, "超级列表框2", 0, 1), U("贵州茅台"));

        QTest::mouseClick(Find<QPushButton>(*services, "按钮_开始查询"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>(*services, "按钮_开始查询1"), Qt::LeftButton);
        // Quotes arrive from requests, so each check is polled for up to 10000 ms; every poll goes
        // through Cell, which also processes pending events.
        QTRY_VERIFY_WITH_TIMEOUT(Cell(*services, "超级列表框1", 0, 3).endsWith(U("%")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Cell(*services, "超级列表框1", 0, 4).size() > 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!Cell(*services, "超级列表框2", 0, 3).isEmpty(), 10000);
        // Written by a later list call than the price: waited for on its own.
        QTRY_VERIFY_WITH_TIMEOUT(Cell(*services, "超级列表框2", 0, 4).endsWith(U("%")), 10000);
        QVERIFY(Find<QTimer>(*services, "时钟1")->isActive());
        QCOMPARE(Find<QTimer>(*services, "时钟2")->interval(), 30000);

        // The close runs through the window's own close sequence. WindowWidget gives null once the
        // window is gone, and only then is the farewell text checked.
        services->WindowWidget(Window::MainWindow)->close();
        QTRY_VERIFY(services->WindowWidget(Window::MainWindow) == nullptr);
        QVERIFY(m_messages->texts.last().contains(U("晨舟")));
        // The first services are destroyed before the restart, so the second start can only see
        // the lists through the saved files.
        services.reset();

        auto restarted = Start();
        QVERIFY(restarted);
        QCOMPARE(Cell(*restarted, "超级列表框1", 0, 1), U("天弘沪深300ETF联接A"));
        QCOMPARE(Cell(*restarted, "超级列表框1", 0, 2), U("000961"));
        QCOMPARE(Cell(*restarted, "超级列表框2", 0, 1), U("贵州茅台"));
        QCOMPARE(Cell(*restarted, "超级列表框2", 0, 3), QString());  // values are not saved
    }

    // Restores the default hosts so nothing later in the process keeps aiming at the stopped
    // simulator.
    void cleanupTestCase() {
        m_simulator.Stop();
        SetQuoteHosts(DefaultQuoteHosts());
    }
};

QINGHE_QT_TEST_MAIN(EndToEndTest)

#include "end_to_end_test.moc"

// An add lookup against a slow service, in the real window: the window stays alive while it
// waits, shows that it is busy, lets no other click through, and adds the rows afterwards; a
// close request ends the wait and closes the window as usual.
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "main_window/main_window.h"
#include "qt/qt_services.h"
#include "quote_sim.h"
#include "quotes/quote_hosts.h"
#include "services/main_window_definition.h"
#include "support/loopback_server.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "text/charset.h"
#include "web/web_access.h"

using namespace main_window;

class BusyWaitTest : public QObject {
    Q_OBJECT

private:
    TempDir m_dir;
    QuoteSimulator m_simulator;

private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void initTestCase() {
        m_dir.Write("pz1.ini", "gx=0|");
        InitWebAccess();
        QVERIFY(m_simulator.Start());
        const std::string host = m_simulator.Host();
        SetQuoteHosts({host, host, host, host});
        // Long enough for every check below to run while the lookup waits.
        m_simulator.SetBehaviour(QuoteSimulator::Service::FundProfile, {3000});
    }

    void cleanupTestCase() {
        m_simulator.Stop();
        SetQuoteHosts(DefaultQuoteHosts());
    }

    // Closing the window (its close box or Alt+F4, and Esc) while an add waits for a site that
    // never answers: the wait ends at once, the add adds nothing and says nothing, and the
    // window closes as usual (saving, farewell, gone).
    void aCloseRequestEndsTheWaitAndClosesAsUsual() {
        // A site of the test's own that never answers, until it stops at the end.
        LoopbackServer silent([](const RecordedRequest&) {
            return ScriptedReply{"", 0, ScriptedReply::Action::Hang};
        });
        const std::string host = "127.0.0.1:" + std::to_string(silent.port());
        SetQuoteHosts({host, host, host, host});
        const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
            {"close box", [](QWidget* window) { window->close(); }},
            {"Esc", [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); }},
        };
        for (const auto& [how, requestClose] : ways) {
            QtServices services(m_dir.path().string());
            services.Define(MainWindowDefinition("http://chat.test/"),
                            MainWindowHandlers(services));
            bool gone = false;
            services.SetLastWindowGone([&gone] { gone = true; });
            QVERIFY(services.LoadWindow(Window::MainWindow));
            DefinedWindow* window = services.WindowWidget(Window::MainWindow);
            auto* add = window->findChild<QPushButton*>(U("按钮_添加基金"));
            MessageBoxCloser closer;
            bool asked = false;
            QTimer probe;
            connect(&probe, &QTimer::timeout, this, [&] {
                if (add->isEnabled() || asked) return;
                asked = true;
                requestClose(window);
            });
            probe.start(20);
            QTest::mouseClick(add, Qt::LeftButton);  // returns when the close has ended the wait
            probe.stop();
            QVERIFY2(asked, how);
            QCOMPARE(services.RowCount(超级列表框1), 0);
            QVERIFY2(closer.texts.isEmpty(), how);       // the add said nothing
            QTRY_VERIFY2_WITH_TIMEOUT(gone, how, 5000);  // closed as usual
            QCOMPARE(closer.texts.size(), 1);            // the farewell
            QVERIFY(QApplication::overrideCursor() == nullptr);
        }
        const std::string simulated = m_simulator.Host();
        SetQuoteHosts({simulated, simulated, simulated, simulated});
    }

    void addLookupKeepsTheWindowAliveAndBusy() {
        QtServices services(m_dir.path().string());
        services.Define(MainWindowDefinition("http://chat.test/"), MainWindowHandlers(services));
        services.SetLastWindowGone([] {});
        QVERIFY(services.LoadWindow(Window::MainWindow));
        DefinedWindow* window = services.WindowWidget(Window::MainWindow);
        auto* add = window->findChild<QPushButton*>(U("按钮_添加基金"));
        auto* start = window->findChild<QPushButton*>(U("按钮_开始查询"));
        services.AppendRow(超级列表框1);  // a row for a worker to write into meanwhile

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(10);

        bool sawBusyCursor = false;
        bool sawButtonDisabled = false;
        QImage disabledLook;
        bool triedOtherInput = false;
        std::atomic<bool> workerWrote{false};
        std::thread worker;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!add->isEnabled() && !triedOtherInput) {
                triedOtherInput = true;
                sawButtonDisabled = true;
                disabledLook = add->grab().toImage();
                const QCursor* cursor = QApplication::overrideCursor();
                sawBusyCursor = cursor != nullptr && cursor->shape() == Qt::BusyCursor;
                QTest::mouseClick(start, Qt::LeftButton);  // must not start the refresh
                QTest::keyClick(start, Qt::Key_Delete);    // nor any key do anything
                QTest::mouseClick(add, Qt::LeftButton);    // nor a second add
                worker = std::thread([&] {
                    services.SetCellText(超级列表框1, 0, 3, "1.00%");
                    workerWrote = true;
                });
            }
        });
        probe.start(20);

        QTest::mouseClick(add, Qt::LeftButton);  // returns once the lookup is done
        probe.stop();
        ticker.stop();
        if (worker.joinable()) worker.join();

        QVERIFY(triedOtherInput);
        QVERIFY(sawButtonDisabled);
        QVERIFY(sawBusyCursor);
        QVERIFY(workerWrote);
        QVERIFY(ticks >= 10);  // timers ran during the three seconds
        QCOMPARE(services.CellText(超级列表框1, 0, 3), GbkText("1.00%"));
        QVERIFY(!window->findChild<QTimer*>(U("时钟1"))->isActive());  // the click was held off
        QCOMPARE(services.WindowWidget(Window::MainWindow), window);

        QCOMPARE(services.RowCount(超级列表框1), 2);
        QCOMPARE(services.CellText(超级列表框1, 1, 1), GbkFromUtf8("天弘沪深300ETF联接A"));
        QCOMPARE(services.CellText(超级列表框1, 1, 2), GbkText("000961"));
        QVERIFY(add->isEnabled());
        QVERIFY(add->grab().toImage() != disabledLook);  // the user can see it was disabled
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

QINGHE_QT_TEST_MAIN(BusyWaitTest)

#include "busy_wait_test.moc"

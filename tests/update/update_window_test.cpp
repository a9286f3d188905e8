// `UpdateWindow` on Qt: its layout, and the skip action's wait keeping both windows alive.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "main_window/main_window.h"
#include "qt/qt_services.h"
#include "quote_sim.h"
#include "quotes/quote_hosts.h"
#include "services/main_window_definition.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "update/update_check.h"
#include "web/web_access.h"

class UpdateWindowTest : public QObject {
    Q_OBJECT

private:
    // The services' folder, where pz1.ini is written and read.
    TempDir m_dir;
    // Serves the notice with version 1.4; all four quote hosts are pointed at it in initTestCase.
    QuoteSimulator m_simulator;
    std::unique_ptr<QtServices> m_services;
    // Set by the last-window-gone callback and cleared again right before the close it is meant to
    // observe.
    bool m_lastWindowGone = false;

    // Null once the window has been destroyed; destruction is deferred, so tests wait on these
    // with QTRY.
    DefinedWindow* Update() { return m_services->WindowWidget(Window::UpdateWindow); }
    DefinedWindow* Main() { return m_services->WindowWidget(Window::MainWindow); }

private slots:
    // Runs before each test function, so an unexpected Qt warning fails that function.
    void init() { FailOnUnexpectedWarnings(); }

    // Runs once before all test functions, which share its windows and run in declaration order.
    // The layout checks use the update window opened here, and later functions rely on the state
    // the earlier ones leave.
    void initTestCase() {
        InitWebAccess();
        QVERIFY(m_simulator.Start());
        m_simulator.SetNotice("1.4", "http://127.0.0.1/new.zip");
        const std::string host = m_simulator.Host();
        // Every quote host is pointed at the local simulator, so the start-up requests reach it.
        SetQuoteHosts({host, host, host, host});
        // Built after web access and the hosts are set up, since loading the main window starts
        // the check.
        m_services = std::make_unique<QtServices>(m_dir.path().string());
        m_services->Define(MainWindowDefinition("http://chat.test/"),
                           MainWindowHandlers(*m_services));
        m_services->Define(UpdateWindowDefinition(ForumAddress(), "http://chat.test/"),
                           UpdateWindowHandlers(*m_services));
        m_services->SetLastWindowGone([this] { m_lastWindowGone = true; });
        QVERIFY(m_services->LoadWindow(Window::MainWindow));
        // The start-up finds version 1.4 and replaces the main window, which disappears only once
        // its deferred destruction has run.
        QTRY_VERIFY(Main() == nullptr);  // replaced once the start-up sequence was over
        QVERIFY(Update() != nullptr);
    }

    void windowAsDefined() {
        DefinedWindow* window = Update();
        QCOMPARE(window->windowTitle(), U("青禾软件提示您：软件发现有新版"));
        // Polled because the frame size can change after showing; the outer size must come out at
        // 396 by 288 either way.
        QTRY_COMPARE(window->frameGeometry().size(), QSize(396, 288));  // whatever the frame
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));

        auto* notice = window->findChild<QPlainTextEdit*>(U("编辑框1"));
        QCOMPARE(notice->geometry(), QRect(96, 0, 296, 224));
        QCOMPARE(notice->palette().color(QPalette::Base), QColor(0, 0, 128));
        QCOMPARE(notice->palette().color(QPalette::Text), QColor(255, 255, 255));
        QCOMPARE(notice->font().pixelSize(), 14);
        QCOMPARE(notice->font().weight(), QFont::Bold);
        const QStringList lines = notice->toPlainText().split(U("\n"));
        QVERIFY(lines.size() >= 5);
        QVERIFY(lines[0].startsWith(U("*******")) && lines[0].endsWith(U("******")));
        QCOMPARE(lines[1], U("   更多优秀的软件"));
        QCOMPARE(lines[2], U("  青禾论坛：") + QString::fromStdString(m_simulator.Host()));
        QCOMPARE(lines[3], QString(28, QLatin1Char('*')));
        QVERIFY(lines[4].startsWith(U("--->发现新版本:青禾基金实时估值查询软件1.4")));

        QCOMPARE(window->findChild<QPushButton*>(U("按钮_更新"))->geometry(),
                 QRect(116, 223, 80, 38));
        QCOMPARE(window->findChild<QPushButton*>(U("按钮_不更新"))->text(), U("不更新"));
        auto* forum = window->findChild<QLabel*>(U("超级链接框1"));
        QCOMPARE(forum->geometry(), QRect(15, 35, 60, 16));
        QCOMPARE(forum->text(), U("青禾论坛"));
        QCOMPARE(forum->font().pixelSize(), 12);
        QCOMPARE(window->findChild<QLabel*>(U("超级链接框2"))->geometry(), QRect(12, 102, 68, 16));
    }

    void everyTextFitsItsControl() {
        DefinedWindow* window = Update();
        QCOMPARE(window->font().pixelSize(), 12);
        for (auto* button : window->findChildren<QPushButton*>()) {
            QCOMPARE(button->font().pixelSize(), 12);
            const QSize needed = button->sizeHint();
            // A button's sizeHint is the room its text needs, so it must fit within the button's
            // actual size.
            QVERIFY2(needed.width() <= button->width() && needed.height() <= button->height(),
                     qPrintable(button->objectName()));
        }
        for (auto* link : window->findChildren<QLabel*>()) {
            const QFontMetrics metrics(link->font());
            QVERIFY2(metrics.horizontalAdvance(link->text()) <= link->width() &&
                         metrics.height() <= link->height(),
                     qPrintable(link->objectName()));
        }
        // The notice's own lines each fit on one line of the box; appended ones may wrap.
        auto* notice = window->findChild<QPlainTextEdit*>(U("编辑框1"));
        const QFontMetrics metrics(notice->font());
        // The usable width is the viewport less the document margin on both sides: a 290-pixel
        // viewport with a 4-pixel margin leaves 282.
        const int room = notice->viewport()->width() -
                         2 * static_cast<int>(notice->document()->documentMargin());
        const QStringList lines = notice->toPlainText().split(U("\n"));
        // Only the four header lines must fit; the appended lines may wrap.
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(metrics.horizontalAdvance(lines[i]) <= room, qPrintable(lines[i]));
        }
    }

    void skipKeepsBothWindowsAliveDuringItsWait() {
        bool mainRespondedDuringWait = false;
        // mouseClick returns only after the skip handler finishes. The flag checked right after it
        // can be true only if this timer fired inside the handler's wait, which therefore has to
        // keep processing events.
        QTimer::singleShot(1000, this, [&] {
            // Halfway through the wait: the reloaded main window takes clicks.
            QVERIFY(Main() != nullptr && Update() != nullptr);
            auto* bar = Main()->findChild<QTabBar*>();
            // The tab actually changing shows that the reloaded main window handles input while
            // the wait is running.
            bar->setCurrentIndex(1);
            mainRespondedDuringWait = bar->currentIndex() == 1;
        });
        QTest::mouseClick(Update()->findChild<QPushButton*>(U("按钮_不更新")), Qt::LeftButton);
        QVERIFY(mainRespondedDuringWait);
        // The update window goes only after the wait ends and its deferred destruction runs.
        QTRY_VERIFY(Update() == nullptr);
        QVERIFY(Main() != nullptr);
        QCOMPARE(m_dir.Read("pz1.ini"), std::string("gx=0|"));
    }

    void closingTheNoticeAloneEndsTheProgram() {
        // With the main window gone, loading it again runs the start-up sequence from the
        // beginning.
        m_services->DestroyWindow(Window::MainWindow);
        QTRY_VERIFY(Main() == nullptr);
        // Removes the "gx=0|" the skip test wrote, which would otherwise switch the check off.
        std::filesystem::remove(m_dir.path() / "pz1.ini");  // the check runs again
        QVERIFY(m_services->LoadWindow(Window::MainWindow));
        QTRY_VERIFY(Main() == nullptr);
        QVERIFY(Update() != nullptr);
        m_lastWindowGone = false;
        // The main window has already been replaced, so the update window is the last one and
        // closing it fires the last-window-gone callback.
        Update()->close();
        QTRY_VERIFY(Update() == nullptr);
        QVERIFY(m_lastWindowGone);
        QVERIFY(!m_dir.Exists("pz1.ini"));  // closing it saves nothing
    }

    // The services are dropped before the simulator stops, and the default hosts are restored for
    // whatever runs after.
    void cleanupTestCase() {
        m_services.reset();
        m_simulator.Stop();
        SetQuoteHosts(DefaultQuoteHosts());
    }
};

QINGHE_QT_TEST_MAIN(UpdateWindowTest)

#include "update_window_test.moc"

// Everything the mouse does in the main window, done from the keyboard: Enter adds the typed
// code, Delete and the Menu key act on the selected row, Tab reaches the tab bar and the link,
// Ctrl+Tab and its kin switch pages, and a link opens from the keyboard; a link that nothing
// opens is shown for the user to copy.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "main_window/main_window.h"
#include "qt/qt_services.h"
#include "quote_sim.h"
#include "quotes/quote_hosts.h"
#include "services/main_window_definition.h"
#include "support/main_window_test_base.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "text/charset.h"
#include "web/web_access.h"
#include "widgets/link_label.h"

using namespace main_window;

namespace {

// A stand-in for the desktop's opener, first on PATH: it notes the address it was given in
// "opened" beside itself and ends with `status` (xdg-open's 3: nothing could open it).
class FakeOpener {
public:
    FakeOpener() : m_oldPath(qgetenv("PATH")) {
        qputenv("PATH", QByteArray::fromStdString(m_dir.path().string()) + ":" + m_oldPath);
        SetStatus(0);
    }
    ~FakeOpener() { qputenv("PATH", m_oldPath); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    void SetStatus(int status) const {
        m_dir.Write("xdg-open",
                    "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n"
                    "exit " +
                        std::to_string(status) + "\n");
        std::filesystem::permissions(m_dir.path() / "xdg-open", std::filesystem::perms::owner_all);
    }
    [[nodiscard]] std::string Opened() const { return m_dir.Read("opened"); }

private:
    TempDir m_dir;
    QByteArray m_oldPath;
};

}  // namespace

class KeyboardTest : public MainWindowTestBase {
    Q_OBJECT

private:
    QuoteSimulator m_simulator;

    Services& S() { return *m_services; }
    QTabBar* Bar() { return Widget<QWidget>("高级选择夹1")->findChild<QTabBar*>(); }

    bool Activate() {
        Main()->activateWindow();
        return QTest::qWaitForWindowActive(Main());
    }

    // Three named rows in the list, the middle one selected, the list focused.
    QTableView* ListWithMiddleRowSelected(Control list, const char* name) {
        for (int row = 0; row < 3; ++row) {
            m_services->AppendRow(list);
            m_services->SetCellText(list, row, 0, std::to_string(row + 1));
            m_services->SetCellText(list, row, 1, "row" + std::to_string(row + 1));
        }
        auto* view = Widget<QTableView>(name);
        Bar()->setCurrentIndex(view == Widget<QTableView>("超级列表框1") ? 0 : 1);
        view->selectRow(1);
        view->setFocus();
        return view;
    }

    // Runs `press` and reports where the popup menu it opens shows; the menu is dismissed.
    std::optional<QPoint> MenuShownBy(const std::function<void()>& press) {
        std::optional<QPoint> shownAt;
        QTimer dismisser;
        connect(&dismisser, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || shownAt) return;
            shownAt = menu->pos();
            menu->close();
        });
        dismisser.start(20);
        press();
        QTest::qWait(60);  // a second menu, opened by mistake, would show meanwhile
        return shownAt;
    }

    // Where the menu of `view` belongs when the keyboard asks for it: below the selected
    // row's name.
    static QPoint BelowSelectedRow(QTableView* view) {
        const QModelIndex name = view->model()->index(view->currentIndex().row(), 1);
        return view->viewport()->mapToGlobal(view->visualRect(name).bottomLeft());
    }

private slots:
    void initTestCase() {
        InitWebAccess();
        QVERIFY(m_simulator.Start());
        const std::string host = m_simulator.Host();
        SetQuoteHosts({host, host, host, host});
    }

    void cleanupTestCase() {
        m_simulator.Stop();
        SetQuoteHosts(DefaultQuoteHosts());
    }

    void init() {
        FailOnUnexpectedWarnings();
        QVERIFY(OpenMainWindow());
        QVERIFY(Activate());
    }

    void cleanup() { CloseMainWindow(); }

    void enterInACodeBoxAddsAsItsButtonDoes_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("code");
        QTest::newRow("fund") << 0 << U("编辑框1") << U("110022");
        QTest::newRow("stock") << 1 << U("编辑框_股票") << U("600519");
    }

    void enterInACodeBoxAddsAsItsButtonDoes() {
        QFETCH(int, page);
        QFETCH(QString, box);
        QFETCH(QString, code);
        const Control list = page == 0 ? 超级列表框1 : 超级列表框2;
        Bar()->setCurrentIndex(page);
        auto* edit = Main()->findChild<QLineEdit*>(box);
        edit->setFocus();
        edit->setText(code);
        QTest::keyClick(edit, Qt::Key_Return);  // returns once the lookup has been answered
        QCOMPARE(m_services->RowCount(list), 1);
        QCOMPARE(QString::fromStdString(m_services->CellText(list, 0, 2)), code);
        QVERIFY(!m_services->CellText(list, 0, 1).empty());  // the name was looked up
        QVERIFY(edit->hasFocus());                           // Enter does not move the focus
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(m_services->RowCount(list), 2);
        for (auto* button : Main()->findChildren<QPushButton*>()) {
            QVERIFY2(!button->isDefault() && !button->autoDefault(),
                     qPrintable(button->objectName()));
        }
    }

    void deleteKeyDeletesTheSelectedRowOnly() {
        QTableView* view = ListWithMiddleRowSelected(超级列表框2, "超级列表框2");
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(m_services->RowCount(超级列表框2), 2);
        // As the menu item does: the rows below move up and keep their IDs.
        QCOMPARE(m_services->CellText(超级列表框2, 0, 0), GbkText("1"));
        QCOMPARE(m_services->CellText(超级列表框2, 1, 0), GbkText("3"));

        view->clearSelection();
        QTest::keyClick(view, Qt::Key_Delete);  // nothing selected: nothing deleted
        QCOMPARE(m_services->RowCount(超级列表框2), 2);
        QCOMPARE(m_services->RowCount(超级列表框1), 0);
    }

    void menuKeyAndShiftF10OpenTheRowMenuAtTheSelectedRow() {
        QTableView* view = ListWithMiddleRowSelected(超级列表框1, "超级列表框1");
        QCursor::setPos(Main()->mapToGlobal(QPoint(500, 20)));  // far from the row
        const QPoint row = BelowSelectedRow(view);
        // Near: the offscreen platform counts a frame around a popup once it has shown one.
        const auto near = [](std::optional<QPoint> shown, QPoint expected) {
            return shown && (*shown - expected).manhattanLength() <= 16;
        };
        QVERIFY(near(MenuShownBy([&] { QTest::keyClick(view, Qt::Key_Menu); }), row));
        QVERIFY(
            near(MenuShownBy([&] { QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier); }), row));
        QCOMPARE(m_services->RowCount(超级列表框1), 3);  // dismissed: nothing deleted

        // A desktop that turns the Menu key into a context-menu event (X11) gets one menu, at
        // the row, and the key press that follows opens no second one.
        QVERIFY(near(MenuShownBy([&] {
                         QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                                 QCursor::pos());
                         QApplication::sendEvent(view, &event);
                     }),
                     row));
        QVERIFY(!MenuShownBy([&] { QTest::keyClick(view, Qt::Key_Menu); }));

        // The mouse's menu still opens at the mouse.
        QVERIFY(near(MenuShownBy([&] {
                         QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                                 QCursor::pos());
                         QApplication::sendEvent(view->viewport(), &event);
                     }),
                     QCursor::pos() + QPoint(3, 3)));
    }

    void tabWalksEveryControlOfThePageTheBarAndTheLink() {
        Widget<QLineEdit>("编辑框1")->setFocus();
        QStringList order;
        for (int i = 0; i < 7; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus != nullptr);
            order << (focus == Bar() ? QStringLiteral("tabBar") : focus->objectName());
            if (i < 6) QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(order,
                 QStringList({U("编辑框1"), U("按钮_添加基金"), U("按钮_开始查询"),
                              U("超级列表框1"), U("超级链接框1"), U("tabBar"), U("编辑框1")}));
        // Shift+Tab from the code box goes up to the bar; its arrow keys switch pages.
        QTest::keyClick(Widget<QLineEdit>("编辑框1"), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), Bar());
        QTest::keyClick(Bar(), Qt::Key_Right);
        QCOMPARE(Bar()->currentIndex(), 1);
        QVERIFY(Widget<QLineEdit>("编辑框_股票")->isVisible());
    }

    void controlKeysSwitchPagesFromAnyControl_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier);
    }

    void controlKeysSwitchPagesFromAnyControl() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const auto press = [&](QWidget* at) {
            at->setFocus();
            QTest::keyClick(at, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        };
        // Two pages: forward and back both go to the other one, and round again.
        press(Widget<QLineEdit>("编辑框1"));
        QCOMPARE(Bar()->currentIndex(), 1);
        QVERIFY(Widget<QTableView>("超级列表框2")->isVisible());
        press(Widget<QTableView>("超级列表框2"));
        QCOMPARE(Bar()->currentIndex(), 0);
        press(Widget<QWidget>("超级链接框1"));
        QCOMPARE(Bar()->currentIndex(), 1);
    }

    void linkOpensFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void linkOpensFromTheKeyboard() {
        QFETCH(int, key);
        const FakeOpener opener;
        auto* link = Widget<LinkLabel>("超级链接框1");
        link->setFocus();
        QVERIFY(link->hasFocus());
        QTest::keyClick(link, Qt::Key(key));
        QTRY_COMPARE(opener.Opened(), std::string("http://chat.test/\n"));
        QTest::qWait(50);
        QVERIFY(m_closer->texts.isEmpty());  // it opened: no message
        QTest::keyClick(link, Qt::Key_A);    // other keys open nothing
        QTest::qWait(50);
        QCOMPARE(opener.Opened(), std::string("http://chat.test/\n"));
    }

    void anAddressNothingOpensIsShownToCopy() {
        const FakeOpener opener;
        opener.SetStatus(3);  // xdg-open: no program for it
        S().OpenUrl("http://update.test/download.zip");
        QTRY_COMPARE(m_closer->texts.size(), 1);
        QVERIFY2(m_closer->texts[0].contains(U("http://update.test/download.zip")),
                 qPrintable(m_closer->texts[0]));

        // The link in the window is handed over the same way.
        auto* link = Widget<LinkLabel>("超级链接框1");
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Return);
        QTRY_COMPARE(m_closer->texts.size(), 2);
        QVERIFY(m_closer->texts[1].contains(U("http://chat.test/")));
        QCOMPARE(opener.Opened(), std::string("http://update.test/download.zip\n"
                                              "http://chat.test/\n"));
    }
};

QINGHE_QT_TEST_MAIN(KeyboardTest)

#include "keyboard_test.moc"

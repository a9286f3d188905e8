// Everything the mouse does in both windows, done from the keyboard: Enter adds the typed
// code, Delete and the Menu key act on the selected row, Tab reaches the tab bar and the link,
// Ctrl+Tab and its kin switch pages and leave the focus with the pages, Enter or Space presses
// a focused button, Tab walks the update window, and a link opens from the keyboard; a link
// that nothing opens is shown for the user to copy.
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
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
#include "update/update_check.h"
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

// What a screen reader reads when it hears that the focus moved: the name of the focused node,
// or of its focused part (the current tab of a tab bar).
QString FocusedName() {
    QWidget* focus = QApplication::focusWidget();
    QAccessibleInterface* node =
        focus == nullptr ? nullptr : QAccessible::queryAccessibleInterface(focus);
    if (node == nullptr) return {};
    if (QAccessibleInterface* part = node->focusChild()) node = part;
    return node->text(QAccessible::Name);
}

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

    // The add button is switched off while its lookup waits; the focus it had comes back to
    // it, so that a screen reader's user who pressed Enter on it is still there, not on the
    // next button (where a second Enter would start the refresh).
    void anAddButtonKeepsTheFocusThroughItsLookup_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("fund, Enter") << 0 << U("按钮_添加基金") << int(Qt::Key_Return);
        QTest::newRow("stock, Space") << 1 << U("按钮_添加股票") << int(Qt::Key_Space);
    }

    void anAddButtonKeepsTheFocusThroughItsLookup() {
        QFETCH(int, page);
        QFETCH(QString, button);
        QFETCH(int, key);
        const Control list = page == 0 ? 超级列表框1 : 超级列表框2;
        Bar()->setCurrentIndex(page);
        auto* push = Main()->findChild<QPushButton*>(button);
        push->setFocus();
        QVERIFY(push->hasFocus());
        QTest::keyClick(push, Qt::Key(key));
        QTRY_COMPARE(m_services->RowCount(list), 1);
        QTRY_VERIFY(push->isEnabled());
        QVERIFY2(push->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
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

    // Opened from the keyboard, the row menu starts on its first item, which a screen reader
    // then names; opened by the mouse, on none.
    void aRowMenuFromTheKeyboardStartsOnItsFirstItem() {
        QTableView* view = ListWithMiddleRowSelected(超级列表框1, "超级列表框1");
        const auto activeWhenShown = [&](const std::function<void()>& open) {
            QString active = U("(no menu)");
            QTimer looker;
            connect(&looker, &QTimer::timeout, this, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr) return;
                active = menu->activeAction() ? menu->activeAction()->text() : QString();
                menu->close();
            });
            looker.start(50);
            open();
            QTest::qWait(60);
            return active;
        };
        QCOMPARE(activeWhenShown([&] { QTest::keyClick(view, Qt::Key_Menu); }), U("删除此基金"));
        QCOMPARE(activeWhenShown([&] {
                     QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                             QCursor::pos());
                     QApplication::sendEvent(view->viewport(), &event);
                 }),
                 QString());
        QCOMPARE(m_services->RowCount(超级列表框1), 3);  // dismissed: nothing deleted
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
        // The focus stays with the pages, on the bar, never on the link; the reader is told the
        // new page.
        // Two pages: forward and back both go to the other one, and round again.
        press(Widget<QLineEdit>("编辑框1"));
        QCOMPARE(Bar()->currentIndex(), 1);
        QVERIFY(Widget<QTableView>("超级列表框2")->isVisible());
        QCOMPARE(QApplication::focusWidget(), Bar());
        QCOMPARE(FocusedName(), U("股票实时价格"));
        press(Widget<QTableView>("超级列表框2"));
        QCOMPARE(Bar()->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), Bar());
        QCOMPARE(FocusedName(), U("基金实时估值"));
        press(Widget<QWidget>("超级链接框1"));
        QCOMPARE(Bar()->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), Bar());
        QCOMPARE(FocusedName(), U("股票实时价格"));
    }

    // A page switched by a click while the focus is on its page: the focus goes to the new
    // page's code box, not to the link.
    void aClickedPageTakesTheFocusFromTheHiddenOne() {
        Widget<QLineEdit>("编辑框1")->setFocus();
        QTest::mouseClick(Bar(), Qt::LeftButton, {}, Bar()->tabRect(1).center());
        QCOMPARE(Bar()->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), Widget<QWidget>("编辑框_股票"));
    }

    // Enter or Space on a focused button presses it, in both windows; Enter elsewhere in the
    // update window presses nothing.
    void enterOrSpacePressesAFocusedButton_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        const struct {
            Window window;
            const char* button;
        } buttons[] = {{Window::MainWindow, "按钮_添加基金"},
                       {Window::MainWindow, "按钮_开始查询"},
                       {Window::UpdateWindow, "按钮_更新"},
                       {Window::UpdateWindow, "按钮_不更新"}};
        for (const auto& b : buttons) {
            for (const auto& [key, keyName] :
                 {std::pair{Qt::Key_Return, "Enter"}, std::pair{Qt::Key_Enter, "keypad Enter"},
                  std::pair{Qt::Key_Space, "Space"}}) {
                QTest::newRow(qPrintable(U(b.button) + U(" ") + U(keyName)))
                    << int(b.window) << U(b.button) << int(key);
            }
        }
    }
    void enterOrSpacePressesAFocusedButton() {
        QFETCH(int, window);
        QFETCH(QString, button);
        QFETCH(int, key);
        // The update window without its actions: only the press is looked at.
        m_services->Define(UpdateWindowDefinition("http://forum.test/", "http://chat.test/"),
                           WindowHandlers{});
        QVERIFY(m_services->LoadWindow(Window::UpdateWindow));
        DefinedWindow* owner = m_services->WindowWidget(Window(window));
        auto* push = owner->findChild<QPushButton*>(button);
        QVERIFY(push != nullptr);
        owner->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(owner));
        push->setFocus();
        QVERIFY(push->hasFocus());
        QSignalSpy pressed(push, &QPushButton::clicked);
        QTest::keyClick(push, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_COMPARE(pressed.count(), 1);
        QTest::keyClick(push, Qt::Key_Return, Qt::ControlModifier);  // not a plain Enter
        QTest::qWait(20);
        QCOMPARE(pressed.count(), 1);
    }

    // The update window: Tab and Shift+Tab (Ctrl+Tab too) move between its controls, leaving
    // the notice as it was; the notice box stays editable.
    void tabWalksTheUpdateWindow() {
        m_services->Define(UpdateWindowDefinition("http://forum.test/", "http://chat.test/"),
                           WindowHandlers{});
        QVERIFY(m_services->LoadWindow(Window::UpdateWindow));
        DefinedWindow* window = m_services->WindowWidget(Window::UpdateWindow);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* notice = window->findChild<QPlainTextEdit*>(U("编辑框1"));
        QVERIFY(notice != nullptr);
        notice->setFocus();
        const QString text = notice->toPlainText();
        QSet<QString> reached;
        for (int i = 0; i < 5; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus != nullptr && window->isAncestorOf(focus));
            reached << focus->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(reached, QSet<QString>({U("编辑框1"), U("按钮_更新"), U("按钮_不更新"),
                                         U("超级链接框1"), U("超级链接框2")}));
        QCOMPARE(QApplication::focusWidget(), notice);  // round again
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::NoModifier)},
              std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)},
              std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::ControlModifier)},
              std::pair{Qt::Key_Backtab,
                        Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}}) {
            notice->setFocus();
            QTest::keyClick(notice, key, modifiers);
            QVERIFY2(!notice->hasFocus(), qPrintable(QString::number(int(modifiers))));
            QCOMPARE(notice->toPlainText(), text);
        }
        notice->setFocus();
        notice->moveCursor(QTextCursor::End);
        QTest::keyClick(notice, Qt::Key_X);
        QCOMPARE(notice->toPlainText(), text + U("x"));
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

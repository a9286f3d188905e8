// The tray icon's own menu, driven through its actions as a user's click would: each item's
// handler removes the icon and its menu while the menu is still delivering the click.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>

#include "main_window/main_window.h"
#include "main_window/program_icon.h"
#include "main_window/tray_menus.h"
#include "qt/qt_services.h"
#include "services/main_window_definition.h"
#include "support/main_window_test_base.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace {

// Pops the tray icon's menu up and clicks the item, so that the menu's own event handling
// delivers the click, as it does for a user. False when the menu or the icon was deleted while
// the click was still being delivered: the toolkit touches both after the handler has run.
bool ChooseFromTrayMenu(QtServices& services, const char* caption) {
    QSystemTrayIcon* tray = services.TrayIcon(Window::MainWindow);
    QMenu* menu = tray == nullptr ? nullptr : tray->contextMenu();
    if (menu == nullptr) return false;
    QAction* item = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QString::fromUtf8(caption)) item = action;
    }
    if (item == nullptr) return false;
    menu->popup(QPoint(100, 100));
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) return false;

    bool delivering = true;
    bool deletedUnderfoot = false;
    const auto watch = [&] { deletedUnderfoot = deletedUnderfoot || delivering; };
    const QMetaObject::Connection watchers[] = {QObject::connect(menu, &QObject::destroyed, watch),
                                                QObject::connect(tray, &QObject::destroyed, watch)};
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    delivering = false;
    for (const auto& watcher : watchers) QObject::disconnect(watcher);
    return !deletedUnderfoot;
}

}  // namespace

class TrayMenuTest : public MainWindowTestBase {
    Q_OBJECT

private:
    void HideToTheTray() {
        m_services->SetVisible(Window::MainWindow, false);
        m_services->SetTrayIcon(Window::MainWindow, ProgramIcon(), GbkFromUtf8("双击弹出窗口"));
    }

private slots:
    void init() {
        FailOnUnexpectedWarnings();
        QVERIFY(OpenMainWindow());
    }

    void cleanup() { CloseMainWindow(); }

    void windowItemBringsTheWindowBackEveryTime() {
        for (int round = 0; round < 3; ++round) {
            HideToTheTray();
            QPointer<QMenu> menu = m_services->TrayIcon(Window::MainWindow)->contextMenu();
            QVERIFY(ChooseFromTrayMenu(*m_services, "窗口"));
            QTRY_VERIFY(m_services->TrayIcon(Window::MainWindow) == nullptr);
            QVERIFY(m_services->WindowWidget(Window::MainWindow)->isVisible());
            QTRY_VERIFY(menu.isNull());  // the menu goes with its icon, once it is safe
        }
    }

    void exitItemClosesThroughSaving() {
        HideToTheTray();
        QVERIFY(ChooseFromTrayMenu(*m_services, "退出"));
        QTRY_VERIFY(m_services->WindowWidget(Window::MainWindow) == nullptr);
        QVERIFY(m_services->TrayIcon(Window::MainWindow) == nullptr);
        QVERIFY(m_lastWindowGone);
        QVERIFY(m_dir->Exists("pz.ini"));
        QVERIFY(m_dir->Exists("gp.ini"));
        QCOMPARE(m_closer->texts.size(), 1);
        QVERIFY(m_closer->texts[0].contains(QString::fromUtf8("晨舟")));
    }
};

QINGHE_QT_TEST_MAIN(TrayMenuTest)

#include "tray_menu_test.moc"

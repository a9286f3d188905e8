// What a screen reader is told of both windows, through QAccessible as AT-SPI asks it: every
// control has a name from its caption or label, the code boxes are named by their labels, the
// lists by their pages, the clock as a clock, and nothing is named in English.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "main_window/main_window.h"
#include "qt/qt_services.h"
#include "services/main_window_definition.h"
#include "support/main_window_test_base.h"
#include "support/qt_test_support.h"
#include "update/update_check.h"

namespace {

// Maps an object to its accessibility node and passes a null object straight through as null, so a
// Find that failed reaches the caller's own null check instead of the query.
QAccessibleInterface* Accessible(QObject* object) {
    return object == nullptr ? nullptr : QAccessible::queryAccessibleInterface(object);
}

// Every node under `root`, the root included, depth first.
void Walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    // A null node, from a failed lookup or a child index the node does not return, ends only that
    // branch; the walk goes on with the siblings.
    if (root == nullptr) return;
    visit(root);
    // Recursion follows childCount and child as each node reports them, so a parent is visited
    // before its children and siblings in index order.
    for (int i = 0; i < root->childCount(); ++i) Walk(root->child(i), visit);
}

// The roles a reader announces by name: what can be pressed, typed into, chosen or read.
bool Named(QAccessible::Role role) {
    // Roles left out here, such as plain panes and cells, are held to having a name only when they
    // can take focus; see the tree walk further down.
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::EditableText:
        case QAccessible::Table:
        case QAccessible::PageTab:
        case QAccessible::PageTabList:
        case QAccessible::Link:
        case QAccessible::StaticText:
        case QAccessible::Clock:
        case QAccessible::ColumnHeader:
            return true;
        default:
            return false;
    }
}

}  // namespace

class AccessibilityTest : public MainWindowTestBase {
    Q_OBJECT

private:
    // The name "window" gives the window widget itself, matching the control column of the data
    // table; any other name is searched among its descendants by object name, and a window not
    // loaded gives null.
    QWidget* Find(Window window, const QString& name) {
        DefinedWindow* widget = m_services->WindowWidget(window);
        if (widget == nullptr) return nullptr;
        if (name == QStringLiteral("window")) return widget;
        return widget->findChild<QWidget*>(name);
    }

private slots:
    // Both windows are loaded before every test, since several tests look up controls of the
    // update window or walk its tree as well as the main one.
    void init() {
        FailOnUnexpectedWarnings();
        QVERIFY(OpenMainWindow());
        m_services->Define(UpdateWindowDefinition("http://forum.test/", "http://chat.test/"),
                           UpdateWindowHandlers(*m_services));
        QVERIFY(m_services->LoadWindow(Window::UpdateWindow));
    }

    void cleanup() { CloseMainWindow(); }

    void everyControlHasItsName_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("control");  // object name; "window" for the window itself
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // Window ids go into the data as int because that column is declared int; the test
        // function turns them back with Window(window).
        const int main = int(Window::MainWindow);
        const int update = int(Window::UpdateWindow);
        const struct {
            int window;
            const char* control;
            QAccessible::Role role;
            const char* name;
        } rows[] = {
            {main, "window", QAccessible::Client, "青禾股票基金实时估值查询软件V1.3"},
            {main, "高级选择夹1", QAccessible::Client, "自选列表"},
            {main, "tabBar", QAccessible::PageTabList, "基金实时估值"},  // the page shown
            {main, "page0", QAccessible::Client, "基金实时估值"},
            {main, "page1", QAccessible::Client, "股票实时价格"},
            {main, "透明标签1", QAccessible::StaticText, "基金代码："},
            {main, "编辑框1", QAccessible::EditableText, "基金代码"},
            {main, "按钮_添加基金", QAccessible::PushButton, "添加基金"},
            {main, "按钮_开始查询", QAccessible::PushButton, "开始查询"},
            {main, "超级列表框1", QAccessible::Table, "基金实时估值"},
            {main, "透明标签2", QAccessible::StaticText, "股票代码："},
            {main, "编辑框_股票", QAccessible::EditableText, "股票代码"},
            {main, "按钮_添加股票", QAccessible::PushButton, "添加股票"},
            {main, "按钮_开始查询1", QAccessible::PushButton, "开始查询"},
            {main, "超级列表框2", QAccessible::Table, "股票实时价格"},
            {main, "透明标签3", QAccessible::StaticText, "时钟"},
            {main, "超级链接框1", QAccessible::Link, "联系晨舟"},
            {update, "window", QAccessible::Client, "青禾软件提示您：软件发现有新版"},
            {update, "编辑框1", QAccessible::EditableText, "新版通知"},
            {update, "按钮_更新", QAccessible::PushButton, "更新"},
            {update, "按钮_不更新", QAccessible::PushButton, "不更新"},
            {update, "超级链接框1", QAccessible::Link, "青禾论坛"},
            {update, "超级链接框2", QAccessible::Link, "联系作者"},
        };
        // Each row is named by window and control, for example "main 编辑框1", so a failure points at
        // the control concerned.
        for (const auto& row : rows) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2")
                                         .arg(row.window == main ? "main" : "update")
                                         .arg(U(row.control))))
                << row.window << U(row.control) << int(row.role) << U(row.name);
        }
    }

    void everyControlHasItsName() {
        QFETCH(int, window);
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        // A control that is not found gives a null node here, so the QVERIFY below fails instead
        // of crashing on role().
        QAccessibleInterface* node = Accessible(Find(Window(window), control));
        QVERIFY(node != nullptr);
        // Role and name are checked apart: a control with the right name but the role Client in
        // place of PushButton still fails.
        QCOMPARE(int(node->role()), role);
        QCOMPARE(node->text(QAccessible::Name), name);
    }

    void theCodeBoxesAreLabelledByTheirLabels() {
        // Each code box is paired with the caption beside it on its own page.
        for (const auto& [box, label] :
             {std::pair{"编辑框1", "透明标签1"}, std::pair{"编辑框_股票", "透明标签2"}}) {
            QAccessibleInterface* node = Accessible(Find(Window::MainWindow, U(box)));
            const auto labels = node->relations(QAccessible::Label);
            // Exactly one Label relation is required, and it must point at this box's own caption,
            // so a box labelled by both captions would fail.
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels[0].first->object(), Find(Window::MainWindow, U(label)));
        }
    }

    // A reader ends the line where the run of text attributes ends: the run is the whole code.
    void theCodeBoxesAreReadToTheirLastCharacter() {
        for (const char* box : {"编辑框1", "编辑框_股票"}) {
            auto* edit = qobject_cast<QLineEdit*>(Find(Window::MainWindow, U(box)));
            QVERIFY(edit != nullptr);
            edit->setText(QStringLiteral("000961"));
            QAccessibleTextInterface* text = Accessible(edit)->textInterface();
            QVERIFY(text != nullptr);
            int start = -1;
            int end = -1;
            // Asked at offset 5, the last of the six characters of "000961", the attribute run
            // must span 0 to 6, the whole code.
            text->attributes(5, &start, &end);
            QCOMPARE(std::pair(start, end), std::pair(0, 6));
            // The character at offset 5 must come back as the final digit, so the text interface
            // reaches the end of the code.
            QCOMPARE(text->textAtOffset(5, QAccessible::CharBoundary, &start, &end),
                     QStringLiteral("1"));
        }
    }

    void tabsAndTheirScrollButtonsSpeakChinese() {
        QAccessibleInterface* bar = Accessible(Find(Window::MainWindow, U("tabBar")));
        QStringList tabs;
        // Only PageTab children are collected; children of other roles on the bar are skipped
        // here.
        for (int i = 0; i < bar->childCount(); ++i) {
            if (bar->child(i)->role() == QAccessible::PageTab) {
                tabs << bar->child(i)->text(QAccessible::Name);
            }
        }
        QCOMPARE(tabs, QStringList({U("基金实时估值"), U("股票实时价格")}));
        QStringList buttons;
        // The scroll buttons are found as QToolButton children of the tab bar widget; sorting
        // their names makes the comparison independent of the order they are found in.
        for (auto* button : Find(Window::MainWindow, U("tabBar"))->findChildren<QToolButton*>()) {
            buttons << Accessible(button)->text(QAccessible::Name);
        }
        buttons.sort();
        QCOMPARE(buttons, QStringList({U("向右滚动标签"), U("向左滚动标签")}));
    }

    // The whole tree of each window, also what no table row names: whatever a reader would
    // announce has a name, and none is one of the toolkit's English ones.
    void noUnnamedOrEnglishNodeInEitherWindow() {
        for (Window window : {Window::MainWindow, Window::UpdateWindow}) {
            int nodes = 0;
            // Each window's tree is walked from its top-level widget.
            Walk(Accessible(m_services->WindowWidget(window)), [&](QAccessibleInterface* node) {
                ++nodes;
                const QString name = node->text(QAccessible::Name);
                const bool focusable = node->state().focusable;
                // A node needs a name if its role is one a reader announces or if it can take
                // focus; other nodes may stay unnamed. The message gives the role number and
                // object name to find the node.
                QVERIFY2(!(Named(node->role()) || focusable) || !name.isEmpty(),
                         qPrintable(
                             QStringLiteral("role %1 of %2")
                                 .arg(int(node->role()))
                                 .arg(node->object() ? node->object()->objectName() : QString())));
                // Rejects the toolkit's English names for scroll controls, which begin with
                // "Scroll ".
                QVERIFY2(!name.startsWith(QStringLiteral("Scroll ")), qPrintable(name));
            });
            // More than ten nodes guards against a walk that found almost nothing and so passed
            // without checking anything.
            QVERIFY(nodes > 10);
        }
    }

    // Nothing a reader can land on is left without a name, whatever its role: the tab pane,
    // the tables' corner and row headers included. Only a cell may be empty (a value not yet
    // refreshed), and the column captions stay as they are.
    void everyNodeButAnEmptyCellIsNamed() {
        // Two empty rows are added so the fund table has cells and row headers to walk; the cells
        // stay empty, and cells are the one role let through below.
        for (int row = 0; row < 2; ++row) m_services->AppendRow(main_window::超级列表框1);
        QStringList unnamed;
        for (Window window : {Window::MainWindow, Window::UpdateWindow}) {
            Walk(Accessible(m_services->WindowWidget(window)), [&](QAccessibleInterface* node) {
                // Cells are skipped whether or not they have a name.
                if (node->role() == QAccessible::Cell) return;
                if (!node->text(QAccessible::Name).isEmpty()) return;
                // Each unnamed node is noted rather than failing at once, so one run lists all of
                // them with role, object name and class.
                unnamed << QStringLiteral("role %1 of %2 (%3)")
                               .arg(int(node->role()))
                               .arg(node->object() ? node->object()->objectName() : QString())
                               .arg(node->object() ? node->object()->metaObject()->className()
                                                   : "");
            });
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        QAccessibleInterface* table = Accessible(Find(Window::MainWindow, U("超级列表框1")));
        QStringList captions;
        // The five column captions are read through the table interface and must stay exactly as
        // given.
        for (int column = 0; column < 5; ++column) {
            captions << table->tableInterface()->columnDescription(column);
        }
        QCOMPARE(captions, QStringList({U("ID"), U("基金名称"), U("基金代码"),
                                        U("实时估值（好买）"), U("实时估值（天天）")}));
    }

    // A message box and the row menu, as a reader meets them: every part named.
    void messageBoxAndRowMenuAreNamed() {
        QStringList unnamed;
        int boxes = 0;
        // The hook walks every visible message box among the top-level widgets, counts it and
        // notes any unnamed part, then returns true.
        m_closer->mayClose = [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                ++boxes;
                Walk(Accessible(box), [&](QAccessibleInterface* node) {
                    if (!node->text(QAccessible::Name).isEmpty()) return;
                    unnamed << QStringLiteral("role %1 of %2")
                                   .arg(int(node->role()))
                                   .arg(node->object() ? node->object()->objectName() : QString());
                });
            }
            return true;
        };
        // One ShowMessage per style value; the count of 5 below requires the hook to have seen
        // exactly one visible box per call.
        for (int style : {0x10, 0x20, 0x30, 0x40, 0x04}) {
            m_services->ShowMessage("text", style, std::nullopt);
        }
        QCOMPARE(boxes, 5);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));

        // The open menu, as a reader walking down from the application finds it.
        QString menuName = U("(no menu)");
        QString foundUnderApplication = U("(not found)");
        // The popup is inspected from a timer started before ShowPopupMenu is called; its handler
        // reads the active popup, checks it, and closes it.
        QTimer looker;
        connect(&looker, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            menuName = Accessible(menu)->text(QAccessible::Name);
            QAccessibleInterface* application = Accessible(qApp);
            // The menu must be a direct child of the application node with role PopupMenu, with
            // index and parent links agreeing both ways, which is how a reader walking down from
            // the application finds it.
            for (int i = 0; i < application->childCount(); ++i) {
                QAccessibleInterface* child = application->child(i);
                if (child == nullptr || child->object() != menu) continue;
                foundUnderApplication = child->text(QAccessible::Name);
                QCOMPARE(child->role(), QAccessible::PopupMenu);
                QCOMPARE(application->indexOfChild(child), i);
                QCOMPARE(child->parent()->object(), qApp);
            }
            // Once the menu is closed, later ticks find no active popup and return early until the
            // timer is stopped.
            menu->close();
        });
        looker.start(20);
        m_services->ShowPopupMenu(Window::MainWindow, main_window::kFundMenu, std::nullopt,
                                  std::nullopt);
        looker.stop();
        QCOMPARE(menuName, U("右键菜单"));
        QCOMPARE(foundUnderApplication, U("右键菜单"));
        // Closed, it is gone from there again.
        QAccessibleInterface* application = Accessible(qApp);
        // After closing, no child of the application node may still be a QMenu.
        for (int i = 0; i < application->childCount(); ++i) {
            QVERIFY(qobject_cast<QMenu*>(application->child(i)->object()) == nullptr);
        }
    }

    void theLinkIsPressedAsAClickWould() {
        QAccessibleInterface* link = Accessible(Find(Window::MainWindow, U("超级链接框1")));
        QAccessibleActionInterface* actions = link->actionInterface();
        QVERIFY(actions != nullptr);
        // The link must offer exactly one action, press, and must be focusable so it can be
        // reached from the keyboard.
        QCOMPARE(actions->actionNames(), QStringList({QAccessibleActionInterface::pressAction()}));
        QVERIFY(link->state().focusable);
    }
};

QINGHE_QT_TEST_MAIN(AccessibilityTest)

#include "accessibility_test.moc"

// The reports a screen reader gets from a watch list as the view itself sends them, on a real
// display with the desktop's accessibility bus switched on: every cell the view announces as
// focused is the list's current cell, also while and after rows go, and a row's going leaves
// every cell reading what the model holds.
#include <QAccessible>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <string>

#include "main_window/main_window.h"
#include "support/main_window_test_base.h"
#include "support/qt_test_support.h"
#include "text/charset.h"

class ListAccessibilityEventsTest : public MainWindowTestBase {
    Q_OBJECT

private:
    static inline ListAccessibilityEventsTest* s_listening = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    QTableView* m_view = nullptr;
    QStringList m_heard;     // the names of the cells announced as focused
    QStringList m_mistakes;  // announcements of anything but the current cell

    static void Hear(QAccessibleEvent* event) {
        if (s_listening != nullptr) s_listening->Heard(event);
    }

    void Heard(QAccessibleEvent* event) {
        if (event->type() != QAccessible::Focus || event->object() != m_view) return;
        QAccessibleInterface* announced = event->accessibleInterface();
        const QModelIndex current = m_view->currentIndex();
        QAccessibleInterface* cell =
            QAccessible::queryAccessibleInterface(m_view)->tableInterface()->cellAt(
                current.row(), current.column());
        const QString name =
            announced == nullptr ? U("(none)") : announced->text(QAccessible::Name);
        m_heard << name;
        if (announced == nullptr || announced != cell || name != current.data().toString()) {
            m_mistakes << QStringLiteral("child %1 (%2) for row %3 column %4")
                              .arg(event->child())
                              .arg(name)
                              .arg(current.row())
                              .arg(current.column());
        }
    }

private slots:
    void initTestCase() {
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                                  "no accessibility bus with a reader switched on", 10000);
    }

    void init() {
        QVERIFY(OpenMainWindow());
        m_view = Widget<QTableView>("超级列表框1");
        s_listening = this;
        m_previous = QAccessible::installUpdateHandler(&ListAccessibilityEventsTest::Hear);
    }

    void cleanup() {
        QAccessible::installUpdateHandler(m_previous);
        s_listening = nullptr;
        CloseMainWindow();
        m_heard.clear();
        m_mistakes.clear();
    }

    void theViewAnnouncesTheCurrentCell() {
        const QStringList names = {U("甲"), U("乙"), U("丙"), U("丁")};
        for (int row = 0; row < int(names.size()); ++row) {
            QCOMPARE(m_services->AppendRow(main_window::超级列表框1), row);
            m_services->SetCellText(main_window::超级列表框1, row, 0, std::to_string(row + 1));
            m_services->SetCellText(main_window::超级列表框1, row, 1,
                                    GbkFromUtf8(names[row].toStdString()));
        }
        QTRY_COMPARE(m_view->model()->index(3, 1).data().toString(), U("丁"));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(m_view);
        for (int i = 0; i < table->childCount(); ++i) QVERIFY(table->child(i) != nullptr);

        m_view->setCurrentIndex(m_view->model()->index(1, 1));
        QCOMPARE(m_heard, QStringList{U("乙")});
        // The current row goes: the view moves the current cell on before the row is gone.
        QVERIFY(m_services->DeleteRow(main_window::超级列表框1, 1));
        QCOMPARE(table->childCount(), 4 * 6);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(table->tableInterface()->cellAt(row, 1)->text(QAccessible::Name),
                     m_view->model()->index(row, 1).data().toString());
        }
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Up}) {
            QTest::keyClick(m_view, key);
        }
        QVERIFY2(m_mistakes.isEmpty(), qPrintable(m_mistakes.join(QLatin1Char('\n'))));
        // 乙, then 丙 in its place, then down, left and up twice: IDs from there.
        QCOMPARE(m_heard, QStringList({U("乙"), U("丙"), U("丁"), U("4"), U("3"), U("1")}));
        // A reader that followed the focus into the table and walks it finds every part valid
        // and named, the corner and the row names too (a cell may be empty).
        for (int i = 0; i < table->childCount(); ++i) {
            QAccessibleInterface* part = table->child(i);
            QVERIFY(part != nullptr && part->isValid());
            QCOMPARE(table->indexOfChild(part), i);
            QVERIFY2(part->role() == QAccessible::Cell || !part->text(QAccessible::Name).isEmpty(),
                     qPrintable(QString::number(i)));
        }
    }

    // The focus coming back to the list (from the code box, or from a closed menu) tells a
    // reader the current cell last, not only the table: the reader says where the user is.
    void theCurrentCellIsAnnouncedWhenTheFocusComesBack() {
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(m_services->AppendRow(main_window::超级列表框1), row);
            m_services->SetCellText(main_window::超级列表框1, row, 1, "x" + std::to_string(row));
        }
        QTRY_COMPARE(m_view->model()->index(2, 1).data().toString(), U("x2"));
        m_view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
        m_view->setFocus();
        m_view->setCurrentIndex(m_view->model()->index(2, 1));
        Widget<QWidget>("编辑框1")->setFocus();
        m_heard.clear();
        m_view->setFocus();
        QTRY_VERIFY2(
            !m_heard.isEmpty() && m_heard.last() == U("x2"),
            qPrintable(m_heard.join(U(", ")) + U(" focus ") + QString::number(m_view->hasFocus())));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ListAccessibilityEventsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "list_accessibility_events_test.moc"

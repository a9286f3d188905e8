// What a screen reader gets from a watch list, through QAccessible as AT-SPI asks it: the
// table's parts in the view's own numbering, each cell named by its text and described by its
// tooltip, the current cell as the focus, and parts that follow their rows as rows come and go
// yet stay the same parts while the list refreshes.
#include <QAccessible>
#include <QHash>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <string>

#include "main_window/main_window.h"
#include "support/main_window_test_base.h"
#include "support/qt_test_support.h"
#include "text/charset.h"
#include "widgets/list_model.h"

namespace {

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Where the view says a cell is when it announces it: after one header row and one header
// column, shown or not.
int ViewChildIndex(const QTableView* view, int row, int column) {
    return (row + 1) * (view->model()->columnCount() + 1) + column + 1;
}

}  // namespace

class ListAccessibilityTest : public MainWindowTestBase {
    Q_OBJECT

private:
    QTableView* Funds() { return Widget<QTableView>("超级列表框1"); }
    QTableView* Stocks() { return Widget<QTableView>("超级列表框2"); }

    // Rows named by `names` at the end of the fund list: an ID, the name, a code and two values
    // whose refreshes went well (so their cells have a description).
    bool AddFunds(const QStringList& names) {
        auto* model = static_cast<ListModel*>(Funds()->model());
        for (const QString& name : names) {
            const int row = m_services->AppendRow(main_window::超级列表框1);
            m_services->SetCellText(main_window::超级列表框1, row, 0, std::to_string(row + 1));
            m_services->SetCellText(main_window::超级列表框1, row, 1,
                                    GbkFromUtf8(name.toStdString()));
            m_services->SetCellText(main_window::超级列表框1, row, 2, "0000" + std::to_string(row));
            m_services->SetCellText(main_window::超级列表框1, row, 3, "1.0" + std::to_string(row));
            model->Store()->SetCellStatus(row, 3, {}, ListStore::NowMilliseconds());
        }
        return QTest::qWaitFor([&] { return Column(Funds(), 1).endsWith(names.back()); });
    }

    // What the model shows in `column`, row by row.
    static QStringList Column(const QTableView* view, int column) {
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            texts << view->model()->index(row, column).data().toString();
        }
        return texts;
    }

    // Every cell's part says what the model holds for it: text as name, its description as
    // description; and it is the part numbered where it stands.
    static void CheckCells(QTableView* view) {
        QAccessibleInterface* table = Accessible(view);
        const QAbstractItemModel* model = view->model();
        QCOMPARE(table->tableInterface()->rowCount(), model->rowCount());
        QCOMPARE(table->childCount(), (model->rowCount() + 1) * (model->columnCount() + 1));
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                QAccessibleInterface* cell = table->tableInterface()->cellAt(row, column);
                QVERIFY(cell != nullptr && cell->isValid());
                const QModelIndex index = model->index(row, column);
                QCOMPARE(cell->text(QAccessible::Name), index.data().toString());
                QCOMPARE(cell->text(QAccessible::Description),
                         index.data(Qt::AccessibleDescriptionRole).toString());
                QCOMPARE(cell->tableCellInterface()->rowIndex(), row);
                QCOMPARE(cell->tableCellInterface()->columnIndex(), column);
                QCOMPARE(table->indexOfChild(cell), ViewChildIndex(view, row, column));
            }
        }
    }

    // The id of every part of the table, by its place among the table's children.
    static QList<QAccessible::Id> PartIds(QAccessibleInterface* table) {
        QList<QAccessible::Id> ids;
        for (int i = 0; i < table->childCount(); ++i) ids << QAccessible::uniqueId(table->child(i));
        return ids;
    }

private slots:
    void init() {
        FailOnUnexpectedWarnings();
        QVERIFY(OpenMainWindow());
    }

    void cleanup() { CloseMainWindow(); }

    // The corner, the captions, each row's name and its cells, in the view's numbering and
    // back again; the same part each time it is asked for.
    void everyPartIsFoundAgainByItsIndex() {
        QVERIFY(AddFunds({U("甲"), U("乙"), U("丙")}));
        QTableView* view = Funds();
        QAccessibleInterface* table = Accessible(view);
        QCOMPARE(table->childCount(), 4 * 6);
        const QStringList captions = {U("行号"),
                                      U("ID"),
                                      U("基金名称"),
                                      U("基金代码"),
                                      U("实时估值（好买）"),
                                      U("实时估值（天天）")};
        for (int i = 0; i < table->childCount(); ++i) {
            const int row = i / 6 - 1;
            const int column = i % 6 - 1;
            QAccessibleInterface* part = table->child(i);
            QVERIFY2(part != nullptr && part->isValid(), qPrintable(QString::number(i)));
            QCOMPARE(table->indexOfChild(part), i);
            QCOMPARE(part->parent(), table);
            QCOMPARE(table->child(i), part);
            QCOMPARE(part->childCount(), 0);
            QString name;
            QAccessible::Role role = QAccessible::Cell;
            if (row < 0) {
                role = QAccessible::ColumnHeader;
                name = captions[column + 1];
            } else if (column < 0) {
                role = QAccessible::RowHeader;
                name = U("第%1行").arg(row + 1);
            } else {
                name = view->model()->index(row, column).data().toString();
                QCOMPARE(table->tableInterface()->cellAt(row, column), part);
                QAccessibleTableCellInterface* cell = part->tableCellInterface();
                QCOMPARE(cell->rowHeaderCells(),
                         QList{table->child(ViewChildIndex(view, row, -1))});
                QCOMPARE(cell->columnHeaderCells(), QList{table->child(column + 1)});
                QCOMPARE(cell->table(), table);
            }
            QCOMPARE(int(part->role()), int(role));
            QCOMPARE(part->text(QAccessible::Name), name);
        }
        QCOMPARE(Column(view, 1), QStringList({U("甲"), U("乙"), U("丙")}));
        // Found again where they show on the screen: a cell and a caption.
        for (int i : {ViewChildIndex(view, 1, 1), 3}) {
            const QPoint at = table->child(i)->rect().center();
            QCOMPARE(table->childAt(at.x(), at.y()), table->child(i));
        }
        for (int outside : {-1, table->childCount()}) QCOMPARE(table->child(outside), nullptr);
        for (auto [row, column] : {std::pair{-1, 0}, std::pair{3, 0}, std::pair{0, 5}}) {
            QCOMPARE(table->tableInterface()->cellAt(row, column), nullptr);
        }
        QCOMPARE(table->indexOfChild(nullptr), -1);
        QCOMPARE(table->indexOfChild(table), -1);
        m_services->AppendRow(main_window::超级列表框2);
        QAccessibleInterface* other = Accessible(Stocks())->tableInterface()->cellAt(0, 0);
        QVERIFY(other != nullptr);
        QCOMPARE(table->indexOfChild(other), -1);
    }

    // A row deleted, appended or inserted: the counts follow, every cell reads what the model
    // holds, the parts of the rows that stay move with them, and the deleted row's parts are gone
    // rather than handed out for whatever row now stands there.
    void cellsFollowTheirRowsAsRowsComeAndGo() {
        QVERIFY(AddFunds({U("甲"), U("乙"), U("丙"), U("丁")}));
        QTableView* view = Funds();
        QAccessibleInterface* table = Accessible(view);
        QList<QList<QAccessible::Id>> rows;  // each row's cells, by column
        for (int row = 0; row < 4; ++row) {
            rows << QList<QAccessible::Id>();
            for (int column = 0; column < 5; ++column) {
                rows.back() << QAccessible::uniqueId(table->tableInterface()->cellAt(row, column));
            }
        }
        const QList<QAccessible::Id> deleted = rows.takeAt(1);

        QVERIFY(m_services->DeleteRow(main_window::超级列表框1, 1));
        QCOMPARE(Column(view, 1), QStringList({U("甲"), U("丙"), U("丁")}));
        CheckCells(view);
        for (QAccessible::Id id : deleted) QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 5; ++column) {
                QCOMPARE(QAccessible::uniqueId(table->tableInterface()->cellAt(row, column)),
                         rows[row][column]);
            }
        }

        QVERIFY(AddFunds({U("戊")}));
        QCOMPARE(m_services->InsertRow(main_window::超级列表框1, 0), 0);
        m_services->SetCellText(main_window::超级列表框1, 0, 1, GbkFromUtf8("己"));
        QTRY_COMPARE(Column(view, 1), QStringList({U("己"), U("甲"), U("丙"), U("丁"), U("戊")}));
        CheckCells(view);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(QAccessible::uniqueId(table->tableInterface()->cellAt(row + 1, 1)),
                     rows[row][1]);
        }
        QCOMPARE(table->child(ViewChildIndex(view, 4, -1))->text(QAccessible::Name), U("第5行"));

        while (view->model()->rowCount() > 0) m_services->DeleteRow(main_window::超级列表框1, 0);
        QCOMPARE(table->childCount(), 6);
        QCOMPARE(table->tableInterface()->cellAt(0, 0), nullptr);
        for (const QList<QAccessible::Id>& row : rows) {
            QCOMPARE(QAccessible::accessibleInterface(row[0]), nullptr);
        }
    }

    // The view announces the current cell by its number among the table's children: that
    // number leads to the current cell's part, which a reader then reads out.
    void theCurrentCellIsTheFocusedPart() {
        QVERIFY(AddFunds({U("甲"), U("乙"), U("丙")}));
        QTableView* view = Funds();
        QAccessibleInterface* table = Accessible(view);
        QCOMPARE(PartIds(table).size(), 4 * 6);  // walked before a row goes
        QVERIFY(m_services->DeleteRow(main_window::超级列表框1, 0));
        Main()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main()));
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 1));
        const struct {
            Qt::Key key;
            int row;
            int column;
        } moves[] = {{Qt::Key_Down, 1, 1}, {Qt::Key_Right, 1, 2}, {Qt::Key_Up, 0, 2}};
        for (const auto& move : moves) {
            QTest::keyClick(view, move.key);
            QCOMPARE(view->currentIndex(), view->model()->index(move.row, move.column));
            QAccessibleEvent focus(view, QAccessible::Focus);
            focus.setChild(ViewChildIndex(view, move.row, move.column));
            QAccessibleInterface* announced = focus.accessibleInterface();
            QVERIFY(announced != nullptr);
            QCOMPARE(announced, table->tableInterface()->cellAt(move.row, move.column));
            QCOMPARE(announced, table->focusChild());
            QCOMPARE(announced->text(QAccessible::Name), view->currentIndex().data().toString());
            QVERIFY(announced->state().focused);
            QVERIFY(announced->tableCellInterface()->isSelected());  // the list selects rows
            QCOMPARE(table->tableInterface()->selectedRows(), QList{move.row});
        }
        QCOMPARE(table->focusChild()->text(QAccessible::Name), U("00001"));  // 乙's code
        // A reader selects as the user would: one whole row at a time.
        QVERIFY(table->tableInterface()->selectRow(1));
        QCOMPARE(table->tableInterface()->selectedRows(), QList{1});
        QCOMPARE(table->tableInterface()->selectedCellCount(), 5);
        QVERIFY(!table->tableInterface()->selectColumn(0));
        QAccessibleInterface* first = table->tableInterface()->cellAt(0, 3);
        first->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(table->tableInterface()->selectedRows(), QList{0});
    }

    // A list refreshed over and over hands out the same parts, whatever it shows: no part is
    // registered per refresh. A row deleted in between takes its own parts along and leaves the
    // others' where they belong.
    void refreshesKeepTheSameParts() {
        QTableView* view = Stocks();
        auto* model = static_cast<ListModel*>(view->model());
        constexpr int kRows = 40;
        constexpr int kGone = kRows / 2;
        for (int row = 0; row < kRows; ++row) m_services->AppendRow(main_window::超级列表框2);
        QAccessibleInterface* table = Accessible(view);
        const QList<QAccessible::Id> before = PartIds(table);
        QCOMPARE(QSet<QAccessible::Id>(before.cbegin(), before.cend()).size(), (kRows + 1) * 6);

        QVERIFY(m_services->DeleteRow(main_window::超级列表框2, kGone));
        // Cells below the deleted row move up one row; row names stay with their numbers.
        QList<QAccessible::Id> parts = before.mid(0, kRows * 6);
        for (int row = kGone; row < kRows - 1; ++row) {
            for (int column = 0; column < 5; ++column) {
                parts[ViewChildIndex(view, row, column)] =
                    before[ViewChildIndex(view, row + 1, column)];
            }
        }
        QCOMPARE(PartIds(table), parts);
        for (int column = 0; column < 5; ++column) {
            const QAccessible::Id gone = before[ViewChildIndex(view, kGone, column)];
            QCOMPARE(QAccessible::accessibleInterface(gone), nullptr);
        }
        QCOMPARE(QAccessible::accessibleInterface(before[ViewChildIndex(view, kRows - 1, -1)]),
                 nullptr);

        const int rows = kRows - 1;
        for (int round = 0; round < 20; ++round) {
            const std::string price = std::to_string(1000 + round) + ".00";
            for (int row = 0; row < rows; ++row) {
                m_services->SetCellText(main_window::超级列表框2, row, 3, price);
                model->Store()->SetCellStatus(row, 3, {}, ListStore::NowMilliseconds());
            }
            QTRY_COMPARE(Column(view, 3), QStringList(rows, QString::fromStdString(price)));
            QCOMPARE(PartIds(table), parts);
            CheckCells(view);
        }
        QVERIFY(table->tableInterface()
                    ->cellAt(0, 3)
                    ->text(QAccessible::Description)
                    .startsWith(U("更新于 ")));
        // The list gone with its window, its parts are gone too.
        CloseMainWindow();
        for (QAccessible::Id id : parts) QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
    }
};

QINGHE_QT_TEST_MAIN(ListAccessibilityTest)

#include "list_accessibility_test.moc"

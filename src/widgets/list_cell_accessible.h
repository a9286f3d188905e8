#pragma once

#include <QAccessible>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

// Where a part of a table view stands among the table's children: a header row and a header
// column come first, shown or not, as the view itself counts when it announces the current
// cell. Row or column -1 is a header; both -1, the corner above the row names.
[[nodiscard]] int ListChildIndex(int row, int column, int columns);

// What a header tells a reader: the model's caption, or the section's number when it has none.
[[nodiscard]] QString ListHeaderName(const QTableView* view, Qt::Orientation orientation,
                                     int section);

// A part of a table view that is no widget of its own: a cell, a header or the corner. Its
// parent is the view's table.
class ListPartAccessible : public QAccessibleInterface {
public:
    [[nodiscard]] QTableView* View() const { return m_view; }
    // Where the part stands now, as ListChildIndex counts; meaningful while it is valid.
    [[nodiscard]] virtual int Row() const = 0;
    [[nodiscard]] virtual int Column() const = 0;

    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

protected:
    explicit ListPartAccessible(QTableView* view) : m_view(view) {}

private:
    QPointer<QTableView> m_view;
};

// A cell: its text as its name, what its tooltip says as its description, whether it is
// selected or current. It follows its cell while rows come and go, and is invalid once the
// cell is gone.
class ListCellAccessible : public ListPartAccessible,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
public:
    ListCellAccessible(QTableView* view, const QModelIndex& index);

    int Row() const override { return rowIndex(); }
    int Column() const override { return columnIndex(); }

    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override;
    int rowExtent() const override;
    QAccessibleInterface* table() const override { return parent(); }

    // Toggle selects the cell (its row, in a view that selects rows) or lets it go.
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPersistentModelIndex m_index;
};

// A column's caption, a row's name (read even where the row headers are hidden), or the
// corner above the row names, named for what it heads.
class ListHeaderAccessible : public ListPartAccessible {
public:
    // One of row and column is -1; both for the corner.
    ListHeaderAccessible(QTableView* view, int row, int column);

    int Row() const override { return m_row; }
    int Column() const override { return m_column; }

    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    int m_row;
    int m_column;
};

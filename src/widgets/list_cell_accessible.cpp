/*
 * Builds the accessible nodes for a table view's cells, column captions, row names and the corner
 * above the row names, none of which is a widget of its own. Each part holds its view through a
 * guarded pointer and gives the view's own accessible node as its parent, so it becomes invalid
 * once the view is destroyed. ListChildIndex lays the table's children out as a grid with the
 * header row and the header column first, and cells find their header nodes by asking the table
 * for the child at that position. A cell holds a persistent model index, so it follows its cell
 * through inserts and removals.
 */
#include "widgets/list_cell_accessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QWindow>

namespace {

// The corner heads the column of row names ("第1行", ...).
const char* const kCornerName = "行号";

// An empty local rectangle yields a null rectangle, so a part with no area reports none. Otherwise
// the top-left corner is mapped to screen coordinates and the size is kept.
QRect Global(const QWidget* widget, const QRect& local) {
    return local.isEmpty() ? QRect() : QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

}  // namespace

// With 3 columns the grid is 4 wide. The corner (-1,-1) is 0, the caption of column 0 (-1,0) is 1,
// the name of row 0 (0,-1) is 4, and cell (0,0) is 5.
int ListChildIndex(int row, int column, int columns) {
    return (row + 1) * (columns + 1) + column + 1;
}

// Falls back to the 1-based section number when there is no model or the caption is empty, so
// section 2 reads "3".
QString ListHeaderName(const QTableView* view, Qt::Orientation orientation, int section) {
    const QAbstractItemModel* model = view->model();
    const QString name =
        model == nullptr ? QString() : model->headerData(section, orientation).toString();
    return name.isEmpty() ? QString::number(section + 1) : name;
}

QWindow* ListPartAccessible::window() const {
    // Gives no window once the view is gone, because the guarded pointer is then null.
    return m_view == nullptr ? nullptr : m_view->window()->windowHandle();
}

QAccessibleInterface* ListPartAccessible::parent() const {
    return m_view == nullptr ? nullptr : QAccessible::queryAccessibleInterface(m_view);
}

ListCellAccessible::ListCellAccessible(QTableView* view, const QModelIndex& index)
    : ListPartAccessible(view), m_index(index) {}

// A cell is valid only while its persistent index survives and belongs to the view's current
// model. Setting a new model on the view invalidates every existing cell.
bool ListCellAccessible::isValid() const {
    return View() != nullptr && m_index.isValid() && m_index.model() == View()->model();
}

int ListCellAccessible::rowIndex() const {
    return isValid() ? m_index.row() : -1;
}

int ListCellAccessible::columnIndex() const {
    return isValid() ? m_index.column() : -1;
}

// An invalid cell reports a span of 1 rather than asking the view.
int ListCellAccessible::rowExtent() const {
    return isValid() ? View()->rowSpan(m_index.row(), m_index.column()) : 1;
}

int ListCellAccessible::columnExtent() const {
    return isValid() ? View()->columnSpan(m_index.row(), m_index.column()) : 1;
}

QString ListCellAccessible::text(QAccessible::Text t) const {
    if (!isValid()) return {};
    switch (t) {
        case QAccessible::Name: {
            // An explicit accessible text wins, and the displayed text is the fallback.
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
    }
}

void ListCellAccessible::setText(QAccessible::Text t, const QString& text) {
    // state() of an invalid cell is all false, so this check also ensures that the view and the
    // model exist before setData is called.
    if (t != QAccessible::Name || !state().editable) return;
    View()->model()->setData(m_index, text);
}

QRect ListCellAccessible::rect() const {
    if (!isValid()) return {};
    return Global(View()->viewport(), View()->visualRect(m_index));
}

QAccessible::State ListCellAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) return state;
    const QTableView* view = View();
    const Qt::ItemFlags flags = m_index.flags();
    const QAbstractItemView::SelectionMode mode = view->selectionMode();
    state.focusable = view->focusPolicy() != Qt::NoFocus;
    // The current cell, where the keyboard acts once the view has the focus.
    state.focused = view->currentIndex() == m_index;
    state.selectable =
        mode != QAbstractItemView::NoSelection && flags.testFlag(Qt::ItemIsSelectable);
    state.selected = isSelected();
    state.multiSelectable = mode == QAbstractItemView::MultiSelection ||
                            mode == QAbstractItemView::ExtendedSelection ||
                            mode == QAbstractItemView::ContiguousSelection;
    state.extSelectable = mode == QAbstractItemView::ExtendedSelection ||
                          mode == QAbstractItemView::ContiguousSelection;
    state.disabled = !flags.testFlag(Qt::ItemIsEnabled) || !view->isEnabled();
    state.editable = flags.testFlag(Qt::ItemIsEditable) &&
                     view->editTriggers() != QAbstractItemView::NoEditTriggers;
    state.checkable = flags.testFlag(Qt::ItemIsUserCheckable);
    state.checked = state.checkable && m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    state.invisible = !view->isVisible();
    // Offscreen is worked out only for a visible view. A cell scrolled out of the viewport is
    // offscreen, not invisible.
    state.offscreen =
        !state.invisible && !view->viewport()->rect().intersects(view->visualRect(m_index));
    return state;
}

void* ListCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableCellInterface) {
        return static_cast<QAccessibleTableCellInterface*>(this);
    }
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

bool ListCellAccessible::isSelected() const {
    return isValid() && View()->selectionModel() != nullptr &&
           View()->selectionModel()->isSelected(m_index);
}

QList<QAccessibleInterface*> ListCellAccessible::columnHeaderCells() const {
    QAccessibleInterface* table = this->table();
    if (!isValid() || table == nullptr) return {};
    const int columns = View()->model()->columnCount(View()->rootIndex());
    // The table may not return a node for this position, and then the list stays empty rather than
    // holding a null.
    QAccessibleInterface* header = table->child(ListChildIndex(-1, m_index.column(), columns));
    return header == nullptr ? QList<QAccessibleInterface*>() : QList{header};
}

QList<QAccessibleInterface*> ListCellAccessible::rowHeaderCells() const {
    QAccessibleInterface* table = this->table();
    if (!isValid() || table == nullptr) return {};
    const int columns = View()->model()->columnCount(View()->rootIndex());
    QAccessibleInterface* header = table->child(ListChildIndex(m_index.row(), -1, columns));
    return header == nullptr ? QList<QAccessibleInterface*>() : QList{header};
}

QStringList ListCellAccessible::actionNames() const {
    return {toggleAction()};
}

void ListCellAccessible::doAction(const QString& action) {
    // A selected cell is deselected, and any other cell is selected. In single and contiguous
    // modes the new selection replaces the old one. The Rows and Columns flags widen the selection
    // to the whole row or column, as the view's selection behaviour asks.
    if (action != toggleAction() || !state().selectable) return;
    QTableView* view = View();
    QItemSelectionModel::SelectionFlags how = QItemSelectionModel::Deselect;
    if (!isSelected()) {
        // One selection at most: the new one replaces the old.
        const bool alone = view->selectionMode() == QAbstractItemView::SingleSelection ||
                           view->selectionMode() == QAbstractItemView::ContiguousSelection;
        how = alone ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select;
    }
    if (view->selectionBehavior() == QAbstractItemView::SelectRows)
        how |= QItemSelectionModel::Rows;
    if (view->selectionBehavior() == QAbstractItemView::SelectColumns) {
        how |= QItemSelectionModel::Columns;
    }
    view->selectionModel()->select(m_index, how);
}

ListHeaderAccessible::ListHeaderAccessible(QTableView* view, int row, int column)
    : ListPartAccessible(view), m_row(row), m_column(column) {}

bool ListHeaderAccessible::isValid() const {
    const QTableView* view = View();
    if (view == nullptr || view->model() == nullptr) return false;
    // A row or column of -1 always passes these checks, so only the row bound matters for a row
    // name and only the column bound for a caption. A row name becomes invalid once rows shrink
    // below it.
    return m_row < view->model()->rowCount(view->rootIndex()) &&
           m_column < view->model()->columnCount(view->rootIndex());
}

QString ListHeaderAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid()) return {};
    if (m_row < 0 && m_column < 0) return QString::fromUtf8(kCornerName);
    return m_row < 0 ? ListHeaderName(View(), Qt::Horizontal, m_column)
                     : ListHeaderName(View(), Qt::Vertical, m_row);
}

QAccessible::Role ListHeaderAccessible::role() const {
    // The corner heads the row names' column.
    return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::RowHeader;
}

QRect ListHeaderAccessible::rect() const {
    if (!isValid()) return {};
    const QTableView* view = View();
    const QHeaderView* top = view->horizontalHeader();
    const QHeaderView* side = view->verticalHeader();
    // The corner is drawn from the vertical header's x and the horizontal header's y. It has no
    // area unless both headers are shown.
    if (m_row < 0 && m_column < 0) {
        if (top->isHidden() || side->isHidden()) return {};
        return Global(view, QRect(side->x(), top->y(), side->width(), top->height()));
    }
    if (m_row < 0) {
        if (top->isHidden()) return {};
        // Section positions are in the header's viewport coordinates, so that viewport is the one
        // mapped to the screen.
        return Global(top->viewport(), QRect(top->sectionViewportPosition(m_column), 0,
                                             top->sectionSize(m_column), top->height()));
    }
    if (side->isHidden()) return {};
    return Global(side->viewport(), QRect(0, side->sectionViewportPosition(m_row), side->width(),
                                          side->sectionSize(m_row)));
}

QAccessible::State ListHeaderAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) return state;
    // Hidden headers still name what they head, but nothing of them is on the screen.
    state.invisible = !View()->isVisible() || rect().isEmpty();
    return state;
}

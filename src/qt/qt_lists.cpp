// QtServices: the list operations.
#include <QTableView>

#include "qt/qt_services.h"
#include "widgets/list_model.h"
#include "widgets/qt_support.h"

// Lists -----------------------------------------------------------------------------------------
// The cells live in each list's store, which any thread reads and writes at once; row changes
// and the selection belong to the view, so a worker's are carried to the user-interface thread.

ListModel* QtServices::ModelOf(Control list) const {
    // Null when the window is not open, has no list of that name, or the view's model is not a
    // ListModel.
    DefinedWindow* widget = OpenWidget(list.window);
    QTableView* view = widget == nullptr ? nullptr : widget->List(list.name);
    return view == nullptr ? nullptr : dynamic_cast<ListModel*>(view->model());
}

int QtServices::RowCount(Control list) {
    // Counts, like cells, are always read through the worker side, whatever the calling thread.
    return m_workerSide->RowCount(list);
}

int QtServices::AppendRow(Control list) {
    // Appending is inserting at position -1.
    return InsertRow(list, -1);
}

int QtServices::InsertRow(Control list, int position) {
    // From a worker thread the change is handed to the worker side. On the interface thread it
    // goes straight to the view's model, and gives -1 once the list registry has been closed.
    if (!OnUiThread()) return m_workerSide->InsertRow(list, position);
    ListModel* model = m_lists->IsClosed() ? nullptr : ModelOf(list);
    return model == nullptr ? -1 : model->InsertRow(position);
}

bool QtServices::DeleteRow(Control list, int row) {
    if (!OnUiThread()) return m_workerSide->DeleteRow(list, row);
    ListModel* model = m_lists->IsClosed() ? nullptr : ModelOf(list);
    return model != nullptr && model->DeleteRow(row);
}

GbkText QtServices::CellText(Control list, int row, int column) {
    return m_workerSide->CellText(list, row, column);
}

void QtServices::SetCellText(Control list, int row, int column, const GbkText& text) {
    m_workerSide->SetCellText(list, row, column, text);
}

void QtServices::SetCellStatus(Control list, int row, int column, const GbkText& failure) {
    m_workerSide->SetCellStatus(list, row, column, failure);
}

bool QtServices::RefreshCells(Control list, int row, int codeColumn, const GbkText& code,
                              const std::vector<CellRefresh>& cells) {
    return m_workerSide->RefreshCells(list, row, codeColumn, code, cells);
}

int QtServices::SelectedRow(Control list) {
    // Gives the lowest top row among the selection ranges: with ranges covering rows 4 to 6 and
    // row 2, the result is 2. It gives -1 with no selection, no view or a closed registry.
    if (!OnUiThread()) return m_workerSide->SelectedRow(list);
    DefinedWindow* widget = m_lists->IsClosed() ? nullptr : OpenWidget(list.window);
    QTableView* view = widget == nullptr ? nullptr : widget->List(list.name);
    if (view == nullptr || view->selectionModel() == nullptr) return -1;
    int first = -1;
    for (const QItemSelectionRange& range : view->selectionModel()->selection()) {
        if (first == -1 || range.top() < first) first = range.top();
    }
    return first;
}

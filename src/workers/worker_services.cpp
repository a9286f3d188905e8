/*
 * Gives workers the any-thread services by routing each call one of three ways. Cell calls and the
 * row count look the store up in the shared registry and act from the calling thread. Row changes
 * and the selection run as lambdas on the user-interface thread through the call queue's handle.
 * File calls resolve paths against the run directory and are refused once the registry has closed.
 */
#include "workers/worker_services.h"

#include "services/file_access.h"

WorkerServices::WorkerServices(ListServices* owner, std::shared_ptr<ListRegistry> lists,
                               UiCallQueue::Handle calls, std::shared_ptr<WorkerLauncher> launcher,
                               GbkText runDirectory)
    : m_owner(owner),
      m_lists(std::move(lists)),
      m_calls(std::move(calls)),
      m_launcher(std::move(launcher)),
      m_runDirectory(std::move(runDirectory)) {}

// A closed registry or an unknown list gives 0, the same as an empty list.
int WorkerServices::RowCount(Control list) {
    const auto store = m_lists->Find(list);
    return store == nullptr ? 0 : store->RowCount();
}

// Row changes are carried to the user-interface thread, where the list's view hears of them.
int WorkerServices::AppendRow(Control list) {
    // The worker blocks until the user-interface thread has run the lambda; -1 comes back when the
    // queue is shut, before the call or while it waits.
    return m_calls.Call<int>([owner = m_owner, list] { return owner->AppendRow(list); }, -1);
}

int WorkerServices::InsertRow(Control list, int position) {
    return m_calls.Call<int>(
        [owner = m_owner, list, position] { return owner->InsertRow(list, position); }, -1);
}

bool WorkerServices::DeleteRow(Control list, int row) {
    return m_calls.Call<bool>([owner = m_owner, list, row] { return owner->DeleteRow(list, row); },
                              false);
}

GbkText WorkerServices::CellText(Control list, int row, int column) {
    const auto store = m_lists->Find(list);
    return store == nullptr ? GbkText() : store->CellText(row, column);
}

void WorkerServices::SetCellText(Control list, int row, int column, const GbkText& text) {
    // A missing store drops the write, and the store's own result is discarded.
    if (const auto store = m_lists->Find(list)) (void)store->SetCellText(row, column, text);
}

void WorkerServices::SetCellStatus(Control list, int row, int column, const GbkText& failure) {
    if (const auto store = m_lists->Find(list)) {
        (void)store->SetCellStatus(row, column, failure, ListStore::NowMilliseconds());
    }
}

// False both when the list is gone and when the store refuses; the time is read once here and
// handed to the store.
bool WorkerServices::RefreshCells(Control list, int row, int codeColumn, const GbkText& code,
                                  const std::vector<CellRefresh>& cells) {
    const auto store = m_lists->Find(list);
    return store != nullptr &&
           store->RefreshCells(row, codeColumn, code, cells, ListStore::NowMilliseconds());
}

int WorkerServices::SelectedRow(Control list) {
    return m_calls.Call<int>([owner = m_owner, list] { return owner->SelectedRow(list); }, -1);
}

// The job holds its own copy of the shared pointer, so the services last as long as the routine
// runs. False, and the routine never runs, when the services have shut down or the launcher
// refuses.
bool WorkerServices::Start(const std::shared_ptr<WorkerServices>& services,
                           std::function<void(AnyThreadServices&, int)> routine, int argument) {
    if (services == nullptr || services->IsShutDown()) return false;
    return services->m_launcher->Launch(
        [services, routine = std::move(routine), argument] { routine(*services, argument); });
}

ByteBlock WorkerServices::ReadFileBytes(const GbkText& path) {
    return IsShutDown() ? ByteBlock() : ReadWholeFile(FileSystemPath(m_runDirectory, path));
}

long long WorkerServices::FileSize(const GbkText& path) {
    return IsShutDown() ? -1 : RegularFileSize(FileSystemPath(m_runDirectory, path));
}

bool WorkerServices::FileUnreadable(const GbkText& path) {
    return !IsShutDown() && IsUnreadableFile(FileSystemPath(m_runDirectory, path));
}

bool WorkerServices::WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) {
    return !IsShutDown() && ReplaceWholeFile(FileSystemPath(m_runDirectory, path), blocks);
}

bool WorkerServices::DeleteFile(const GbkText& path) {
    return !IsShutDown() && RemoveFile(FileSystemPath(m_runDirectory, path));
}

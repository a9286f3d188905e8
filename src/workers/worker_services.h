#pragma once

#include <memory>

#include "services/services.h"
#include "workers/list_registry.h"
#include "workers/ui_call_queue.h"
#include "workers/worker_launcher.h"

// The services as a worker sees them, valid for the worker's whole life, also after the
// services it came from have gone. Cell reads and writes go straight to the lists' cells; row
// changes and the selection are carried to the user-interface thread. Once the services have
// shut down every call gives its failure value.
class WorkerServices : public AnyThreadServices {
public:
    // `owner` is only touched by calls carried to the user-interface thread, which run only
    // while `calls` is open, that is while the owner stands.
    WorkerServices(ListServices* owner, std::shared_ptr<ListRegistry> lists,
                   UiCallQueue::Handle calls, std::shared_ptr<WorkerLauncher> launcher,
                   GbkText runDirectory);

    [[nodiscard]] bool IsShutDown() const { return m_lists->IsClosed(); }

    int RowCount(Control list) override;
    int AppendRow(Control list) override;
    int InsertRow(Control list, int position) override;
    bool DeleteRow(Control list, int row) override;
    GbkText CellText(Control list, int row, int column) override;
    void SetCellText(Control list, int row, int column, const GbkText& text) override;
    void SetCellStatus(Control list, int row, int column, const GbkText& failure) override;
    bool RefreshCells(Control list, int row, int codeColumn, const GbkText& code,
                      const std::vector<CellRefresh>& cells) override;
    int SelectedRow(Control list) override;
    GbkText RunDirectory() override { return m_runDirectory; }
    ByteBlock ReadFileBytes(const GbkText& path) override;
    long long FileSize(const GbkText& path) override;
    bool FileUnreadable(const GbkText& path) override;
    bool WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) override;
    bool DeleteFile(const GbkText& path) override;

    // Starts `routine` on a worker thread with services that stay valid for its whole life.
    static bool Start(const std::shared_ptr<WorkerServices>& services,
                      std::function<void(AnyThreadServices&, int)> routine, int argument);

private:
    ListServices* m_owner;
    std::shared_ptr<ListRegistry> m_lists;
    UiCallQueue::Handle m_calls;
    std::shared_ptr<WorkerLauncher> m_launcher;
    GbkText m_runDirectory;
    friend class QtServices;
};

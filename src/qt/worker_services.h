#pragma once

#include <memory>

#include "qt/list_registry.h"
#include "qt/ui_call_queue.h"
#include "qt/worker_launcher.h"
#include "services/services.h"

// The services as a worker sees them, valid for the worker's whole life, also after the
// services it came from have gone. Cell reads and writes go straight to the lists' cells; row
// changes and the selection are carried to the user-interface thread. Once the services have
// shut down every call gives its failure value. Operations meant for the user-interface thread
// only are refused here with their failure values.
class WorkerServices : public Services {
public:
    // `owner` is only touched by calls carried to the user-interface thread, which run only
    // while `calls` is open, that is while the owner stands.
    WorkerServices(Services* owner, std::shared_ptr<ListRegistry> lists, UiCallQueue::Handle calls,
                   std::shared_ptr<WorkerLauncher> launcher, GbkText runDirectory);

    [[nodiscard]] bool IsShutDown() const { return m_lists->IsClosed(); }

    bool LoadWindow(Window) override { return false; }
    void DestroyWindow(Window) override {}
    GbkText ControlText(Control) override { return {}; }
    void SetControlText(Control, const GbkText&) override {}
    void SetTimerPeriod(Control, int) override {}
    void SetVisible(Window, bool) override {}
    int WindowState(Window) override { return 0; }
    void SetWindowState(Window, int) override {}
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
    bool TrayAvailable() override { return false; }
    void SetTrayIcon(Window, const ByteBlock&, const GbkText&) override {}
    void RemoveTrayIcon(Window) override {}
    void ShowPopupMenu(Window, std::string_view, std::optional<int>, std::optional<int>) override {}
    int ShowMessage(const GbkText&, int, std::optional<GbkText>) override { return 0; }
    void ApplySkin(const ByteBlock&) override {}
    void OpenUrl(const GbkText&) override {}
    bool StartWorker(std::function<void(Services&, int)> routine, int argument) override;
    void DelayWithEvents(int) override {}
    // No window to keep alive on a worker: the work simply runs here.
    bool RunWhileBusy(Control, std::function<void()> work) override {
        work();
        return true;
    }
    GbkText RunDirectory() override { return m_runDirectory; }
    ByteBlock ReadFileBytes(const GbkText& path) override;
    long long FileSize(const GbkText& path) override;
    bool FileUnreadable(const GbkText& path) override;
    bool WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) override;
    bool DeleteFile(const GbkText& path) override;

    // Starts `routine` on a worker thread with services that stay valid for its whole life.
    static bool Start(const std::shared_ptr<WorkerServices>& services,
                      std::function<void(Services&, int)> routine, int argument);

private:
    Services* m_owner;
    std::shared_ptr<ListRegistry> m_lists;
    UiCallQueue::Handle m_calls;
    std::shared_ptr<WorkerLauncher> m_launcher;
    GbkText m_runDirectory;
    std::weak_ptr<WorkerServices> m_self;
    friend class QtServices;
};

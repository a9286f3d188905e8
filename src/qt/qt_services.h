#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

#include "services/services.h"
#include "services/window_definition.h"
#include "widgets/defined_window.h"
#include "workers/list_registry.h"
#include "workers/ui_call_queue.h"
#include "workers/worker_services.h"

class QMenu;
class QSystemTrayIcon;
class ListModel;

// The services on Qt Widgets. Create it on the user-interface thread after QApplication.
// Windows are built from definitions given once with Define().
class QtServices : public QObject, public Services {
public:
    // `runDirectory` replaces the executable's directory, for tests.
    explicit QtServices(std::optional<GbkText> runDirectory = std::nullopt);
    ~QtServices() override;

    // Makes `definition` loadable under its id, with the handlers of its events.
    void Define(WindowDefinition definition, WindowHandlers handlers);

    // The open window's widget, or null; for tests and screenshots.
    [[nodiscard]] DefinedWindow* WindowWidget(Window window) const;
    [[nodiscard]] QSystemTrayIcon* TrayIcon(Window window) const;

    // What happens when the program's last window has gone; ends the event loop unless replaced
    // (tests keep their own loop running).
    void SetLastWindowGone(std::function<void()> handler) { m_lastWindowGone = std::move(handler); }

    // Refuses further calls from workers (they get their failure values, those waiting too) and
    // starts no more workers, so that the program can end while workers still run. Idempotent.
    void Shutdown();

    // The services that workers are handed: they outlive this object.
    [[nodiscard]] std::shared_ptr<WorkerServices> WorkerSide() const { return m_workerSide; }

    bool LoadWindow(Window window) override;
    void DestroyWindow(Window window) override;
    GbkText ControlText(Control control) override;
    void SetControlText(Control control, const GbkText& text) override;
    void SetTimerPeriod(Control timer, int milliseconds) override;
    void SetVisible(Window window, bool visible) override;
    int WindowState(Window window) override;
    void SetWindowState(Window window, int state) override;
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
    bool TrayAvailable() override;
    void SetTrayIcon(Window window, const ByteBlock& icon, const GbkText& tip) override;
    void RemoveTrayIcon(Window window) override;
    void ShowPopupMenu(Window window, std::string_view menu, std::optional<int> x,
                       std::optional<int> y) override;
    int ShowMessage(const GbkText& text, int style, std::optional<GbkText> title) override;
    void ApplySkin(const ByteBlock& skin) override;
    void OpenUrl(const GbkText& address) override;
    bool StartWorker(std::function<void(AnyThreadServices&, int)> routine, int argument) override;
    void DelayWithEvents(int milliseconds) override;
    bool RunWhileBusy(Control pressed, std::function<void()> work) override;
    GbkText RunDirectory() override;
    ByteBlock ReadFileBytes(const GbkText& path) override;
    long long FileSize(const GbkText& path) override;
    bool FileUnreadable(const GbkText& path) override;
    bool WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) override;
    bool DeleteFile(const GbkText& path) override;

private:
    struct Entry {
        WindowDefinition definition;
        WindowHandlers handlers;
        QPointer<DefinedWindow> widget;
        bool destroyPending = false;
        bool closing = false;
        std::unique_ptr<QMenu> trayMenu;  // outlives `tray`, which shows it
        std::unique_ptr<QSystemTrayIcon> tray;
    };

    Entry* Find(Window window);
    [[nodiscard]] const Entry* Find(Window window) const;
    [[nodiscard]] DefinedWindow* OpenWidget(Window window) const;
    QWidget* ControlWidget(Control control) const;
    void RequestClose(Window window);
    // Destroys at once; when it was the program's last window, the program ends unless the
    // window is about to be created anew.
    void DestroyNow(Window window, bool endIfLast = true);
    void RunMenuItem(Entry& entry, const QString& item);
    static void RemoveTray(Entry& entry);
    [[nodiscard]] bool OnUiThread() const;
    [[nodiscard]] ListModel* ModelOf(Control list) const;

    std::map<Window, Entry> m_windows;
    UiCallQueue m_calls;
    GbkText m_runDirectory;
    std::shared_ptr<ListRegistry> m_lists = std::make_shared<ListRegistry>();
    std::shared_ptr<WorkerLauncher> m_launcher = std::make_shared<WorkerLauncher>();
    std::shared_ptr<WorkerServices> m_workerSide;
    std::function<void()> m_lastWindowGone;
};

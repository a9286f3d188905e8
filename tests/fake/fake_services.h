#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/services.h"
#include "services/window_definition.h"

// Services without a user interface, for the logic tests: lists and texts in memory, a manual
// clock for timers and waits, scripted message-box answers and menu choices, and real files in
// a directory of the test's choosing. Every call is recorded where a test may ask about it.
class FakeServices : public Services {
public:
    enum class Workers { Inline, Threads, Deferred };

    explicit FakeServices(GbkText runDirectory);
    ~FakeServices() override;

    // Windows and their handlers, as the program defines them.
    void Define(const WindowDefinition& definition, WindowHandlers handlers = {});
    // The close box: the close-requested handler runs, then the window is destroyed.
    void RequestClose(Window window);
    // The end of a session without a close (a signal, a log-off): the session-ending handler's
    // result, true when the window has none or is not open.
    bool EndSession(Window window);
    // Carries out pending DestroyWindow calls, as the event loop would.
    void RunPendingDestroys();
    [[nodiscard]] bool IsOpen(Window window) const;
    [[nodiscard]] bool IsVisible(Window window) const;
    [[nodiscard]] int LoadCount(Window window) const;

    // Manual clock: advances time and raises the ticks that fall due, in order.
    void AdvanceClock(int milliseconds);
    [[nodiscard]] long long Now() const { return m_now.load(); }
    [[nodiscard]] int TimerPeriod(Control timer) const;
    [[nodiscard]] long long TimerStartedAt(Control timer) const;

    // Lists, for setting up and checking; thread-safe.
    void SetRows(Control list, const std::vector<std::vector<std::string>>& rows);
    [[nodiscard]] std::vector<std::vector<std::string>> Rows(Control list) const;
    void SelectRow(Control list, int row);
    // A value cell's status as SetCellStatus left it, in the manual clock's time.
    struct CellStatus {
        long long lastSuccessAt = -1;  // -1: never refreshed
        long long failingSince = -1;   // -1: the last refresh got its value (or there was none)
        GbkText failure;               // why the last refresh failed
        bool operator==(const CellStatus&) const = default;
    };
    [[nodiscard]] CellStatus StatusOf(Control list, int row, int column) const;
    // Runs once, at the start of the next cell write (SetCellText, SetCellStatus, RefreshCells)
    // from any thread, before that write takes the lists' lock: a change another thread makes
    // between a refresh's answer and its write, made at exactly that moment.
    void BeforeNextCellWrite(std::function<void()> change);

    // Message boxes: answers handed out in order (then 0), and what was shown.
    struct Message {
        GbkText text;
        int style;
        GbkText title;
    };
    void QueueMessageAnswer(int answer);
    [[nodiscard]] std::vector<Message> Messages() const;

    // Popup menus: the item chosen for the next menus (none: dismissed), and what popped up.
    void QueueMenuChoice(std::optional<std::string> item);
    [[nodiscard]] std::vector<std::string> PoppedMenus() const { return m_poppedMenus; }

    // Tray: whether the desktop has one, and the icon shown per window.
    bool trayAvailable = true;
    struct Tray {
        ByteBlock icon;
        GbkText tip;
    };
    [[nodiscard]] std::optional<Tray> TrayOf(Window window) const;
    void RaiseTrayEvent(Window window, int code);

    [[nodiscard]] std::vector<GbkText> OpenedUrls() const { return m_openedUrls; }
    [[nodiscard]] std::vector<ByteBlock> AppliedSkins() const { return m_skins; }
    [[nodiscard]] std::vector<int> Delays() const { return m_delays; }
    // When true, a close request ends the next busy waits: the work still runs to its end, and
    // RunWhileBusy gives false.
    bool closeDuringBusyWaits = false;
    // The controls shown pressed while a busy wait ran, in order.
    [[nodiscard]] std::vector<Control> BusyWaits() const { return m_busyWaits; }

    // When true, every file write fails as on a full disk; the file keeps its content.
    std::atomic<bool> writesFail{false};

    // Workers: run at once (default), on real threads, or held until RunDeferredWorkers.
    Workers workers = Workers::Inline;
    void JoinWorkers();
    void RunDeferredWorkers();
    // Ends the held workers without running them, as workers that found nothing to do.
    void DropDeferredWorkers() { m_deferred.clear(); }
    [[nodiscard]] std::vector<int> WorkerArguments() const;

    // Raises a control's event (button click, list right click) as the user would.
    void Click(Control control);

    // Simulates a window that set its state (minimised, maximised) by itself.
    void SetStateDirectly(Window window, int state);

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
    int SelectedRow(Control list) override;
    void SetCellStatus(Control list, int row, int column, const GbkText& failure) override;
    bool RefreshCells(Control list, int row, int codeColumn, const GbkText& code,
                      const std::vector<CellRefresh>& cells) override;
    bool TrayAvailable() override { return trayAvailable; }
    void SetTrayIcon(Window window, const ByteBlock& icon, const GbkText& tip) override;
    void RemoveTrayIcon(Window window) override;
    void ShowPopupMenu(Window window, std::string_view menu, std::optional<int> x,
                       std::optional<int> y) override;
    int ShowMessage(const GbkText& text, int style, std::optional<GbkText> title) override;
    void ApplySkin(const ByteBlock& skin) override { m_skins.push_back(skin); }
    void OpenUrl(const GbkText& address) override;
    bool StartWorker(std::function<void(AnyThreadServices&, int)> routine, int argument) override;
    void DelayWithEvents(int milliseconds) override;
    bool RunWhileBusy(Control pressed, std::function<void()> work) override;
    GbkText RunDirectory() override { return m_runDirectory; }
    ByteBlock ReadFileBytes(const GbkText& path) override;
    long long FileSize(const GbkText& path) override;
    bool FileUnreadable(const GbkText& path) override;
    bool WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) override;
    bool DeleteFile(const GbkText& path) override;

private:
    struct List {
        int columns = 0;
        std::vector<std::vector<GbkText>> rows;
        std::vector<std::vector<CellStatus>> statuses;  // by row, as far as any was set
        int selected = -1;
    };
    struct TimerState {
        int period = 0;
        long long startedAt = 0;
        long long nextTick = 0;
    };
    struct FakeWindow {
        WindowDefinition definition;
        WindowHandlers handlers;
        bool open = false;
        bool destroyPending = false;
        bool visible = false;
        int state = 0;
        int loads = 0;
        std::optional<Tray> tray;
        std::map<std::string, GbkText, std::less<>> texts;
        std::map<std::string, List, std::less<>> lists;
        std::map<std::string, TimerState, std::less<>> timers;
    };

    FakeWindow* Find(Window window);
    const FakeWindow* Find(Window window) const;
    List* FindList(Control list);
    const List* FindList(Control list) const;
    void DestroyNow(Window window);
    // Runs and clears the change waiting for the next cell write, if any.
    void RunBeforeCellWrite();
    // With m_mutex held.
    void WriteStatus(List& list, int row, int column, const GbkText& failure);

    GbkText m_runDirectory;
    mutable std::mutex m_mutex;  // guards the lists, which workers reach from their threads
    std::map<Window, FakeWindow> m_windows;
    std::atomic<long long> m_now{0};  // workers read it when they set a cell's status
    std::deque<int> m_messageAnswers;
    std::vector<Message> m_messages;
    std::deque<std::optional<std::string>> m_menuChoices;
    std::vector<std::string> m_poppedMenus;
    std::vector<GbkText> m_openedUrls;
    std::vector<ByteBlock> m_skins;
    std::vector<int> m_delays;
    std::vector<Control> m_busyWaits;
    std::vector<std::thread> m_threads;
    std::vector<std::pair<std::function<void(AnyThreadServices&, int)>, int>> m_deferred;
    std::vector<int> m_workerArguments;
    std::function<void()> m_beforeCellWrite;
};

/*
 * Holds each defined window's state in memory, keyed by its Window id, so tests can drive the
 * program's windows, lists, tray, menus, messages, workers and files without a real screen. Define
 * must come first; LoadWindow then builds texts, lists and timers from the definition and runs the
 * creation handlers. Destruction is two-step: DestroyWindow only marks a window, and DestroyNow
 * does the teardown when RunPendingDestroys, RequestClose or the next LoadWindow reaches it. Time
 * is a counter that AdvanceClock moves forward, firing due timer handlers in order. List and cell
 * calls take m_mutex because workers may run on their own threads.
 */
#include "fake/fake_services.h"

#include "services/file_access.h"
#include "text/charset.h"
#include "text/text.h"

// File reads and writes below resolve their GBK paths against this run directory through
// FileSystemPath.
FakeServices::FakeServices(GbkText runDirectory) : m_runDirectory(std::move(runDirectory)) {}

FakeServices::~FakeServices() {
    // Worker lambdas capture this, so threads started in Threads mode are joined before the object
    // goes away.
    JoinWorkers();
}

void FakeServices::Define(const WindowDefinition& definition, WindowHandlers handlers) {
    // operator[] creates the entry on first use; redefining an id replaces only its definition and
    // handlers, leaving open state, lists and timers as they were.
    FakeWindow& window = m_windows[definition.id];
    window.definition = definition;
    window.handlers = std::move(handlers);
}

FakeServices::FakeWindow* FakeServices::Find(Window window) {
    const auto found = m_windows.find(window);
    return found == m_windows.end() ? nullptr : &found->second;
}

const FakeServices::FakeWindow* FakeServices::Find(Window window) const {
    const auto found = m_windows.find(window);
    return found == m_windows.end() ? nullptr : &found->second;
}

FakeServices::List* FakeServices::FindList(Control list) {
    FakeWindow* window = Find(list.window);
    // Closed windows have no lists, so every list call on one finds nothing and does nothing; the
    // callers below hold m_mutex around this lookup.
    if (window == nullptr || !window->open) return nullptr;
    const auto found = window->lists.find(list.name);
    return found == window->lists.end() ? nullptr : &found->second;
}

const FakeServices::List* FakeServices::FindList(Control list) const {
    const FakeWindow* window = Find(list.window);
    if (window == nullptr || !window->open) return nullptr;
    const auto found = window->lists.find(list.name);
    return found == window->lists.end() ? nullptr : &found->second;
}

// Windows ---------------------------------------------------------------------------------------

bool FakeServices::LoadWindow(Window id) {
    FakeWindow* window = Find(id);
    // An id that was never passed to Define cannot be loaded.
    if (window == nullptr) return false;
    // A window that is already open and not marked for destruction is just restored to state 0: no
    // controls are rebuilt, no handlers run and loads is not counted.
    if (window->open && !window->destroyPending) {
        window->state = 0;
        return true;
    }
    // A window marked by DestroyWindow is torn down first, running willBeDestroyed, so the load
    // below starts from empty controls.
    if (window->open) DestroyNow(id);
    {
        std::lock_guard lock(m_mutex);
        window->open = true;
        window->visible = false;
        window->state = 0;
        window->texts.clear();
        window->lists.clear();
        window->timers.clear();
        for (const ControlDefinition& control : window->definition.controls) {
            const std::string name(control.name);
            if (control.kind == ControlKind::ReportList) {
                // A report list gets one column per definition item: a list defined with 5 items
                // gives rows of 5 empty cells.
                window->lists[name].columns = static_cast<int>(control.items.size());
            } else if (control.kind == ControlKind::Timer) {
                // Stores the period, the start time and the first tick one period later: period
                // 1000 loaded at clock 2000 first fires at 3000.
                window->timers[name] = {control.timerPeriod, m_now, m_now + control.timerPeriod};
            } else {
                window->texts[name] = GbkFromUtf8(control.text);
            }
        }
    }
    // Counts only full builds, which is what LoadCount reports.
    ++window->loads;
    // Handlers run in the order created, positionChanged, sizeChanged; any of them may close the
    // window again.
    for (const auto* handler : {&window->handlers.created, &window->handlers.positionChanged,
                                &window->handlers.sizeChanged}) {
        if (*handler) (*handler)();
    }
    // The window becomes visible only if the handlers left it open, and the result tells the
    // caller whether it survived them.
    if (window->open) window->visible = true;
    return window->open;
}

// Only marks the window, so a handler may ask for destruction while it is still running; the
// teardown waits for RunPendingDestroys or the next LoadWindow.
void FakeServices::DestroyWindow(Window id) {
    if (FakeWindow* window = Find(id); window != nullptr && window->open) {
        window->destroyPending = true;
    }
}

void FakeServices::RequestClose(Window id) {
    FakeWindow* window = Find(id);
    if (window == nullptr || !window->open) return;
    // The handler cannot keep the window open: if it is still open afterwards it is destroyed. The
    // check avoids a second teardown when the handler already closed it.
    if (window->handlers.closeRequested) window->handlers.closeRequested();
    if (window->open) DestroyNow(id);
}

bool FakeServices::EndSession(Window id) {
    FakeWindow* window = Find(id);
    // With no open window or no sessionEnding handler the session end is allowed; otherwise the
    // handler decides.
    if (window == nullptr || !window->open || !window->handlers.sessionEnding) return true;
    return window->handlers.sessionEnding();
}

void FakeServices::RunPendingDestroys() {
    for (auto& [id, window] : m_windows) {
        if (window.open && window.destroyPending) DestroyNow(id);
    }
}

// Callers pass only ids found open, since the lookup result is used unchecked. willBeDestroyed
// runs before the lock and before the window is marked closed, so it still sees its lists and
// texts.
void FakeServices::DestroyNow(Window id) {
    FakeWindow* window = Find(id);
    if (window->handlers.willBeDestroyed) window->handlers.willBeDestroyed();
    std::lock_guard lock(m_mutex);
    window->open = false;
    window->destroyPending = false;
    window->visible = false;
    window->tray.reset();
    // Texts and timers are kept, but closed windows' timers never fire in AdvanceClock and their
    // texts read as empty.
    window->lists.clear();
}

bool FakeServices::IsOpen(Window window) const {
    const FakeWindow* state = Find(window);
    return state != nullptr && state->open;
}

bool FakeServices::IsVisible(Window window) const {
    const FakeWindow* state = Find(window);
    return state != nullptr && state->open && state->visible;
}

int FakeServices::LoadCount(Window window) const {
    const FakeWindow* state = Find(window);
    // Loads are counted for the window's whole life, across closes.
    return state == nullptr ? 0 : state->loads;
}

// Control settings and the clock ----------------------------------------------------------------

GbkText FakeServices::ControlText(Control control) {
    FakeWindow* window = Find(control.window);
    if (window == nullptr || !window->open) return {};
    const auto found = window->texts.find(control.name);
    return found == window->texts.end() ? GbkText() : found->second;
}

void FakeServices::SetControlText(Control control, const GbkText& text) {
    FakeWindow* window = Find(control.window);
    if (window == nullptr || !window->open) return;
    const auto found = window->texts.find(control.name);
    // Only names created from the definition can be set; other names are ignored.
    if (found != window->texts.end()) found->second = text;
}

void FakeServices::SetTimerPeriod(Control timer, int milliseconds) {
    FakeWindow* window = Find(timer.window);
    if (window == nullptr || !window->open) return;
    const auto found = window->timers.find(timer.name);
    if (found == window->timers.end()) return;
    TimerState& state = found->second;
    // Negative periods become 0, and a period of 0 is never fired by AdvanceClock. A new period
    // restarts the schedule from now: set to 500 at clock 2500, the next tick is 3000; the same
    // period keeps the old schedule.
    const int period = milliseconds < 0 ? 0 : milliseconds;
    if (period == state.period) return;
    state = {period, m_now, m_now + period};
}

int FakeServices::TimerPeriod(Control timer) const {
    const FakeWindow* window = Find(timer.window);
    // Unlike the text calls, this reads timers of closed windows too.
    if (window == nullptr) return 0;
    const auto found = window->timers.find(timer.name);
    return found == window->timers.end() ? 0 : found->second.period;
}

long long FakeServices::TimerStartedAt(Control timer) const {
    const FakeWindow* window = Find(timer.window);
    if (window == nullptr) return -1;
    const auto found = window->timers.find(timer.name);
    return found == window->timers.end() ? -1 : found->second.startedAt;
}

void FakeServices::AdvanceClock(int milliseconds) {
    // Fires one tick at a time, earliest first, so each handler's changes to timers or windows
    // count for later ticks. A 300 ms timer started at 0, advanced by 1000, fires at 300, 600 and
    // 900, and the clock ends at 1000.
    const long long end = m_now + milliseconds;
    while (true) {
        // The earliest tick due up to `end`, over all open windows' running timers.
        Window dueWindow{};
        std::string dueTimer;
        // end + 1 means nothing is due; the strict comparison below keeps the first timer found in
        // map order when two ticks fall at the same time.
        long long dueAt = end + 1;
        for (auto& [id, window] : m_windows) {
            if (!window.open) continue;
            for (auto& [name, timer] : window.timers) {
                if (timer.period > 0 && timer.nextTick < dueAt) {
                    dueAt = timer.nextTick;
                    dueWindow = id;
                    dueTimer = name;
                }
            }
        }
        if (dueAt > end) break;
        m_now = dueAt;
        FakeWindow& window = m_windows[dueWindow];
        TimerState& timer = window.timers[dueTimer];
        // The next tick is scheduled before the handler runs, so a SetTimerPeriod call inside the
        // handler replaces it.
        timer.nextTick += timer.period;
        if (const auto* handler = window.handlers.ControlHandler(dueTimer)) (*handler)();
    }
    m_now = end;
}

void FakeServices::SetVisible(Window id, bool visible) {
    if (FakeWindow* window = Find(id); window != nullptr && window->open) {
        window->visible = visible;
    }
}

int FakeServices::WindowState(Window id) {
    const FakeWindow* window = Find(id);
    // Closed windows and stored state 1 both read as 0.
    return window == nullptr || !window->open ? 0 : (window->state == 1 ? 0 : window->state);
}

void FakeServices::SetWindowState(Window id, int state) {
    FakeWindow* window = Find(id);
    // Hidden windows ignore state changes, so a caller that wants a window both minimised and
    // hidden must set the state before hiding it. A requested 1 is stored as 0.
    if (window == nullptr || !window->open || !window->visible) return;
    window->state = state == 1 ? 0 : state;
}

void FakeServices::Click(Control control) {
    FakeWindow* window = Find(control.window);
    if (window == nullptr || !window->open) return;
    if (const auto* handler = window->handlers.ControlHandler(control.name)) (*handler)();
}

// Skips the open and visible checks and the mapping of 1 to 0, then runs positionChanged as if the
// window had been moved from outside.
void FakeServices::SetStateDirectly(Window id, int state) {
    if (FakeWindow* window = Find(id)) {
        window->state = state;
        if (window->handlers.positionChanged) window->handlers.positionChanged();
    }
}

// Lists -----------------------------------------------------------------------------------------

int FakeServices::RowCount(Control list) {
    std::lock_guard lock(m_mutex);
    const List* found = FindList(list);
    return found == nullptr ? 0 : static_cast<int>(found->rows.size());
}

int FakeServices::AppendRow(Control list) {
    std::lock_guard lock(m_mutex);
    List* found = FindList(list);
    // -1 for a closed window or unknown list; otherwise the new row's index, with one empty cell
    // per column.
    if (found == nullptr) return -1;
    found->rows.emplace_back(static_cast<std::size_t>(found->columns));
    return static_cast<int>(found->rows.size()) - 1;
}

int FakeServices::InsertRow(Control list, int position) {
    std::lock_guard lock(m_mutex);
    List* found = FindList(list);
    if (found == nullptr) return -1;
    const int count = static_cast<int>(found->rows.size());
    // Out-of-range positions, negative included, append at the end.
    const int row = (position < 0 || position >= count) ? count : position;
    found->rows.insert(found->rows.begin() + row,
                       std::vector<GbkText>(static_cast<std::size_t>(found->columns)));
    // Statuses are kept only as far as WriteStatus has grown them; a row inserted inside that
    // range shifts them so they stay lined up with their rows.
    if (row < static_cast<int>(found->statuses.size())) {
        found->statuses.insert(found->statuses.begin() + row,
                               std::vector<CellStatus>(static_cast<std::size_t>(found->columns)));
    }
    return row;
}

bool FakeServices::DeleteRow(Control list, int row) {
    std::lock_guard lock(m_mutex);
    List* found = FindList(list);
    if (found == nullptr || row < 0 || row >= static_cast<int>(found->rows.size())) return false;
    found->rows.erase(found->rows.begin() + row);
    if (row < static_cast<int>(found->statuses.size())) {
        found->statuses.erase(found->statuses.begin() + row);
    }
    // Deleting the selected row clears the selection; deleting one above it moves it up: selected
    // 4, delete 2, selected becomes 3.
    if (found->selected == row) found->selected = -1;
    if (found->selected > row) --found->selected;
    return true;
}

GbkText FakeServices::CellText(Control list, int row, int column) {
    std::lock_guard lock(m_mutex);
    const List* found = FindList(list);
    if (found == nullptr || row < 0 || row >= static_cast<int>(found->rows.size()) || column < 0 ||
        column >= found->columns) {
        return {};
    }
    return found->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void FakeServices::BeforeNextCellWrite(std::function<void()> change) {
    std::lock_guard lock(m_mutex);
    // The hook runs once, before the next SetCellText, SetCellStatus or RefreshCells.
    m_beforeCellWrite = std::move(change);
}

void FakeServices::RunBeforeCellWrite() {
    std::function<void()> change;
    {
        std::lock_guard lock(m_mutex);
        // The hook is taken under the lock but run after releasing it, so it may itself call list
        // methods that take m_mutex.
        change = std::exchange(m_beforeCellWrite, nullptr);
    }
    if (change) change();
}

void FakeServices::SetCellText(Control list, int row, int column, const GbkText& text) {
    RunBeforeCellWrite();
    std::lock_guard lock(m_mutex);
    List* found = FindList(list);
    if (found == nullptr || row < 0 || row >= static_cast<int>(found->rows.size()) || column < 0 ||
        column >= found->columns) {
        return;
    }
    found->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
}

void FakeServices::SetCellStatus(Control list, int row, int column, const GbkText& failure) {
    RunBeforeCellWrite();
    std::lock_guard lock(m_mutex);
    List* found = FindList(list);
    if (found == nullptr || row < 0 || row >= static_cast<int>(found->rows.size()) || column < 0 ||
        column >= found->columns) {
        return;
    }
    WriteStatus(*found, row, column, failure);
}

void FakeServices::WriteStatus(List& list, int row, int column, const GbkText& failure) {
    // Statuses grow lazily up to the written row, with one default status per column.
    if (static_cast<int>(list.statuses.size()) <= row) {
        list.statuses.resize(static_cast<std::size_t>(row) + 1,
                             std::vector<CellStatus>(static_cast<std::size_t>(list.columns)));
    }
    CellStatus& status =
        list.statuses[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    // An empty failure means success: it records the current clock, resets failingSince to -1 and
    // clears the failure text.
    if (failure.empty()) {
        status = {m_now.load(), -1, {}};
    } else {
        // failingSince keeps the first failure of a run: failures at 1000 and 2000 leave it at
        // 1000, while the text is the latest one.
        if (status.failingSince < 0) status.failingSince = m_now.load();
        status.failure = failure;
    }
}

bool FakeServices::RefreshCells(Control list, int row, int codeColumn, const GbkText& code,
                                const std::vector<CellRefresh>& cells) {
    RunBeforeCellWrite();
    std::lock_guard lock(m_mutex);
    List* found = FindList(list);
    // Reads found only after the null check below has passed.
    const auto inList = [&](int column) {
        return row >= 0 && row < static_cast<int>(found->rows.size()) && column >= 0 &&
               column < found->columns;
    };
    if (found == nullptr || !inList(codeColumn)) return false;
    std::vector<GbkText>& cellsOfRow = found->rows[static_cast<std::size_t>(row)];
    // Nothing is written and false is returned when the code cell no longer holds code, as after a
    // delete has shifted the rows.
    if (cellsOfRow[static_cast<std::size_t>(codeColumn)] != code) return false;
    for (const CellRefresh& cell : cells) {
        // Columns out of range are skipped one by one; a cell without text only gets its status
        // updated.
        if (!inList(cell.column)) continue;
        if (cell.text) cellsOfRow[static_cast<std::size_t>(cell.column)] = *cell.text;
        WriteStatus(*found, row, cell.column, cell.failure);
    }
    return true;
}

FakeServices::CellStatus FakeServices::StatusOf(Control list, int row, int column) const {
    std::lock_guard lock(m_mutex);
    const List* found = FindList(list);
    // Rows past the tracked statuses, and thus never written, read as a default status.
    if (found == nullptr || row < 0 || row >= static_cast<int>(found->statuses.size()) ||
        column < 0 || column >= found->columns) {
        return {};
    }
    return found->statuses[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

int FakeServices::SelectedRow(Control list) {
    std::lock_guard lock(m_mutex);
    const List* found = FindList(list);
    return found == nullptr ? -1 : found->selected;
}

void FakeServices::SetRows(Control list, const std::vector<std::vector<std::string>>& rows) {
    std::lock_guard lock(m_mutex);
    List* found = FindList(list);
    if (found == nullptr) return;
    found->rows.clear();
    found->statuses.clear();
    for (const auto& row : rows) {
        std::vector<GbkText> cells(static_cast<std::size_t>(found->columns));
        // Extra cells past the column count are dropped and short rows are padded with empty
        // cells; statuses are cleared but the selection is left as it was.
        for (std::size_t i = 0; i < row.size() && i < cells.size(); ++i) cells[i] = row[i];
        found->rows.push_back(cells);
    }
}

std::vector<std::vector<std::string>> FakeServices::Rows(Control list) const {
    std::lock_guard lock(m_mutex);
    const List* found = FindList(list);
    return found == nullptr ? std::vector<std::vector<std::string>>() : found->rows;
}

void FakeServices::SelectRow(Control list, int row) {
    std::lock_guard lock(m_mutex);
    // The row is stored without a range check.
    if (List* found = FindList(list)) found->selected = row;
}

// Shell -----------------------------------------------------------------------------------------

void FakeServices::SetTrayIcon(Window id, const ByteBlock& icon, const GbkText& tip) {
    if (FakeWindow* window = Find(id); window != nullptr && window->open) {
        window->tray = Tray{icon, TextLeft(tip, 62)};
    }
}

void FakeServices::RemoveTrayIcon(Window id) {
    if (FakeWindow* window = Find(id)) window->tray.reset();
}

std::optional<FakeServices::Tray> FakeServices::TrayOf(Window id) const {
    const FakeWindow* window = Find(id);
    return window == nullptr ? std::nullopt : window->tray;
}

void FakeServices::RaiseTrayEvent(Window id, int code) {
    FakeWindow* window = Find(id);
    // Events reach the handler only while a tray icon is set.
    if (window != nullptr && window->tray && window->handlers.trayEvent) {
        window->handlers.trayEvent(code);
    }
}

void FakeServices::QueueMenuChoice(std::optional<std::string> item) {
    // Choices are used in queue order, one per popup; an empty choice stands for dismissing the
    // menu.
    m_menuChoices.push_back(std::move(item));
}

void FakeServices::ShowPopupMenu(Window id, std::string_view menu, std::optional<int>,
                                 std::optional<int>) {
    FakeWindow* window = Find(id);
    if (window == nullptr || !window->open) return;
    const MenuDefinition* defined = nullptr;
    // With duplicate names the last matching definition wins; a menu the window does not define is
    // not recorded and uses up no queued choice.
    for (const MenuDefinition& candidate : window->definition.menus) {
        if (candidate.name == menu) defined = &candidate;
    }
    if (defined == nullptr) return;
    m_poppedMenus.emplace_back(menu);
    std::optional<std::string> choice;
    if (!m_menuChoices.empty()) {
        choice = m_menuChoices.front();
        m_menuChoices.pop_front();
    }
    if (!choice) return;
    if (const auto* handler = window->handlers.MenuItemHandler(*choice)) (*handler)();
}

void FakeServices::QueueMessageAnswer(int answer) {
    m_messageAnswers.push_back(answer);
}

int FakeServices::ShowMessage(const GbkText& text, int style, std::optional<GbkText> title) {
    // Every message is recorded with the default title when none is given; with no queued answer
    // the result is 0.
    m_messages.push_back({text, style, title.value_or(GbkFromUtf8("信息："))});
    if (m_messageAnswers.empty()) return 0;
    const int answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return answer;
}

std::vector<FakeServices::Message> FakeServices::Messages() const {
    return m_messages;
}

void FakeServices::OpenUrl(const GbkText& address) {
    m_openedUrls.push_back(address);
}

// Threads and waiting ---------------------------------------------------------------------------

bool FakeServices::StartWorker(std::function<void(AnyThreadServices&, int)> routine, int argument) {
    // The argument is recorded in every mode. Inline runs the routine at once on the caller's
    // thread, Threads leaves it running until JoinWorkers, and Deferred holds it until
    // RunDeferredWorkers; the result is true in every case.
    m_workerArguments.push_back(argument);
    switch (workers) {
        case Workers::Inline:
            routine(*this, argument);
            break;
        case Workers::Threads:
            m_threads.emplace_back(
                [this, routine = std::move(routine), argument] { routine(*this, argument); });
            break;
        case Workers::Deferred:
            m_deferred.emplace_back(std::move(routine), argument);
            break;
    }
    return true;
}

void FakeServices::JoinWorkers() {
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
}

void FakeServices::RunDeferredWorkers() {
    // Taking the list first lets routines start further deferred workers during the loop; those
    // wait for the next call.
    auto deferred = std::move(m_deferred);
    // A moved-from vector is in a valid but unspecified state, so it is emptied explicitly.
    m_deferred.clear();
    for (auto& [routine, argument] : deferred) routine(*this, argument);
}

std::vector<int> FakeServices::WorkerArguments() const {
    return m_workerArguments;
}

void FakeServices::DelayWithEvents(int milliseconds) {
    m_delays.push_back(milliseconds);
    // A positive delay moves the clock one millisecond past it: 500 advances it by 501, firing any
    // timer due in that span.
    if (milliseconds > 0) AdvanceClock(milliseconds + 1);
}

bool FakeServices::RunWhileBusy(Control pressed, std::function<void()> work) {
    m_busyWaits.push_back(pressed);
    work();  // no window to keep alive here
    // The result is false only when the test has set closeDuringBusyWaits.
    return !closeDuringBusyWaits;
}

// Files -----------------------------------------------------------------------------------------

ByteBlock FakeServices::ReadFileBytes(const GbkText& path) {
    return ReadWholeFile(FileSystemPath(m_runDirectory, path));
}

long long FakeServices::FileSize(const GbkText& path) {
    return RegularFileSize(FileSystemPath(m_runDirectory, path));
}

bool FakeServices::FileUnreadable(const GbkText& path) {
    return IsUnreadableFile(FileSystemPath(m_runDirectory, path));
}

bool FakeServices::WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) {
    // With writesFail set every write reports failure and the disk is left untouched.
    if (writesFail) return false;
    return ReplaceWholeFile(FileSystemPath(m_runDirectory, path), blocks);
}

bool FakeServices::DeleteFile(const GbkText& path) {
    return RemoveFile(FileSystemPath(m_runDirectory, path));
}

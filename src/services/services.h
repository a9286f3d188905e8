#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "services/window_names.h"
#include "text/gbk_text.h"

// How a message box looks: one set of buttons and one icon, combined with |. The values are the
// Windows style bits, which the program's message boxes keep; they are written nowhere else.
enum MessageStyle : int {
    kMessageOk = 0x00,
    kMessageOkCancel = 0x01,
    kMessageAbortRetryIgnore = 0x02,
    kMessageYesNoCancel = 0x03,
    kMessageYesNo = 0x04,
    kMessageRetryCancel = 0x05,
    kMessageButtons = 0x0F,  // the part that picks the buttons

    kMessageNoIcon = 0x00,
    kMessageStop = 0x10,
    kMessageQuestion = 0x20,
    kMessageWarning = 0x30,
    kMessageInformation = 0x40,
    kMessageIcon = 0xF0,  // the part that picks the icon
};

// Window state codes: 1 is for setting only (normal and centred).
enum WindowStateCode : int {
    kWindowNormal = 0,
    kWindowCentred = 1,
    kWindowMinimised = 2,
    kWindowMaximised = 3,
};

// What a mouse action on a tray icon reports.
enum TrayEventCode : int { kTrayClick = 1, kTrayDoubleClick = 2, kTrayRightClick = 3 };

// A value cell's refresh as RefreshCells writes it: the new text (none: the cell keeps its
// text) and how the refresh went, as SetCellStatus records it.
struct CellRefresh {
    int column = 0;
    std::optional<GbkText> text;
    GbkText failure;
};

// What the program's logic needs from the user interface and the platform, one interface per
// concern, so that a part of the program, or a test, takes (and implements) only what it uses.
// The logic never touches widgets; it calls these operations, so it can run against a fake.
// Nothing throws; failures show in the results.
//
// Threads: the list operations and the file operations may be called from any thread; each
// list operation is atomic (reads and cell writes do not wait for the user-interface thread;
// row changes and the selection from a worker are carried out there while the worker waits,
// also while that thread sits in a message box, a menu or DelayWithEvents). Everything else
// is called on the user-interface thread only.

// The program's windows and the settings of their controls.
class WindowServices {
public:
    WindowServices() = default;
    virtual ~WindowServices() = default;
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    // Opens the window from its definition (hidden; created, position-changed and size-changed
    // handlers; then shown, centred), or restores and activates it when it is already open and
    // no destruction is pending for it. False when the window is not open afterwards.
    virtual bool LoadWindow(Window window) = 0;

    // Destroys the window once the user-interface thread is back in its event loop; raises no
    // close request. Does nothing for a window that is not open.
    virtual void DestroyWindow(Window window) = 0;

    // The text of an edit box or the caption of a label; empty for a control that is not open.
    [[nodiscard]] virtual GbkText ControlText(Control control) = 0;
    // Replaces it; a label is redrawn at once. Nothing happens for a control that is not open.
    virtual void SetControlText(Control control, const GbkText& text) = 0;

    // Hides or shows a window (a hidden window has no task-bar button) in its current state.
    virtual void SetVisible(Window window, bool visible) = 0;

    // 2 minimised, 3 maximised, 0 otherwise (also while hidden, and for a window not open).
    [[nodiscard]] virtual int WindowState(Window window) = 0;
    // 0 normal, 1 normal and centred, 2 minimised, 3 maximised; only on a visible window.
    virtual void SetWindowState(Window window, int state) = 0;
};

// The two watch lists (any thread).
class ListServices {
public:
    ListServices() = default;
    virtual ~ListServices() = default;
    ListServices(const ListServices&) = delete;
    ListServices& operator=(const ListServices&) = delete;

    // Row count; 0 for a list that is not open.
    [[nodiscard]] virtual int RowCount(Control list) = 0;
    // Index of the new empty last row, or -1 when none was added.
    virtual int AppendRow(Control list) = 0;
    // Index of a new empty row at `position` (outside 0 .. RowCount-1: appended), or -1.
    virtual int InsertRow(Control list, int position) = 0;
    // False and no change for a row outside 0 .. RowCount-1.
    virtual bool DeleteRow(Control list, int row) = 0;
    // The whole cell text; empty for an empty cell or a row or column outside the list.
    [[nodiscard]] virtual GbkText CellText(Control list, int row, int column) = 0;
    // Nothing happens for a row or column outside the list.
    virtual void SetCellText(Control list, int row, int column, const GbkText& text) = 0;
    // The first selected row, -1 when none.
    [[nodiscard]] virtual int SelectedRow(Control list) = 0;
    // Records how the refresh of a value cell went just now: `failure` empty when it got a
    // value, else why not (no connection, time-out, no value in the page). The cell's tooltip
    // then gives the time of its last successful update, or that its last refresh failed, why,
    // and since when. The status moves with its row. Nothing happens for a row or column
    // outside the list.
    virtual void SetCellStatus(Control list, int row, int column, const GbkText& failure) = 0;
    // Writes the refreshed cells of `row` (texts and statuses) in one step, and only while the
    // row's `codeColumn` holds `code`, the code the refresh asked for: the check and the writes
    // are one list operation, so a row deleted or moved meanwhile never receives another row's
    // values. False and no change when the row does not hold the code (or is past the end).
    virtual bool RefreshCells(Control list, int row, int codeColumn, const GbkText& code,
                              const std::vector<CellRefresh>& cells) = 0;
};

// Whole files in the program's directory (any thread).
class FileServices {
public:
    FileServices() = default;
    virtual ~FileServices() = default;
    FileServices(const FileServices&) = delete;
    FileServices& operator=(const FileServices&) = delete;

    // The directory the program keeps its files in, without a trailing separator ("/" here).
    // It is a file-system path as the system names it, not GBK text: join file names to it for
    // the file operations, and pass a path through PathForDisplay (services/file_access.h)
    // before showing it.
    [[nodiscard]] virtual GbkText RunDirectory() = 0;
    // The whole file; empty for an empty path and a missing, unreadable or empty file.
    [[nodiscard]] virtual ByteBlock ReadFileBytes(const GbkText& path) = 0;
    // The size of the regular file at the path, without reading it; -1 when there is none (missing,
    // not a regular file, an empty path).
    [[nodiscard]] virtual long long FileSize(const GbkText& path) = 0;
    // True when something is at the path that cannot be read as a file (no permission, a
    // directory, a device); false for a missing file and a readable one.
    [[nodiscard]] virtual bool FileUnreadable(const GbkText& path) = 0;
    // Replaces the file's whole content with the blocks in order. The old content stays when
    // the write fails (false), also after a crash half-way. An empty path gives false.
    virtual bool WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) = 0;
    // False when the file does not exist or cannot be deleted.
    virtual bool DeleteFile(const GbkText& path) = 0;
};

// What a worker thread is handed: the operations that may be called from any thread.
class AnyThreadServices : public ListServices, public FileServices {};

// The desktop: the tray, popup menus, message boxes, the skin and opening addresses.
class ShellServices {
public:
    ShellServices() = default;
    virtual ~ShellServices() = default;
    ShellServices(const ShellServices&) = delete;
    ShellServices& operator=(const ShellServices&) = delete;

    // Whether the desktop offers a notification area; without one a hidden window could not be
    // brought back, so the caller keeps it minimised in the task bar instead.
    [[nodiscard]] virtual bool TrayAvailable() = 0;
    // One icon per window: added, or its picture and tip replaced. `icon` holds icon-file bytes;
    // the tip keeps at most its first 62 bytes. Mouse actions raise the window's tray event.
    virtual void SetTrayIcon(Window window, const ByteBlock& icon, const GbkText& tip) = 0;
    // Removes the window's icon; nothing happens when it has none.
    virtual void RemoveTrayIcon(Window window) = 0;

    // Pops up one of the window's own menus at the mouse position moved 3 px right and down
    // (a given coordinate replaces that one) and returns when it has closed; a chosen item then
    // raises its selected event. A menu the window does not own shows nothing. When a list's
    // right-click event came from the keyboard (the Menu key, Shift+F10), the menu opens at the
    // list's selected row instead of the mouse.
    virtual void ShowPopupMenu(Window window, std::string_view menu,
                               std::optional<int> x = std::nullopt,
                               std::optional<int> y = std::nullopt) = 0;

    // A message box modal for the whole program, waiting for the user. `style` is a MessageStyle:
    // the program uses kMessageOk alone, with kMessageStop or with kMessageWarning; the other
    // button sets and icons are offered too. Returns OK 0, Cancel 1, Abort 2, Retry 3, Ignore 4,
    // Yes 5, No 6. The title defaults to "信息：".
    virtual int ShowMessage(const GbkText& text, int style,
                            std::optional<GbkText> title = std::nullopt) = 0;

    // Draws every window of the program, those opened later too, with the skin (a style sheet
    // on this platform). An unusable skin changes nothing.
    virtual void ApplySkin(const ByteBlock& skin) = 0;

    // Asks the desktop to open the address with its default handler and returns at once. When
    // nothing opens it (no web browser), a message gives the address for the user to copy.
    virtual void OpenUrl(const GbkText& address) = 0;
};

// Timers, worker threads and waits on the user-interface thread.
class TaskServices {
public:
    TaskServices() = default;
    virtual ~TaskServices() = default;
    TaskServices(const TaskServices&) = delete;
    TaskServices& operator=(const TaskServices&) = delete;

    // A negative period counts as 0; the same period as now keeps a running timer's schedule;
    // otherwise the timer stops and, above 0, starts anew (first tick one period later).
    virtual void SetTimerPeriod(Control timer, int milliseconds) = 0;

    // Runs routine(services, argument) on a new thread that nobody waits for; false when no
    // thread could be started. The routine must use the services it is handed, not these: they
    // stay valid for the worker's whole life, and once the program shuts down every call on them
    // gives its failure value.
    virtual bool StartWorker(std::function<void(AnyThreadServices&, int)> routine,
                             int argument) = 0;

    // Keeps handling the user-interface thread's events until more than `milliseconds` have
    // passed on a monotonic clock; 0 or less returns at once.
    virtual void DelayWithEvents(int milliseconds) = 0;

    // Runs `work` on another thread and returns true when it has returned, while the
    // user-interface thread goes on painting, ticking timers and serving workers' list calls.
    // Meanwhile the program shows that it is busy (busy cursor, `pressed` disabled) and refuses
    // the user's clicks and keys, so no other handler starts from them. A close request (close
    // box, Alt+F4, Esc) ends the wait at once: false, and the close is carried out as usual as
    // soon as the caller's handler has returned. `work` then runs on to its end by itself, so it
    // must own what it touches (no references into the caller's frame) and must not touch the
    // user interface. User-interface thread only.
    [[nodiscard]] virtual bool RunWhileBusy(Control pressed, std::function<void()> work) = 0;
};

// All of them: what the logic on the user-interface thread is handed.
class Services : public AnyThreadServices,
                 public WindowServices,
                 public ShellServices,
                 public TaskServices {};

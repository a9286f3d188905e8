/*
 * Implements the program's services on Qt widgets, keeping one entry per defined window with its
 * definition, handlers, open widget, tray icon and tray menu, and flags for a queued destroy and a
 * close in progress. Window, control, menu and message calls are meant for the user-interface
 * thread, while list row changes and the selection asked for from another thread are handed to the
 * worker side, which shares the list registry, the call queue's handle, the launcher and the run
 * directory. A window is destroyed either at once or through a queued call, and when the last one
 * goes the program ends unless a last-window callback is set. Shutdown closes the lists, stops the
 * launcher and shuts the call queue, and the destructor runs it before deleting any widget.
 */
#include "shell/qt/qt_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "shell/qt/busy_wait.h"
#include "shell/services/file_access.h"
#include "shell/qt/list_model.h"
#include "text/charset.h"
#include "text/text.h"

namespace {

// Converts GBK bytes to a QString through the UTF-16 units that GbkToUnits yields; ToGbk below
// does the reverse.
QString FromGbk(const GbkText& text) { return QString::fromStdU16String(GbkToUnits(text)); }
GbkText ToGbk(const QString& text) { return UnitsToGbk(text.toStdU16String()); }
// Passes the view's own length, so a view that is not NUL-terminated, such as a menu item name, is
// read exactly.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "信息：", the default title of a message box.
const GbkText kDefaultMessageTitle = "\xD0\xC5\xCF\xA2\xA3\xBA";

// Any other reason, for example a middle click, gives 0, and the tray signal handler drops a 0
// without calling the window's trayEvent handler.
int TrayCode(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return kTrayClick;
        case QSystemTrayIcon::DoubleClick:
            return kTrayDoubleClick;
        case QSystemTrayIcon::Context:
            return kTrayRightClick;
        default:
            return 0;
    }
}

// Uses the frame geometry, so the title bar counts, and the available area, so the window centres
// on the part of the primary screen not taken by panels; with no primary screen the window stays
// where it is.
void Centre(QWidget* widget) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = widget->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    widget->move(frame.topLeft());
}

}  // namespace

// Operations that touch widgets: called from another thread they would race with Qt.
#define ASSERT_UI_THREAD() Q_ASSERT(OnUiThread())

// The run directory is the one given, or else the application's directory converted from UTF-8 to
// GBK.
QtServices::QtServices(std::optional<GbkText> runDirectory)
    : m_runDirectory(runDirectory.value_or(
          Utf8ToGbk(TextToBytes(QCoreApplication::applicationDirPath().toStdString())))),
      m_workerSide(std::make_shared<WorkerServices>(this, m_lists, m_calls.GetHandle(), m_launcher,
                                                    m_runDirectory)) {
    m_workerSide->m_self = m_workerSide;
}

QtServices::~QtServices() {
    // Shutdown comes first, so worker calls still waiting are answered with their failure values
    // and the lists are closed before any widget is deleted.
    Shutdown();
    // The windows' handlers live here: no window may outlive them.
    for (auto& [id, entry] : m_windows) {
        entry.tray.reset();  // no signal of theirs is being delivered now: delete at once
        entry.trayMenu.reset();
        // The QPointer's data is null when a deleteLater has already run, and deleting null does
        // nothing.
        delete entry.widget.data();
    }
}

// Creates the entry for this id or overwrites its definition and handlers, leaving any open widget
// as it is.
void QtServices::Define(WindowDefinition definition, WindowHandlers handlers) {
    Entry& entry = m_windows[definition.id];
    entry.definition = std::move(definition);
    entry.handlers = std::move(handlers);
}

QtServices::Entry* QtServices::Find(Window window) {
    const auto found = m_windows.find(window);
    return found == m_windows.end() ? nullptr : &found->second;
}

const QtServices::Entry* QtServices::Find(Window window) const {
    const auto found = m_windows.find(window);
    return found == m_windows.end() ? nullptr : &found->second;
}

// Null when the window is undefined or not open; ControlWidget and ModelOf build on this, so each
// of them also gives null for a closed window.
DefinedWindow* QtServices::OpenWidget(Window window) const {
    const Entry* entry = Find(window);
    return entry == nullptr ? nullptr : entry->widget.data();
}

DefinedWindow* QtServices::WindowWidget(Window window) const { return OpenWidget(window); }

QSystemTrayIcon* QtServices::TrayIcon(Window window) const {
    const Entry* entry = Find(window);
    return entry == nullptr ? nullptr : entry->tray.get();
}

QWidget* QtServices::ControlWidget(Control control) const {
    DefinedWindow* widget = OpenWidget(control.window);
    return widget == nullptr ? nullptr : widget->Control(control.name);
}

void QtServices::Shutdown() {
    m_lists->Close();
    m_launcher->Stop();
    m_calls.Shutdown();
}

// Compares with the thread this object lives in, which is the thread it was created on unless
// moved.
bool QtServices::OnUiThread() const { return QThread::currentThread() == thread(); }

// Windows ---------------------------------------------------------------------------------------

bool QtServices::LoadWindow(Window window) {
    // An open window with no destroy queued is only brought forward, or restored when minimised,
    // and no second widget is ever made for it.
    ASSERT_UI_THREAD();
    Entry* entry = Find(window);
    if (entry == nullptr) return false;
    if (DefinedWindow* open = entry->widget.data()) {
        if (!entry->destroyPending) {
            if (open->isMinimized()) {
                open->showNormal();
            } else {
                open->raise();
                open->activateWindow();
            }
            return true;
        }
        // With a destroy queued, the old widget goes now without ending the program; DestroyNow
        // clears destroyPending, so the queued call later finds nothing to do.
        DestroyNow(window, /*endIfLast=*/false);  // created anew right below
    }

    // The widget's close callback goes through RequestClose, so closing by the user runs
    // closeRequested and then the destroy.
    auto* widget =
        new DefinedWindow(entry->definition, entry->handlers, [this, window] { RequestClose(window); });
    entry->widget = widget;
    entry->closing = false;
    // Each report list's store is registered so that calls from workers can find its cells;
    // nothing is registered once the registry is closed.
    for (const ControlDefinition& control : entry->definition.controls) {
        if (control.kind != ControlKind::ReportList) continue;
        const Control list{window, control.name};
        if (ListModel* model = ModelOf(list); model != nullptr && !m_lists->IsClosed()) {
            m_lists->Add(list, model->Store());
        }
    }
    // The three handlers run in this order, before the window is shown; each one checks
    // entry->widget because an earlier handler may have destroyed the window, and then the rest
    // are skipped and LoadWindow returns false without showing anything.
    for (const auto* handler : {&entry->handlers.created, &entry->handlers.positionChanged,
                                &entry->handlers.sizeChanged}) {
        if (*handler && entry->widget) (*handler)();
    }
    if (!entry->widget) return false;
    Centre(widget);
    widget->show();
    return true;
}

// Destroys later, from the event loop; a second call while one is queued does nothing, and the
// queued call checks the flag again because LoadWindow may have rebuilt the window in the
// meantime.
void QtServices::DestroyWindow(Window window) {
    ASSERT_UI_THREAD();
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget || entry->destroyPending) return;
    entry->destroyPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            Entry* pending = Find(window);
            if (pending != nullptr && pending->destroyPending) DestroyNow(window);
        },
        Qt::QueuedConnection);
}

// The handler runs first and the window is then destroyed at once, which ends the program when it
// was the last open window.
void QtServices::RequestClose(Window window) {
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget || entry->closing) return;
    entry->closing = true;  // a second request while the first one waits changes nothing
    if (entry->handlers.closeRequested) entry->handlers.closeRequested();
    DestroyNow(window);
}

// The order matters: willBeDestroyed still sees the window, the tray icon and the list
// registrations go next, and the entry is cleared before the widget is hidden. The widget is
// deleted later because this path is reached from the widget's own close callback.
void QtServices::DestroyNow(Window window, bool endIfLast) {
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget) return;
    if (entry->handlers.willBeDestroyed) entry->handlers.willBeDestroyed();
    RemoveTray(*entry);  // never outlives its window
    m_lists->RemoveWindow(window);  // workers' list calls find no list from now on
    QPointer<DefinedWindow> widget = entry->widget;
    entry->widget = nullptr;
    entry->destroyPending = false;
    entry->closing = false;
    if (widget) {
        widget->StopTimers();
        widget->hide();
        widget->deleteLater();
    }
    // The program ends only when no entry has a widget; for example, closing the update window
    // while the main window is open returns here.
    bool anyOpen = false;
    for (const auto& [id, other] : m_windows) anyOpen = anyOpen || other.widget;
    if (anyOpen || !endIfLast) return;
    // A last-window callback, when set, runs instead of exit(0).
    if (m_lastWindowGone) {
        m_lastWindowGone();
    } else {
        QCoreApplication::exit(0);
    }
}

// Control settings ------------------------------------------------------------------------------

GbkText QtServices::ControlText(Control control) {
    // Reads from a line edit, a multi-line box or a label; any other widget, or a control that
    // isn't open, gives empty text.
    ASSERT_UI_THREAD();
    QWidget* widget = ControlWidget(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return ToGbk(edit->text());
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        // A multi-line box holds its lines with CR LF, as the program writes them.
        return ToGbk(text->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) return ToGbk(label->text());
    return {};
}

void QtServices::SetControlText(Control control, const GbkText& text) {
    ASSERT_UI_THREAD();
    QWidget* widget = ControlWidget(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(FromGbk(text));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        // Turns CR LF back into LF for Qt and leaves the cursor after the last line.
        plain->setPlainText(FromGbk(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        plain->moveCursor(QTextCursor::End);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(FromGbk(text));
        // repaint() paints the label at once instead of waiting for the event loop.
        label->repaint();
    }
}

// Negative periods count as 0, which stops the timer. For example, a timer running at 1000 set to
// 1000 keeps ticking as before, set to 500 restarts with its first tick 500 ms from now, and set
// to 0 stops.
void QtServices::SetTimerPeriod(Control timer, int milliseconds) {
    ASSERT_UI_THREAD();
    DefinedWindow* widget = OpenWidget(timer.window);
    QTimer* qtimer = widget == nullptr ? nullptr : widget->Timer(timer.name);
    if (qtimer == nullptr) return;
    const int period = milliseconds < 0 ? 0 : milliseconds;
    const int current = qtimer->isActive() ? qtimer->interval() : 0;
    if (period == current) return;  // a running timer keeps its schedule
    qtimer->stop();
    if (period > 0) qtimer->start(period);
}

void QtServices::SetVisible(Window window, bool visible) {
    ASSERT_UI_THREAD();
    if (DefinedWindow* widget = OpenWidget(window)) widget->setVisible(visible);
}

// Returns 0 when the window isn't open; minimised is checked first, so a minimised window that was
// maximised reports minimised.
int QtServices::WindowState(Window window) {
    ASSERT_UI_THREAD();
    DefinedWindow* widget = OpenWidget(window);
    if (widget == nullptr) return 0;
    if (widget->windowState() & Qt::WindowMinimized) return kWindowMinimised;
    if (widget->windowState() & Qt::WindowMaximized) return kWindowMaximised;
    return kWindowNormal;
}

// Acts only on an open, visible window and ignores unknown states. Minimising keeps the maximised
// flag, so restoring returns to maximised, while maximising clears the minimised flag.
void QtServices::SetWindowState(Window window, int state) {
    ASSERT_UI_THREAD();
    DefinedWindow* widget = OpenWidget(window);
    if (widget == nullptr || !widget->isVisible()) return;
    switch (state) {
        case kWindowNormal:
        case kWindowCentred:
            widget->setWindowState(widget->windowState() &
                                   ~(Qt::WindowMinimized | Qt::WindowMaximized));
            if (state == kWindowCentred) Centre(widget);
            widget->raise();
            widget->activateWindow();
            break;
        case kWindowMinimised:
            widget->setWindowState(widget->windowState() | Qt::WindowMinimized);
            break;
        case kWindowMaximised:
            widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) |
                                   Qt::WindowMaximized);
            break;
        default:
            break;
    }
}

// Lists -----------------------------------------------------------------------------------------
// The cells live in each list's store, which any thread reads and writes at once; row changes
// and the selection belong to the view, so a worker's are carried to the user-interface thread.

ListModel* QtServices::ModelOf(Control list) const {
    // Null when the window isn't open, has no list of that name, or the list's model is not a
    // ListModel.
    DefinedWindow* widget = OpenWidget(list.window);
    QTableView* view = widget == nullptr ? nullptr : widget->List(list.name);
    return view == nullptr ? nullptr : dynamic_cast<ListModel*>(view->model());
}

// Row counts and cells always go through the worker side, on any thread, because the cells live in
// stores that any thread may read and write.
int QtServices::RowCount(Control list) { return m_workerSide->RowCount(list); }

int QtServices::AppendRow(Control list) { return InsertRow(list, -1); }

// Another thread's call is carried by the worker side; on the user-interface thread, -1 means the
// registry is closed or the list is missing. AppendRow passes -1 as the position.
int QtServices::InsertRow(Control list, int position) {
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

// Gives the smallest top row over all selection ranges, or -1 with no selection; for example,
// ranges covering rows 5–7 and 2–3 give 2.
int QtServices::SelectedRow(Control list) {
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

// Shell -----------------------------------------------------------------------------------------

bool QtServices::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Does nothing for a window that isn't open. The icon, its signal and its menu are made only once
// per icon, and later calls only change the picture and tip and show it again.
void QtServices::SetTrayIcon(Window window, const ByteBlock& icon, const GbkText& tip) {
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget) return;
    QPixmap picture;
    picture.loadFromData(icon.data(), static_cast<uint>(icon.size()), "ICO");
    if (!entry->tray) {
        entry->tray = std::make_unique<QSystemTrayIcon>();
        connect(entry->tray.get(), &QSystemTrayIcon::activated, this,
                [this, window](QSystemTrayIcon::ActivationReason reason) {
                    // Looks the entry up on each click, so the handlers in force at that moment
                    // are the ones used.
                    Entry* owner = Find(window);
                    const int code = TrayCode(reason);
                    if (owner != nullptr && code != 0 && owner->handlers.trayEvent) {
                        owner->handlers.trayEvent(code);
                    }
                });
        // The menu takes the items of every menu definition whose name matches the tray menu name;
        // with no tray menu name, no context menu is set.
        if (!entry->definition.trayMenu.empty()) {
            entry->trayMenu = std::make_unique<QMenu>();
            QMenu* menu = entry->trayMenu.get();
            for (const MenuDefinition& defined : entry->definition.menus) {
                if (defined.name != entry->definition.trayMenu) continue;
                for (std::string_view item : defined.items) {
                    const QString caption = Utf8(item);
                    // Queued: the item's handler may remove the tray icon and its menu,
                    // which must not happen while the menu is still delivering the click.
                    connect(
                        menu->addAction(caption), &QAction::triggered, this,
                        [this, window, caption] {
                            if (Entry* owner = Find(window)) RunMenuItem(*owner, caption);
                        },
                        Qt::QueuedConnection);
                }
            }
            entry->tray->setContextMenu(menu);
        }
    }
    entry->tray->setIcon(QIcon(picture));
    entry->tray->setToolTip(FromGbk(TextLeft(tip, 62)));
    entry->tray->show();
}

void QtServices::RemoveTrayIcon(Window window) {
    if (Entry* entry = Find(window)) RemoveTray(*entry);
}

// Disconnecting first means no activation reaches the handlers after removal. release() hands each
// object to deferred deletion and leaves its pointer null, so a second removal does nothing.
void QtServices::RemoveTray(Entry& entry) {
    // The removal may come from inside the icon's own signal (a double click) or its menu's:
    // the icon goes at once, the objects when control is back in the event loop. The menu is
    // deleted after the icon that shows it.
    if (entry.tray) {
        entry.tray->disconnect();
        entry.tray->hide();
        entry.tray.release()->deleteLater();
    }
    if (entry.trayMenu) entry.trayMenu.release()->deleteLater();
}

// The handler is found by the item's caption in UTF-8; a caption without a handler does nothing.
void QtServices::RunMenuItem(Entry& entry, const QString& item) {
    if (const auto* handler = entry.handlers.MenuItemHandler(item.toStdString())) (*handler)();
}

// When several menus share the name, the last one wins. The menu opens 3 px right of and below the
// cursor unless x or y is given, and each one replaces its own coordinate.
void QtServices::ShowPopupMenu(Window window, std::string_view menu, std::optional<int> x,
                               std::optional<int> y) {
    ASSERT_UI_THREAD();
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget) return;
    const MenuDefinition* defined = nullptr;
    for (const MenuDefinition& candidate : entry->definition.menus) {
        if (candidate.name == menu) defined = &candidate;
    }
    if (defined == nullptr) return;

    QMenu popup(entry->widget);
    for (std::string_view item : defined->items) popup.addAction(Utf8(item));
    QPoint at = QCursor::pos() + QPoint(3, 3);
    if (x) at.setX(*x);
    if (y) at.setY(*y);
    // exec() runs a nested event loop until the menu closes, so other events, including ones that
    // change this window, may be handled meanwhile.
    const QAction* chosen = popup.exec(at);
    if (chosen == nullptr) return;
    const QString caption = chosen->text();
    if (Entry* owner = Find(window)) RunMenuItem(*owner, caption);  // after the menu has closed
}

// The high nibble of style picks the icon and the low nibble picks the buttons; for example, style
// 0x24 shows a question icon with Yes and No, and pressing No returns 6. Ok, and anything
// unlisted, returns 0.
int QtServices::ShowMessage(const GbkText& text, int style, std::optional<GbkText> title) {
    ASSERT_UI_THREAD();
    QMessageBox box(nullptr);
    box.setWindowTitle(FromGbk(title.value_or(kDefaultMessageTitle)));
    box.setText(FromGbk(text));
    box.setWindowModality(Qt::ApplicationModal);
    switch (style & 0xF0) {
        case 0x10: box.setIcon(QMessageBox::Critical); break;
        case 0x20: box.setIcon(QMessageBox::Question); break;
        case 0x30: box.setIcon(QMessageBox::Warning); break;
        case 0x40: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    using B = QMessageBox::StandardButton;
    switch (style & 0x0F) {
        case 1: box.setStandardButtons(B::Ok | B::Cancel); break;
        case 2: box.setStandardButtons(B::Abort | B::Retry | B::Ignore); break;
        case 3: box.setStandardButtons(B::Yes | B::No | B::Cancel); break;
        case 4: box.setStandardButtons(B::Yes | B::No); break;
        case 5: box.setStandardButtons(B::Retry | B::Cancel); break;
        default: box.setStandardButtons(B::Ok); break;
    }
    const int pressed = box.exec();
    switch (pressed) {
        case B::Cancel: return 1;
        case B::Abort: return 2;
        case B::Retry: return 3;
        case B::Ignore: return 4;
        case B::Yes: return 5;
        case B::No: return 6;
        default: return 0;
    }
}

// The whole block is read as a UTF-8 style sheet for the entire application, replacing any earlier
// one.
void QtServices::ApplySkin(const ByteBlock& skin) {
    ASSERT_UI_THREAD();
    qApp->setStyleSheet(QString::fromUtf8(reinterpret_cast<const char*>(skin.data()),
                                          static_cast<qsizetype>(skin.size())));
}

void QtServices::OpenUrl(const GbkText& address) {
    ASSERT_UI_THREAD();
    QDesktopServices::openUrl(QUrl(FromGbk(address)));
}

// Threads and waiting ---------------------------------------------------------------------------

bool QtServices::StartWorker(std::function<void(Services&, int)> routine, int argument) {
    return WorkerServices::Start(m_workerSide, std::move(routine), argument);
}

// Keeps events flowing while it waits, by running nested loops until more than the given time has
// passed. Each loop's timer is set to the time left plus 1 ms, so for 100 ms the first loop quits
// at about 101 ms, elapsed then exceeds 100, and the wait ends.
void QtServices::DelayWithEvents(int milliseconds) {
    ASSERT_UI_THREAD();
    if (milliseconds <= 0) return;
    QElapsedTimer clock;  // monotonic
    clock.start();
    while (clock.elapsed() <= milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(milliseconds - clock.elapsed()) + 1, &loop,
                           &QEventLoop::quit);
        if (loop.exec() != 0) return;  // the program is ending
    }
}

void QtServices::RunWhileBusy(Control pressed, const std::function<void()>& work) {
    // The pressed control's widget is null when its window isn't open.
    RunWithBusyWindow(ControlWidget(pressed), work);
}

// Files -----------------------------------------------------------------------------------------

GbkText QtServices::RunDirectory() { return m_runDirectory; }

ByteBlock QtServices::ReadFileBytes(const GbkText& path) { return ReadWholeFile(path); }

bool QtServices::WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) {
    return ReplaceWholeFile(path, blocks);
}

bool QtServices::DeleteFile(const GbkText& path) { return RemoveFile(path); }

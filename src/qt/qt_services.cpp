/*
 * Keeps the registry of defined windows and carries out the control, timer, waiting and file
 * services on top of it. Each window id maps to an Entry holding its definition, handlers, a
 * guarded pointer to its widget and its tray objects. Lookups go from id to entry to widget to
 * named control, giving null at any missing step. Workers reach the shared list registry, launcher
 * and call queue through the worker-side object built in the constructor, and Shutdown closes
 * those three. File paths are resolved against the run directory.
 */
#include "qt/qt_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include "qt/popup_accessible.h"
#include "services/file_access.h"
#include "text/text.h"
#include "widgets/busy_wait.h"
#include "widgets/qt_support.h"
#include "widgets/url_opener.h"

// The registry of windows, control settings, threads, waits and files. Window lifecycle, lists,
// the tray and dialogs have files of their own (qt_windows.cpp, qt_lists.cpp, qt_tray.cpp,
// qt_dialogs.cpp).

QtServices::QtServices(std::optional<GbkText> runDirectory)
    : m_runDirectory(runDirectory.value_or(
          QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString())),
      m_workerSide(std::make_shared<WorkerServices>(this, m_lists, m_calls.GetHandle(), m_launcher,
                                                    m_runDirectory)) {
    InstallPopupAccessibility();  // before a screen reader first asks for the application
}

QtServices::~QtServices() {
    // Workers are refused before the windows and their handlers go.
    Shutdown();
    // The windows' handlers live here: no window may outlive them.
    for (auto& [id, entry] : m_windows) {
        entry.tray.reset();  // no signal of theirs is being delivered now: delete at once
        entry.trayMenu.reset();
        // A window already deleted leaves the QPointer null, and deleting null does nothing.
        delete entry.widget.data();
    }
}

void QtServices::Define(WindowDefinition definition, WindowHandlers handlers) {
    ASSERT_UI_THREAD();
    // operator[] creates the entry for a new id. Defining an id again replaces its definition and
    // handlers but keeps any widget and tray already there.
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

DefinedWindow* QtServices::OpenWidget(Window window) const {
    // Null for an unknown id, and also once the widget has been deleted, since the QPointer clears
    // itself.
    const Entry* entry = Find(window);
    return entry == nullptr ? nullptr : entry->widget.data();
}

DefinedWindow* QtServices::WindowWidget(Window window) const {
    return OpenWidget(window);
}

QSystemTrayIcon* QtServices::TrayIcon(Window window) const {
    const Entry* entry = Find(window);
    return entry == nullptr ? nullptr : entry->tray.get();
}

QWidget* QtServices::ControlWidget(Control control) const {
    DefinedWindow* widget = OpenWidget(control.window);
    return widget == nullptr ? nullptr : widget->Control(control.name);
}

void QtServices::Shutdown() {
    // Lists are closed first, which the interface-thread list calls check before touching a model.
    // The launcher and call queue are stopped after that.
    m_lists->Close();
    m_launcher->Stop();
    m_calls.Shutdown();
}

bool QtServices::OnUiThread() const {
    return QThread::currentThread() == thread();
}

// Control settings ------------------------------------------------------------------------------

GbkText QtServices::ControlText(Control control) {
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
        // The inverse of ControlText: CR LF becomes LF. The cursor then goes to the end, which
        // scrolls the last line into view.
        plain->setPlainText(FromGbk(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        plain->moveCursor(QTextCursor::End);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(FromGbk(text));
        // repaint() draws at once rather than waiting for the event loop, so the new text shows
        // even during long work on this thread.
        label->repaint();
    }
}

void QtServices::SetTimerPeriod(Control timer, int milliseconds) {
    ASSERT_UI_THREAD();
    DefinedWindow* widget = OpenWidget(timer.window);
    QTimer* qtimer = widget == nullptr ? nullptr : widget->Timer(timer.name);
    if (qtimer == nullptr) return;
    // Negative periods count as 0, and 0 stops the timer. A stopped timer counts as period 0 too,
    // so setting 0 on it returns early, and setting 100 on a timer already running at 100 changes
    // nothing.
    const int period = milliseconds < 0 ? 0 : milliseconds;
    const int current = qtimer->isActive() ? qtimer->interval() : 0;
    if (period == current) return;  // a running timer keeps its schedule
    qtimer->stop();
    if (period > 0) qtimer->start(period);
}

void QtServices::ApplySkin(const ByteBlock& skin) {
    ASSERT_UI_THREAD();
    qApp->setStyleSheet(QString::fromUtf8(reinterpret_cast<const char*>(skin.data()),
                                          static_cast<qsizetype>(skin.size())));
}

void QtServices::OpenUrl(const GbkText& address) {
    ASSERT_UI_THREAD();
    OpenWithDesktop(FromGbk(address));
}

// Threads and waiting ---------------------------------------------------------------------------

bool QtServices::StartWorker(std::function<void(AnyThreadServices&, int)> routine, int argument) {
    return WorkerServices::Start(m_workerSide, std::move(routine), argument);
}

void QtServices::DelayWithEvents(int milliseconds) {
    ASSERT_UI_THREAD();
    if (milliseconds <= 0) return;
    QElapsedTimer clock;  // monotonic
    clock.start();
    // Runs nested event loops until more than `milliseconds` have passed. Each loop's timer is set
    // for the time left plus 1 ms, so with 50 ms asked and 20 elapsed it fires after 31. Should a
    // loop return before the time is up, another starts for the remainder.
    while (clock.elapsed() <= milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(milliseconds - clock.elapsed()) + 1, &loop,
                           &QEventLoop::quit);
        if (loop.exec() != 0) return;  // the program is ending
    }
}

bool QtServices::RunWhileBusy(Control pressed, std::function<void()> work) {
    ASSERT_UI_THREAD();
    return RunWithBusyWindow(ControlWidget(pressed), std::move(work));
}

// Files -----------------------------------------------------------------------------------------

GbkText QtServices::RunDirectory() {
    return m_runDirectory;
}

ByteBlock QtServices::ReadFileBytes(const GbkText& path) {
    // Every file service passes its path through FileSystemPath with the run directory, so one
    // path string names the same file in all five.
    return ReadWholeFile(FileSystemPath(m_runDirectory, path));
}

long long QtServices::FileSize(const GbkText& path) {
    return RegularFileSize(FileSystemPath(m_runDirectory, path));
}

bool QtServices::FileUnreadable(const GbkText& path) {
    return IsUnreadableFile(FileSystemPath(m_runDirectory, path));
}

bool QtServices::WriteFileBytes(const GbkText& path, const std::vector<ByteBlock>& blocks) {
    return ReplaceWholeFile(FileSystemPath(m_runDirectory, path), blocks);
}

bool QtServices::DeleteFile(const GbkText& path) {
    return RemoveFile(FileSystemPath(m_runDirectory, path));
}

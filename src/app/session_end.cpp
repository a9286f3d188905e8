#include "app/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The self-pipe: a signal handler may do next to nothing, so it writes the signal's number here
// and the user-interface thread reads it in its event loop. Never closed: a handler may still
// run while the process ends.
int g_pipe[2] = {-1, -1};

// Set by the first signal; a later one finds the end already under way (or no one left to
// carry it out) and ends the process itself.
volatile sig_atomic_t g_ending = 0;
volatile sig_atomic_t g_listening = 0;

void OnSignalCaught(int signal) {
    if (g_ending != 0 || g_listening == 0) SessionEnd::EndBySignal(signal);
    g_ending = 1;
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (::write(g_pipe[1], &number, 1) < 0) {
        // Cannot happen with one byte in an empty pipe; the next signal ends the process.
    }
    errno = saved;
}

}  // namespace

void SessionEnd::EndBySignal(int signal) {
    // Only async-signal-safe calls: this also runs inside the handler.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action of these signals ends the process
}

SessionEnd::SessionEnd(std::function<void()> save, std::function<void(int)> end)
    : m_save(std::move(save)), m_end(std::move(end)) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SessionEnd::OnSignal);
    struct sigaction action {};
    action.sa_handler = OnSignalCaught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    g_listening = 1;
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);

    // Global saves ask to commit data, local ones to save state; a log-off may ask either or
    // both, a checkpoint too. The lists are all there is to keep, so both save them.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { m_save(); });
    connect(qGuiApp, &QGuiApplication::saveStateRequest, this,
            [this](QSessionManager&) { m_save(); });
    // The session manager's order to end arrives as the application's quit event, which would
    // close every window as if the user had closed it; nothing else here sends it.
    qApp->installEventFilter(this);
}

SessionEnd::~SessionEnd() {
    g_listening = 0;
    m_notifier.reset();
}

bool SessionEnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched != qApp || event->type() != QEvent::Quit) return false;
    m_save();
    m_end(0);
    return true;
}

void SessionEnd::OnSignal() {
    unsigned char number = 0;
    if (::read(g_pipe[0], &number, 1) != 1) return;
    m_save();
    m_end(number);
}

#include "app/session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The self-pipe: a signal handler may do next to nothing, so it writes the signal's number here
// and the user-interface thread reads it in its event loop. Never closed: a handler may still
// run while the process ends.
int g_pipe[2] = {-1, -1};

void OnSignalCaught(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (::write(g_pipe[1], &number, 1) < 0) {
        // A full pipe already holds a signal that is being handled.
    }
    errno = saved;
}

}  // namespace

SessionEnd::SessionEnd(std::function<void()> save, std::function<void(int)> end)
    : m_save(std::move(save)), m_end(std::move(end)) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SessionEnd::OnSignal);
    struct sigaction action {};
    action.sa_handler = OnSignalCaught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) sigaction(signal, &action, nullptr);

    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { m_save(); });
}

SessionEnd::~SessionEnd() {
    m_notifier.reset();
}

void SessionEnd::OnSignal() {
    unsigned char number = 0;
    if (::read(g_pipe[0], &number, 1) != 1) return;
    m_notifier->setEnabled(false);  // one end is enough; a second signal waits for it
    m_save();
    m_end(number);
}

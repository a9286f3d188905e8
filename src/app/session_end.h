#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// The ends of a session that raise no close request; none of them shows anything, since nobody
// may be there to answer.
// - SIGTERM, SIGHUP and SIGINT (a shutdown, a closed terminal, Ctrl+C) run `save` on the
//   user-interface thread and then `end` with the signal's number. A second signal while that
//   runs (a save that hangs) ends the process at once, by that signal.
// - The session manager's requests to save (a checkpoint, or the first step of a log-off, of
//   any save type and interaction style) run `save` alone: the program goes on, and a log-off
//   may still be cancelled.
// - The session manager's order to end (the log-off itself, with or without a save before it,
//   also when the manager itself is told to end) runs `save` and then `end` with 0, without
//   closing any window.
// One object per process; its signal handlers stay installed after it is gone, and then end the
// process by the signal as if none were installed.
class SessionEnd : public QObject {
public:
    SessionEnd(std::function<void()> save, std::function<void(int)> end);
    ~SessionEnd() override;

    // Ends the process by `signal` as its default action does (the parent sees it killed by the
    // signal), without running destructors.
    [[noreturn]] static void EndBySignal(int signal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSignal();

    std::function<void()> m_save;
    std::function<void(int)> m_end;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

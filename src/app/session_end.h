#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// The ends of a session that raise no close request. SIGTERM, SIGHUP and SIGINT (a shutdown, a
// closed terminal, Ctrl+C) run `save` on the user-interface thread and then `end` with the
// signal's number; the session manager's request to commit data before a log-off runs `save`
// alone, since the log-off may still be cancelled and the session manager ends the program
// itself. One object per process; its signal handlers stay installed after it is gone, and then
// do nothing.
class SessionEnd : public QObject {
public:
    SessionEnd(std::function<void()> save, std::function<void(int)> end);
    ~SessionEnd() override;

private:
    void OnSignal();

    std::function<void()> m_save;
    std::function<void(int)> m_end;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

#pragma once

#include <functional>
#include <memory>

// Starts detached worker threads from a thread of its own, so that a refresh cycle over hundreds
// of rows does not hold up the caller (the user-interface thread) while the threads are made.
// Nothing waits for the workers; they end with their routine or with the process.
class WorkerLauncher {
public:
    WorkerLauncher();
    ~WorkerLauncher();  // workers not yet started are dropped; started ones run on
    WorkerLauncher(const WorkerLauncher&) = delete;
    WorkerLauncher& operator=(const WorkerLauncher&) = delete;

    // False only when the launcher's own thread could not be started.
    bool Launch(std::function<void(int)> routine, int argument);

private:
    struct State;  // shared with the launcher thread, which may outlive this object
    std::shared_ptr<State> m_state;
};

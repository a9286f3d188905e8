#pragma once

#include <functional>
#include <memory>

// Makes a detached thread that runs `job`; false when no thread could be made.
using ThreadCreator = std::function<bool(std::function<void()> job)>;

// The workers' threads: a small stack, and the batch scheduling class, so that their wake-ups
// never take the processor from the user-interface thread.
bool CreateWorkerThread(std::function<void()> job);

// Starts detached worker threads from a thread of its own, so that a refresh cycle over hundreds
// of rows does not hold up the caller (the user-interface thread) while the threads are made
// (tens of microseconds each). Nothing waits for the workers; they end with their job or with
// the process.
class WorkerLauncher {
public:
    explicit WorkerLauncher(ThreadCreator creator = CreateWorkerThread);
    ~WorkerLauncher();  // same as Stop(); started workers run on
    WorkerLauncher(const WorkerLauncher&) = delete;
    WorkerLauncher& operator=(const WorkerLauncher&) = delete;

    // True when the job will run on a thread of its own: a job taken is never dropped, it waits
    // until its thread can be made. False, and the job is not taken, when no thread can be made
    // now (the launcher's own, or the last worker's thread could not be made and none since),
    // or after Stop().
    bool Launch(std::function<void()> job);

    // Refuses further jobs and drops those whose thread is not made yet. Idempotent.
    void Stop();

private:
    struct State;  // shared with the launcher thread and the workers, which may outlive this
    std::shared_ptr<State> m_state;
};

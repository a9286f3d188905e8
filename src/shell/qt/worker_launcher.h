#pragma once

#include <functional>
#include <memory>

// Makes a detached thread that runs `job`; false when no thread could be made.
using ThreadCreator = std::function<bool(std::function<void()> job)>;

// The workers' threads: a small stack, and the batch scheduling class, so that their wake-ups
// never take the processor from the user-interface thread.
bool CreateWorkerThread(std::function<void()> job);

// Runs each job on a detached worker thread. A worker that has finished its job waits up to a
// minute for the next one, so that refresh cycles reuse their threads (and the threads' allocator
// arenas); a job that finds no idle worker gets a new thread, made from a thread of the
// launcher's own so that the caller (the user-interface thread) is not held up meanwhile. Jobs
// given at once run at once, each on a thread of its own. Nothing waits for the workers; they
// end when idle for a minute, after Stop(), or with the process.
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

    // Refuses further jobs, drops those that have not started and ends the idle workers.
    // Idempotent.
    void Stop();

private:
    struct State;  // shared with the launcher thread and the workers, which may outlive this
    std::shared_ptr<State> m_state;
};

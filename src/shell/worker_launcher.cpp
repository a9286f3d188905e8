#include "shell/worker_launcher.h"

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {
constexpr int kWorkerNice = 10;
}  // namespace

struct WorkerLauncher::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::function<void(int)>, int>> pending;
    bool started = false;
    bool stopping = false;

    void Run() {
        while (true) {
            std::pair<std::function<void(int)>, int> next;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !pending.empty(); });
                if (stopping) return;
                next = std::move(pending.front());
                pending.pop_front();
            }
            try {
                std::thread([work = std::move(next.first), argument = next.second] {
                    // Hundreds of workers parse pages at once at the end of a cycle: below the
                    // user-interface thread in the scheduler's eyes, they never make it stutter.
                    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
                    work(argument);
                }).detach();
            } catch (const std::system_error&) {
                // No thread to be had now: this row waits for the next cycle.
            }
        }
    }
};

WorkerLauncher::WorkerLauncher() : m_state(std::make_shared<State>()) {}

WorkerLauncher::~WorkerLauncher() {
    std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
    m_state->pending.clear();
    m_state->wake.notify_all();
}

bool WorkerLauncher::Launch(std::function<void(int)> routine, int argument) {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->started) {
        try {
            std::thread([state = m_state] { state->Run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        m_state->started = true;
    }
    m_state->pending.emplace_back(std::move(routine), argument);
    m_state->wake.notify_one();
    return true;
}

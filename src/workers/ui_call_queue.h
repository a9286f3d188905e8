#pragma once

#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// Carries calls from worker threads to the user-interface thread (the thread that created the
// queue) and waits for their results. A call from the user-interface thread runs at once.
//
// It never hangs: once Shutdown() has run, new calls get their failure value at once, and calls
// still waiting are answered with theirs. (A plain blocking queued call made after the event
// loop has ended would wait forever.) Workers hold a Handle, which stays usable after the queue
// itself has gone: its calls then fail.
class UiCallQueue : public QObject {
    struct State;

public:
    // Makes calls through the queue from any thread, for as long as the caller likes.
    class Handle {
    public:
        template <typename Result>
        Result Call(std::function<Result()> work, Result failure) const;
        [[nodiscard]] bool IsOpen() const;

    private:
        friend class UiCallQueue;
        explicit Handle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    explicit UiCallQueue(QObject* parent = nullptr);
    ~UiCallQueue() override { Shutdown(); }

    template <typename Result>
    Result Call(std::function<Result()> work, Result failure) {
        return GetHandle().Call<Result>(std::move(work), failure);
    }

    [[nodiscard]] Handle GetHandle() const { return Handle(m_state); }

    // Refuses new calls and answers the waiting ones with their failure values. Idempotent.
    void Shutdown();

    [[nodiscard]] bool IsOpen() const { return GetHandle().IsOpen(); }

    // How long one drain may run before it hands the rest to the next one; tests shorten it.
    void SetDrainSlice(std::chrono::microseconds slice);

private:
    struct Task {
        virtual ~Task() = default;
        virtual void Run() = 0;
        virtual void Fail() = 0;
    };

    template <typename Result>
    struct CallTask : Task {
        CallTask(std::function<Result()> w, Result f) : work(std::move(w)), failure(f) {}
        void Run() override { promise.set_value(work()); }
        void Fail() override { promise.set_value(failure); }
        std::function<Result()> work;
        Result failure;
        std::promise<Result> promise;
    };

    struct State {
        std::mutex mutex;
        bool open = true;
        std::deque<std::unique_ptr<Task>> tasks;
        QObject* receiver = nullptr;  // the queue; only used while open
        std::thread::id uiThread;
        std::chrono::microseconds slice{8000};

        void Post();  // under `mutex`, while open
        void Drain();
        void Shutdown();
    };

    std::shared_ptr<State> m_state;
};

template <typename Result>
Result UiCallQueue::Handle::Call(std::function<Result()> work, Result failure) const {
    if (std::this_thread::get_id() == m_state->uiThread) return IsOpen() ? work() : failure;
    auto task = std::make_unique<CallTask<Result>>(std::move(work), failure);
    std::future<Result> result = task->promise.get_future();
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->open) return failure;
        m_state->tasks.push_back(std::move(task));
        // One wake-up per batch: a drain already on its way takes this call along.
        if (m_state->tasks.size() == 1) m_state->Post();
    }
    return result.get();
}

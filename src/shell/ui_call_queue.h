#pragma once

#include <QObject>
#include <QThread>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

// Carries calls from worker threads to the user-interface thread (the thread that created the
// queue) and waits for their results. A call from the user-interface thread runs at once.
//
// It never hangs: once Shutdown() has run, new calls get their failure value at once, and calls
// still waiting are answered with theirs. (A plain blocking queued call made after the event
// loop has ended would wait forever.)
class UiCallQueue : public QObject {
public:
    explicit UiCallQueue(QObject* parent = nullptr) : QObject(parent) {}
    ~UiCallQueue() override { Shutdown(); }

    template <typename Result>
    Result Call(std::function<Result()> work, Result failure) {
        if (QThread::currentThread() == thread()) return IsOpen() ? work() : failure;
        auto task = std::make_unique<CallTask<Result>>(std::move(work), failure);
        std::future<Result> result = task->promise.get_future();
        {
            std::lock_guard lock(m_mutex);
            if (!m_open) return failure;
            m_tasks.push_back(std::move(task));
            // One wake-up per batch: a drain already on its way takes this call along.
            if (m_tasks.size() == 1) {
                QMetaObject::invokeMethod(this, &UiCallQueue::Drain, Qt::QueuedConnection);
            }
        }
        return result.get();
    }

    // Refuses new calls and answers the waiting ones with their failure values. Idempotent.
    void Shutdown();

    [[nodiscard]] bool IsOpen() const;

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

    void Drain();

    mutable std::mutex m_mutex;
    bool m_open = true;
    std::deque<std::unique_ptr<Task>> m_tasks;
};

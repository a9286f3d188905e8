#include "workers/ui_call_queue.h"

UiCallQueue::UiCallQueue(QObject* parent) : QObject(parent), m_state(std::make_shared<State>()) {
    m_state->receiver = this;
    m_state->uiThread = std::this_thread::get_id();
}

void UiCallQueue::Shutdown() {
    m_state->Shutdown();
}

void UiCallQueue::SetDrainSlice(std::chrono::microseconds slice) {
    std::lock_guard lock(m_state->mutex);
    m_state->slice = slice;
}

bool UiCallQueue::Handle::IsOpen() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->open;
}

void UiCallQueue::State::Post() {
    // The receiver lives while the queue is open: Shutdown, which closes it, runs first in the
    // queue's destructor, under this same lock.
    QMetaObject::invokeMethod(
        receiver, [state = this] { state->Drain(); }, Qt::QueuedConnection);
}

void UiCallQueue::State::Shutdown() {
    std::deque<std::unique_ptr<Task>> waiting;
    {
        std::lock_guard lock(mutex);
        open = false;
        waiting.swap(tasks);
    }
    for (auto& task : waiting) task->Fail();
}

void UiCallQueue::State::Drain() {
    // Takes only the calls waiting now, and at most a few milliseconds' worth of them: busy
    // workers queue their next calls at once, and draining without a bound would keep clicks,
    // paints and timers waiting. Whatever is left is taken by the next drain.
    std::chrono::steady_clock::time_point deadline;
    std::size_t waiting = 0;
    {
        std::lock_guard lock(mutex);
        deadline = std::chrono::steady_clock::now() + slice;
        waiting = tasks.size();
    }
    for (; waiting > 0; --waiting) {
        std::unique_ptr<Task> task;
        {
            std::lock_guard lock(mutex);
            if (tasks.empty()) return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task->Run();
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    std::lock_guard lock(mutex);
    if (open && !tasks.empty()) Post();
}

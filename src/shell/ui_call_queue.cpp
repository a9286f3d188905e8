#include "shell/ui_call_queue.h"

#include <chrono>

void UiCallQueue::Shutdown() {
    std::deque<std::unique_ptr<Task>> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        waiting.swap(m_tasks);
    }
    for (auto& task : waiting) task->Fail();
}

bool UiCallQueue::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

void UiCallQueue::Drain() {
    // Takes only the calls waiting now, and at most a few milliseconds' worth of them: busy
    // workers queue their next calls at once, and draining without a bound would keep clicks,
    // paints and timers waiting. Whatever is left is taken by the next drain.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
    std::size_t waiting = 0;
    {
        std::lock_guard lock(m_mutex);
        waiting = m_tasks.size();
    }
    for (; waiting > 0; --waiting) {
        std::unique_ptr<Task> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task->Run();
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    std::lock_guard lock(m_mutex);
    if (!m_tasks.empty()) {
        QMetaObject::invokeMethod(this, &UiCallQueue::Drain, Qt::QueuedConnection);
    }
}

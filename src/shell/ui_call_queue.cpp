#include "shell/ui_call_queue.h"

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
    // Only the calls waiting now: busy workers queue their next calls at once, and a drain that
    // took those too would never give the event loop back to clicks and timers. Calls that
    // arrive meanwhile find the queue empty and post the next drain themselves.
    std::deque<std::unique_ptr<Task>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_tasks);
    }
    for (auto& task : batch) task->Run();
}

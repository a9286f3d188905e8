/*
 * Keeps each thread's deadline scopes as a chain through m_outer, the newest at its head; Current
 * reads that head, else the process default.
 */
#include "web/request_deadline.h"

#include "web/web_access.h"

namespace {

thread_local const RequestDeadline* t_innermost = nullptr;

}  // namespace

RequestDeadline::RequestDeadline(std::chrono::milliseconds limit)
    : m_outer(t_innermost), m_limit(limit) {
    t_innermost = this;
}

RequestDeadline::~RequestDeadline() {
    t_innermost = m_outer;
}

std::chrono::milliseconds RequestDeadline::Current() {
    if (t_innermost != nullptr) return t_innermost->m_limit;
    return CurrentWebLimits().defaultDeadline;
}

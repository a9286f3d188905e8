#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "text/charset.h"
#include "text/gbk_text.h"
#include "web/web_request.h"

// Lets one list's refresh cycles run one at a time. TryBegin gives the new cycle a token for its
// worker to hold while it runs; while a token is alive, TryBegin gives nothing. A token the
// worker drops unused (no thread could be made) ends the cycle too.
class CycleGate {
public:
    [[nodiscard]] std::shared_ptr<void> TryBegin() {
        std::lock_guard lock(m_mutex);
        if (!m_running.expired()) return nullptr;
        auto token = std::make_shared<int>(0);
        m_running = token;
        return token;
    }

private:
    std::mutex m_mutex;
    std::weak_ptr<void> m_running;
};

// What a value cell's status records after a refresh (Services::SetCellStatus): nothing when
// the value was found; else why not, read on the thread that made the request, right after it.
[[nodiscard]] inline GbkText RefreshFailure(bool valueFound) {
    if (valueFound) return {};
    const std::string reason = LastRequestFailure();
    if (!reason.empty()) return reason;
    return GbkFromUtf8("网页中没有这个数值");
}

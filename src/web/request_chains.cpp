#include "web/request_chains.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "web/easy_request.h"

namespace {

// How long one wait for socket activity may last; curl's own timers cut it shorter.
constexpr int kPollMilliseconds = 1000;

class MultiHandle {
public:
    MultiHandle() : m_multi(curl_multi_init()) {}
    ~MultiHandle() {
        if (m_multi != nullptr) curl_multi_cleanup(m_multi);
    }
    MultiHandle(const MultiHandle&) = delete;
    MultiHandle& operator=(const MultiHandle&) = delete;
    [[nodiscard]] CURLM* get() const { return m_multi; }

private:
    CURLM* m_multi;
};

class ChainRunner {
public:
    ChainRunner(int chains, const NextChainUrl& nextUrl, const TakeChainBody& takeBody)
        : m_running(static_cast<std::size_t>(chains)), m_nextUrl(nextUrl), m_takeBody(takeBody) {}

    void Run() {
        for (int chain = 0; chain < static_cast<int>(m_running.size()); ++chain) StartNext(chain);
        while (m_active > 0) {
            int stillRunning = 0;
            if (curl_multi_perform(m_multi.get(), &stillRunning) != CURLM_OK) {
                FailAll();
                return;
            }
            CollectFinished();
            if (m_active > 0)
                curl_multi_poll(m_multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
        }
    }

    ~ChainRunner() {
        for (const auto& request : m_running) {
            if (request) curl_multi_remove_handle(m_multi.get(), request->handle());
        }
    }
    ChainRunner(const ChainRunner&) = delete;
    ChainRunner& operator=(const ChainRunner&) = delete;

private:
    // Starts the chain's next request; one that cannot start fails at once, as WebRequest would.
    void StartNext(int chain) {
        while (const std::optional<GbkText> url = m_nextUrl(chain)) {
            RequestSettings settings;
            settings.url = *url;
            auto request = std::make_unique<EasyRequest>(settings);
            if (*request) {
                curl_easy_setopt(request->handle(), CURLOPT_PRIVATE,
                                 reinterpret_cast<void*>(static_cast<std::intptr_t>(chain)));
                if (curl_multi_add_handle(m_multi.get(), request->handle()) == CURLM_OK) {
                    m_running[static_cast<std::size_t>(chain)] = std::move(request);
                    ++m_active;
                    return;
                }
            }
            m_takeBody(chain, {});
        }
    }

    void CollectFinished() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            const CURLcode result = message->data.result;  // the message dies with the removal
            char* tag = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &tag);
            const auto chain = static_cast<int>(reinterpret_cast<std::intptr_t>(tag));
            Finish(chain, result);
            StartNext(chain);
        }
    }

    void Finish(int chain, CURLcode result) {
        std::unique_ptr<EasyRequest> request =
            std::move(m_running[static_cast<std::size_t>(chain)]);
        curl_multi_remove_handle(m_multi.get(), request->handle());
        --m_active;
        request->Finish(result);
        ByteBlock body = request->TakeBody();
        request.reset();  // the handle and its connection state go before the caller's work
        m_takeBody(chain, std::move(body));
    }

    // The multi handle broke: every request still running fails, and so does every later one.
    void FailAll() {
        for (int chain = 0; chain < static_cast<int>(m_running.size()); ++chain) {
            if (!m_running[static_cast<std::size_t>(chain)]) continue;
            Finish(chain, CURLE_FAILED_INIT);
            while (m_nextUrl(chain)) m_takeBody(chain, {});
        }
    }

    MultiHandle m_multi;  // declared first: outlives the requests below
    std::vector<std::unique_ptr<EasyRequest>> m_running;  // by chain; empty while none runs
    int m_active = 0;
    const NextChainUrl& m_nextUrl;
    const TakeChainBody& m_takeBody;
};

}  // namespace

void RunRequestChains(int chains, const NextChainUrl& nextUrl, const TakeChainBody& takeBody) {
    if (chains <= 0) return;
    ChainRunner runner(chains, nextUrl, takeBody);
    runner.Run();
}

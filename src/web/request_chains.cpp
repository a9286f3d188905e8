#include "web/request_chains.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"
#include "web/easy_request.h"
#include "web/failure_reason.h"
#include "web/request_deadline.h"
#include "web/url_parts.h"
#include "web/web_access.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for socket activity may last; curl's own timers cut it shorter.
constexpr int kPollMilliseconds = 1000;

// Why a request failed without going out.
using FailureReason = GbkText (*)();
constexpr FailureReason kBroken = TransferEngineFailedReason;
constexpr FailureReason kTimeUp = TimeUpReason;
constexpr FailureReason kNotSetUp = RequestNotSetUpReason;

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

// Where a request connects to: its host and port.
std::string HostKey(std::string_view url) {
    return Concat(UrlHost(url), ":", NumberToText(UrlPort(url)));
}

// One host's turns. Its first request goes alone (the scout) and the others wait until it has
// connected (the address is then in the multi handle's cache) or has ended: left to itself curl
// starts a lookup thread for every request whose host is not cached yet, a thousand at once in
// a big cycle. After that at most the connection limit run at once, and the rest wait in line.
struct HostState {
    bool scouted = false;    // the first request went out
    bool ready = false;      // it has connected or ended: the others may go
    bool connected = false;  // set by curl, when the first request has its connection
    int running = 0;
    std::deque<int> waiting;  // chains whose next request waits for a turn, first come first
};

#if LIBCURL_VERSION_NUM >= 0x075000  // older curl: the others wait until the first has ended
int OnFirstConnection(void* host, char*, char*, int, int) {
    static_cast<HostState*>(host)->connected = true;
    return CURL_PREREQFUNC_OK;
}
#endif

Clock::time_point EndAfter(std::chrono::milliseconds within) {
    if (within >= std::chrono::hours(24 * 365)) return Clock::time_point::max();
    return Clock::now() + within;
}

class ChainRunner {
public:
    ChainRunner(int chains, const NextChainUrl& nextUrl, const TakeChainBody& takeBody,
                std::chrono::milliseconds within)
        : m_chains(static_cast<std::size_t>(chains)),
          m_end(EndAfter(within)),
          m_hostLimit(std::max(1, CurrentWebLimits().maxHostConnections)),
          m_nextUrl(nextUrl),
          m_takeBody(takeBody) {}

    void Run() {
        AdmitChains();
        while (m_active > 0) {
            int stillRunning = 0;
            if (curl_multi_perform(m_multi.get(), &stillRunning) != CURLM_OK) {
                FailAll();
            } else {
                CollectFinished();
                ReleaseConnectedHosts();
            }
            AdmitChains();
            if (m_active > 0)
                curl_multi_poll(m_multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
        }
    }

    ~ChainRunner() {
        for (const Chain& chain : m_chains) {
            if (chain.request) curl_multi_remove_handle(m_multi.get(), chain.request->handle());
        }
    }
    ChainRunner(const ChainRunner&) = delete;
    ChainRunner& operator=(const ChainRunner&) = delete;

private:
    struct Chain {
        std::unique_ptr<EasyRequest> request;  // while one runs
        HostState* host = nullptr;             // the host it runs or waits for
        bool scout = false;                    // its running request is its host's first
        bool cutByRun = false;                 // its running request ends with the run
        GbkText waitingUrl;                    // while it waits for a turn
    };

    Chain& At(int chain) { return m_chains[static_cast<std::size_t>(chain)]; }

    // Starts every chain: its first request goes out or waits in its host's line, where it
    // holds no more than its URL.
    void AdmitChains() {
        while (m_nextChain < static_cast<int>(m_chains.size())) {
            StartNext(m_nextChain++);
        }
    }

    // Asks the chain for its next URL and starts it, or puts it in its host's line; a request
    // that cannot go out fails at once and the chain is asked again. A chain with no further
    // URL is done.
    void StartNext(int chain) {
        while (std::optional<GbkText> url = m_nextUrl(chain)) {
            if (m_broken) {
                FailAtOnce(chain, kBroken);
                continue;
            }
            if (TimeIsUp()) {
                FailAtOnce(chain, kTimeUp);
                continue;
            }
            HostState& host = m_hosts[HostKey(*url)];
            const bool scout = !host.scouted;
            if (scout || (host.ready && host.running < m_hostLimit)) {
                host.scouted = true;
                if (Launch(chain, *url, host, scout)) return;
                if (scout) host.ready = true;  // nothing to wait for
                FailAtOnce(chain, kNotSetUp);
                continue;
            }
            At(chain).waitingUrl = std::move(*url);
            At(chain).host = &host;
            host.waiting.push_back(chain);
            return;
        }
    }

    // A request cut short at the run's end may end a moment before the clock reads it.
    bool TimeIsUp() {
        if (!m_timeUp && Clock::now() >= m_end) m_timeUp = true;
        return m_timeUp;
    }

    void FailAtOnce(int chain, FailureReason reason) {
        SetLastRequestFailure(reason());
        m_takeBody(chain, {});
    }

    // Starts one request, its deadline cut to what is left of the run.
    bool Launch(int chain, const GbkText& url, HostState& host, bool scout) {
        if (m_broken) return false;
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(m_end - Clock::now());
        const bool cutByRun = left < RequestDeadline::Current();
        RequestDeadline clip(std::max(std::min(left, RequestDeadline::Current()), milliseconds(1)));
        RequestSettings settings;
        settings.url = url;
        auto request = std::make_unique<EasyRequest>(settings);
        if (!*request) return false;
        CURL* handle = request->handle();
        curl_easy_setopt(handle, CURLOPT_PRIVATE,
                         reinterpret_cast<void*>(static_cast<std::intptr_t>(chain)));
#if LIBCURL_VERSION_NUM >= 0x075000
        if (scout) {
            curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, OnFirstConnection);
            curl_easy_setopt(handle, CURLOPT_PREREQDATA, &host);
        }
#endif
        if (curl_multi_add_handle(m_multi.get(), handle) != CURLM_OK) return false;
        Chain& state = At(chain);
        state.request = std::move(request);
        state.host = &host;
        state.scout = scout;
        state.cutByRun = cutByRun;
        ++host.running;
        ++m_active;
        return true;
    }

    void CollectFinished() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            const CURLcode result = message->data.result;  // the message dies with the removal
            char* tag = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &tag);
            Finish(static_cast<int>(reinterpret_cast<std::intptr_t>(tag)), result);
        }
    }

    // Hosts whose first request has connected: the requests waiting for them start now
    // (outside curl's callbacks, where adding handles is not allowed).
    void ReleaseConnectedHosts() {
        for (auto& [key, host] : m_hosts) {
            if (host.ready || !host.connected) continue;
            host.ready = true;
            TakeTurns(host);
        }
    }

    // Starts the host's waiting requests while it has free turns.
    void TakeTurns(HostState& host) {
        while (host.ready && host.running < m_hostLimit && !host.waiting.empty()) {
            const int chain = host.waiting.front();
            host.waiting.pop_front();
            const GbkText url = std::exchange(At(chain).waitingUrl, {});
            if (TimeIsUp()) {
                FailAtOnce(chain, kTimeUp);
            } else if (Launch(chain, url, host, false)) {
                continue;
            } else {
                FailAtOnce(chain, m_broken ? kBroken : kNotSetUp);
            }
            StartNext(chain);
        }
    }

    // Ends the chain's running request, hands its body over, gives its host's turn to the next
    // in line and moves the chain on.
    void Finish(int chain, CURLcode result) {
        Chain& state = At(chain);
        std::unique_ptr<EasyRequest> request = std::move(state.request);
        HostState& host = *std::exchange(state.host, nullptr);
        curl_multi_remove_handle(m_multi.get(), request->handle());
        --m_active;
        --host.running;
        // A host's first request that ended without connecting (no such host, refused, timed
        // out): the others for that host try for themselves.
        if (std::exchange(state.scout, false)) host.ready = true;
        if (std::exchange(state.cutByRun, false) && result == CURLE_OPERATION_TIMEDOUT) {
            m_timeUp = true;
        }
        request->Finish(result);
        ByteBlock body = request->TakeBody();
        request.reset();  // the handle and its connection state go before the caller's work
        m_takeBody(chain, std::move(body));
        TakeTurns(host);
        StartNext(chain);
    }

    // The multi handle broke: every request still running or waiting fails, and so does every
    // later one.
    void FailAll() {
        m_broken = true;
        for (int chain = 0; chain < static_cast<int>(m_chains.size()); ++chain) {
            if (At(chain).request) Finish(chain, CURLE_FAILED_INIT);
        }
    }

    MultiHandle m_multi;  // declared first: outlives the requests below
    std::vector<Chain> m_chains;
    std::map<std::string, HostState> m_hosts;  // node-based: curl holds pointers to entries
    const Clock::time_point m_end;
    const int m_hostLimit;
    int m_active = 0;       // requests running
    int m_nextChain = 0;    // the first chain not started yet
    bool m_broken = false;  // the multi handle failed: every request fails at once
    bool m_timeUp = false;  // the run's time is over: no further request goes out
    const NextChainUrl& m_nextUrl;
    const TakeChainBody& m_takeBody;
};

}  // namespace

void RunRequestChains(int chains, const NextChainUrl& nextUrl, const TakeChainBody& takeBody,
                      std::chrono::milliseconds within) {
    if (chains <= 0) return;
    ChainRunner runner(chains, nextUrl, takeBody, within);
    runner.Run();
}

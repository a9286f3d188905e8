#include "web/request_chains.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"
#include "web/curl_library.h"
#include "web/easy_request.h"
#include "web/failure_reason.h"
#include "web/request_deadline.h"
#include "web/url_parts.h"
#include "web/web_access.h"
#include "web/web_request.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for socket activity may last; curl's own timers cut it shorter.
constexpr int kPollMilliseconds = 1000;

// Why a request failed without going out.
using FailureReason = GbkText (*)();
constexpr FailureReason kBroken = TransferEngineFailedReason;
constexpr FailureReason kTimeUp = TimeUpReason;
constexpr FailureReason kNotSetUp = NotSetUpReason;

// A request made with WebRequestInTurn that a run carries out for the thread that waits for it.
struct Guest {
    std::string url;
    Clock::time_point end;  // its deadline, counted from when it asked
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    ByteBlock body;
    std::string failure;

    void Answer(ByteBlock answer, std::string reason) {
        std::lock_guard lock(mutex);
        body = std::move(answer);
        failure = std::move(reason);
        done = true;
        answered.notify_all();
    }
};

class ChainRunner;

// The runs going on now, the hosts each talks to and the guests handed to it, and the requests
// made with WebRequestInTurn on their own thread, by host: what a host sees from the whole
// process is then within its limit.
struct Registry {
    struct Run {
        CURLM* multi = nullptr;
        std::set<std::string> hosts;
        std::vector<std::shared_ptr<Guest>> inbox;
    };
    std::mutex mutex;
    std::map<ChainRunner*, Run> runs;
    std::map<std::string, int> alone;  // requests in turn that went out on their own thread

    // Wakes the runs that talk to `host` from their wait for socket activity.
    void WakeRunsOf(const std::string& host) {
        for (auto& [runner, run] : runs) {
            if (run.hosts.count(host) != 0) Curl().multi_wakeup(run.multi);
        }
    }
};

Registry& TheRegistry() {
    static auto* const registry = new Registry;  // never destroyed: runs may end at exit
    return *registry;
}

class MultiHandle {
public:
    MultiHandle() : m_multi((InitCurl(), Curl().multi_init())) {}
    ~MultiHandle() {
        if (m_multi != nullptr) Curl().multi_cleanup(m_multi);
    }
    MultiHandle(const MultiHandle&) = delete;
    MultiHandle& operator=(const MultiHandle&) = delete;
    [[nodiscard]] CURLM* get() const { return m_multi; }

private:
    CURLM* m_multi;
};

// Where a request connects to: its host and port.
std::string HostKey(const UrlParts& parts) {
    return Concat(parts.host, ":", NumberToText(parts.port));
}

// Where the URL's path starts in it, or npos when it lacks one (its path is then "/"): a waiting
// request keeps no more than its URL, since in a big cycle nearly all wait.
std::size_t PathAt(const GbkText& url, const UrlParts& parts) {
    return url.ends_with(parts.path) ? url.size() - parts.path.size() : std::string::npos;
}

// One host's turns. Its first request goes alone (the scout) and the others wait until it has
// connected (the address is then in the multi handle's cache) or has ended: left to itself curl
// starts a lookup thread for every request whose host is not cached yet, a thousand at once in
// a big cycle. After that at most the connection limit run at once, and the rest wait in line.
struct HostState {
    std::string key;
    GbkText name;  // the host its requests connect to, at this port
    int port = 0;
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
          m_chainCount(chains),
          m_end(EndAfter(within)),
          m_hostLimit(std::max(1, CurrentWebLimits().maxHostConnections)),
          m_nextUrl(nextUrl),
          m_takeBody(takeBody) {}

    void Run() {
        {
            Registry& registry = TheRegistry();
            std::lock_guard lock(registry.mutex);
            registry.runs[this].multi = m_multi.get();
        }
        for (;;) {
            TakeGuests();
            AdmitChains();
            if (m_active == 0 && !AnyWaiting()) {
                if (LeaveWhenNoGuestWaits()) return;
                continue;
            }
            int stillRunning = 0;
            if (Curl().multi_perform(m_multi.get(), &stillRunning) != CURLM_OK) {
                FailAll();
            } else {
                CollectFinished();
                ReleaseConnectedHosts();
            }
            // A request in turn that went out on its own may have ended: its turn is free.
            for (auto& [key, host] : m_hosts) TakeTurns(host);
            if (m_active > 0 || AnyWaiting()) {
                Curl().multi_poll(m_multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
            }
        }
    }

    ~ChainRunner() {
        {
            Registry& registry = TheRegistry();
            std::lock_guard lock(registry.mutex);
            registry.runs.erase(this);
        }
        for (const Chain& chain : m_chains) {
            if (chain.request) Curl().multi_remove_handle(m_multi.get(), chain.request->handle());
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
        std::size_t waitingPathAt = 0;         // where that URL's path starts in it
        std::shared_ptr<Guest> guest;          // a guest's request, not one of the chains
    };

    Chain& At(int chain) { return m_chains[static_cast<std::size_t>(chain)]; }

    // Takes the guests handed over since the last look: each goes first in its host's line.
    void TakeGuests() {
        std::vector<std::shared_ptr<Guest>> guests;
        {
            Registry& registry = TheRegistry();
            std::lock_guard lock(registry.mutex);
            guests.swap(registry.runs[this].inbox);
        }
        for (std::shared_ptr<Guest>& guest : guests) {
            const int chain = static_cast<int>(m_chains.size());
            m_chains.emplace_back();
            const UrlParts parts = SplitUrl(guest->url);
            HostState& host = Host(parts);
            At(chain).waitingUrl = guest->url;
            At(chain).waitingPathAt = PathAt(guest->url, parts);
            At(chain).host = &host;
            At(chain).guest = std::move(guest);
            host.waiting.push_front(chain);
            TakeTurns(host);
        }
    }

    [[nodiscard]] bool AnyWaiting() const {
        return std::any_of(m_hosts.begin(), m_hosts.end(),
                           [](const auto& entry) { return !entry.second.waiting.empty(); });
    }

    // With nothing running: leaves the registry unless a guest came meanwhile.
    bool LeaveWhenNoGuestWaits() {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        Registry::Run& run = registry.runs[this];
        if (!run.inbox.empty()) return false;
        registry.runs.erase(this);
        return true;
    }

    // The host's state, made when the run first talks to it; guests for it may come from then on.
    HostState& Host(const UrlParts& parts) {
        std::string key = HostKey(parts);
        const auto found = m_hosts.find(key);
        if (found != m_hosts.end()) return found->second;
        {
            Registry& registry = TheRegistry();
            std::lock_guard lock(registry.mutex);
            registry.runs[this].hosts.insert(key);
        }
        HostState& host = m_hosts[key];
        host.key = std::move(key);
        host.name = parts.host;
        host.port = parts.port;
        return host;
    }

    // How many of the host's requests this run may have running: the limit, less the requests
    // in turn that went out on their own thread.
    int TurnsFor(const HostState& host) {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto alone = registry.alone.find(host.key);
        return m_hostLimit - (alone == registry.alone.end() ? 0 : alone->second);
    }

    // Starts every chain: its first request goes out or waits in its host's line, where it
    // holds no more than its URL.
    void AdmitChains() {
        while (m_nextChain < m_chainCount) {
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
            const UrlParts parts = SplitUrl(*url);  // once: the request and its host's turn use it
            HostState& host = Host(parts);
            const bool scout = !host.scouted;
            if ((scout || host.ready) && host.waiting.empty() && host.running < TurnsFor(host)) {
                host.scouted = true;
                if (Launch(chain, *url, parts, host, scout)) return;
                if (scout) host.ready = true;  // nothing to wait for
                FailAtOnce(chain, kNotSetUp);
                continue;
            }
            At(chain).waitingPathAt = PathAt(*url, parts);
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
        if (const std::shared_ptr<Guest> guest = std::exchange(At(chain).guest, nullptr)) {
            guest->Answer({}, reason());
            return;
        }
        SetLastRequestFailure(reason());
        m_takeBody(chain, {});
    }

    // Starts one request, its deadline cut to what is left of the run; a guest's to what is left
    // of its own.
    bool Launch(int chain, const GbkText& url, const UrlParts& parts, HostState& host, bool scout) {
        if (m_broken) return false;
        using std::chrono::milliseconds;
        const std::shared_ptr<Guest>& guest = At(chain).guest;
        const auto left =
            std::chrono::duration_cast<milliseconds>((guest ? guest->end : m_end) - Clock::now());
        const bool cutByRun = !guest && left < RequestDeadline::Current();
        const milliseconds deadline = guest ? left : std::min(left, RequestDeadline::Current());
        RequestDeadline clip(std::max(deadline, milliseconds(1)));
        RequestSettings settings;
        settings.url = url;
        settings.parts = &parts;
        CurlHandle reused(nullptr);
        if (!m_spareHandles.empty()) {
            reused = std::move(m_spareHandles.back());
            m_spareHandles.pop_back();
        }
        auto request = std::make_unique<EasyRequest>(settings, std::move(reused));
        if (!*request) return false;
        CURL* handle = request->handle();
        SetCurlOption<CURLOPT_PRIVATE>(handle,
                                       reinterpret_cast<void*>(static_cast<std::intptr_t>(chain)));
#if LIBCURL_VERSION_NUM >= 0x075000
        if (scout) {
            SetCurlOption<CURLOPT_PREREQFUNCTION>(handle, OnFirstConnection);
            SetCurlOption<CURLOPT_PREREQDATA>(handle, &host);
        }
#endif
        if (Curl().multi_add_handle(m_multi.get(), handle) != CURLM_OK) return false;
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
        while (CURLMsg* message = Curl().multi_info_read(m_multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            const CURLcode result = message->data.result;  // the message dies with the removal
            char* tag = nullptr;
            GetCurlInfo<CURLINFO_PRIVATE>(message->easy_handle, &tag);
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

    // Starts the host's waiting requests while it has free turns. A guest that finds the host
    // not yet talked to goes first, alone, as the host's first request.
    void TakeTurns(HostState& host) {
        while ((host.ready || !host.scouted) && !host.waiting.empty() &&
               host.running < TurnsFor(host)) {
            const int chain = host.waiting.front();
            host.waiting.pop_front();
            const GbkText url = std::exchange(At(chain).waitingUrl, {});
            UrlParts parts;
            parts.host = host.name;
            parts.port = host.port;
            const std::size_t pathAt = At(chain).waitingPathAt;
            parts.path = pathAt == std::string::npos ? GbkText("/") : url.substr(pathAt);
            const bool guest = At(chain).guest != nullptr;
            const bool scout = !host.scouted;
            host.scouted = true;
            if (!guest && TimeIsUp()) {
                FailAtOnce(chain, kTimeUp);
            } else if (Launch(chain, url, parts, host, scout)) {
                continue;
            } else {
                if (scout) host.ready = true;
                FailAtOnce(chain, m_broken ? kBroken : kNotSetUp);
            }
            if (!guest) StartNext(chain);
        }
    }

    // Ends the chain's running request, hands its body over, gives its host's turn to the next
    // in line and moves the chain on.
    void Finish(int chain, CURLcode result) {
        Chain& state = At(chain);
        std::unique_ptr<EasyRequest> request = std::move(state.request);
        HostState& host = *std::exchange(state.host, nullptr);
        Curl().multi_remove_handle(m_multi.get(), request->handle());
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
        // The handle waits for the chains' next request; there are never more spare than ran
        // at once.
        m_spareHandles.push_back(request->TakeHandle());
        request.reset();  // the request's own state goes before the caller's work
        if (const std::shared_ptr<Guest> guest = std::exchange(state.guest, nullptr)) {
            guest->Answer(std::move(body), LastRequestFailure());
            TakeTurns(host);
            return;
        }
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

    MultiHandle m_multi;                     // declared first: outlives the requests below
    std::deque<Chain> m_chains;              // the chains, then the guests taken in
    std::vector<CurlHandle> m_spareHandles;  // finished requests' handles, cleared for the next
    const int m_chainCount;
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

ByteBlock WebRequestInTurn(std::string_view url) {
    const std::string host = HostKey(SplitUrl(url));
    Registry& registry = TheRegistry();
    std::shared_ptr<Guest> guest;
    {
        std::lock_guard lock(registry.mutex);
        for (auto& [runner, run] : registry.runs) {
            if (run.hosts.count(host) == 0) continue;
            guest = std::make_shared<Guest>();
            guest->url = std::string(url);
            guest->end = Clock::now() + RequestDeadline::Current();
            run.inbox.push_back(guest);
            Curl().multi_wakeup(run.multi);
            break;
        }
        if (!guest) ++registry.alone[host];
    }
    if (!guest) {  // no run talks to the host: a run that starts meanwhile leaves it its turn
        ByteBlock body = WebRequest(url);
        std::lock_guard lock(registry.mutex);
        if (--registry.alone[host] == 0) registry.alone.erase(host);
        registry.WakeRunsOf(host);
        return body;
    }
    std::unique_lock lock(guest->mutex);
    guest->answered.wait(lock, [&] { return guest->done; });
    SetLastRequestFailure(guest->failure);
    return std::move(guest->body);
}

#include "web/request_chains.h"

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"
#include "web/easy_request.h"
#include "web/url_parts.h"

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

// Where a request connects to: its host and port.
std::string HostKey(std::string_view url) {
    return Concat(UrlHost(url), ":", NumberToText(UrlPort(url)));
}

// A host's name is looked up once per run. The first request to a host goes alone; the others
// for that host wait until it has connected (the address is then in the multi handle's cache)
// or has failed. Left to itself curl starts a lookup thread for every request whose host is not
// cached yet, so a cycle over a thousand rows would start a thousand threads at once, enough to
// hold up the window.
struct HostState {
    bool ready = false;
    bool connected = false;  // set by curl, when the first request has its connection
    std::vector<std::pair<int, GbkText>> waiting;  // chain and URL
};

#if LIBCURL_VERSION_NUM >= 0x075000  // older curl: the others wait until the first has ended
int OnFirstConnection(void* host, char*, char*, int, int) {
    static_cast<HostState*>(host)->connected = true;
    return CURL_PREREQFUNC_OK;
}
#endif

class ChainRunner {
public:
    ChainRunner(int chains, const NextChainUrl& nextUrl, const TakeChainBody& takeBody)
        : m_running(static_cast<std::size_t>(chains)),
          m_firstOfHost(static_cast<std::size_t>(chains), nullptr),
          m_nextUrl(nextUrl),
          m_takeBody(takeBody) {}

    void Run() {
        for (int chain = 0; chain < static_cast<int>(m_running.size()); ++chain) StartNext(chain);
        while (m_active > 0) {
            int stillRunning = 0;
            if (curl_multi_perform(m_multi.get(), &stillRunning) != CURLM_OK) {
                FailAll();
                return;
            }
            CollectFinished();
            ReleaseConnectedHosts();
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
    // Asks the chain for its next URL and starts it, or parks it while its host is looked up.
    void StartNext(int chain) {
        while (std::optional<GbkText> url = m_nextUrl(chain)) {
            const auto [entry, isNew] = m_hosts.try_emplace(HostKey(*url));
            HostState& host = entry->second;
            if (!host.ready && !isNew) {
                host.waiting.emplace_back(chain, std::move(*url));
                return;
            }
            if (Start(chain, *url, isNew ? &host : nullptr)) return;
            if (isNew) host.ready = true;  // nothing to wait for
            m_takeBody(chain, {});  // a request that cannot start fails at once, as WebRequest's
        }
    }

    // Starts one request; `firstOfHost` is told when it has connected.
    bool Start(int chain, const GbkText& url, HostState* firstOfHost) {
        if (m_broken) return false;
        RequestSettings settings;
        settings.url = url;
        auto request = std::make_unique<EasyRequest>(settings);
        if (!*request) return false;
        CURL* handle = request->handle();
        curl_easy_setopt(handle, CURLOPT_PRIVATE,
                         reinterpret_cast<void*>(static_cast<std::intptr_t>(chain)));
#if LIBCURL_VERSION_NUM >= 0x075000
        if (firstOfHost != nullptr) {
            curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, OnFirstConnection);
            curl_easy_setopt(handle, CURLOPT_PREREQDATA, firstOfHost);
        }
#endif
        if (curl_multi_add_handle(m_multi.get(), handle) != CURLM_OK) return false;
        const auto index = static_cast<std::size_t>(chain);
        m_running[index] = std::move(request);
        m_firstOfHost[index] = firstOfHost;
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
            const auto chain = static_cast<int>(reinterpret_cast<std::intptr_t>(tag));
            Finish(chain, result);
            StartNext(chain);
        }
    }

    // Hosts whose first request has connected, or has ended without connecting: the requests
    // waiting for them start now (outside curl's callbacks, where adding handles is not allowed).
    void ReleaseConnectedHosts() {
        for (auto& [key, host] : m_hosts) {
            if (host.ready || !host.connected) continue;
            ReleaseHost(host);
        }
    }

    void ReleaseHost(HostState& host) {
        host.ready = true;
        std::vector<std::pair<int, GbkText>> waiting = std::move(host.waiting);
        for (auto& [chain, url] : waiting) {
            if (Start(chain, url, nullptr)) continue;
            m_takeBody(chain, {});
            StartNext(chain);
        }
    }

    void Finish(int chain, CURLcode result) {
        const auto index = static_cast<std::size_t>(chain);
        std::unique_ptr<EasyRequest> request = std::move(m_running[index]);
        curl_multi_remove_handle(m_multi.get(), request->handle());
        --m_active;
        request->Finish(result);
        ByteBlock body = request->TakeBody();
        request.reset();  // the handle and its connection state go before the caller's work
        // A host's first request that ended without connecting (no such host, refused, timed
        // out): the others for that host try for themselves.
        if (HostState* host = std::exchange(m_firstOfHost[index], nullptr)) {
            if (!host->ready) ReleaseHost(*host);
        }
        m_takeBody(chain, std::move(body));
    }

    // The multi handle broke: every request still running or waiting fails, and so does every
    // later one.
    void FailAll() {
        m_broken = true;
        for (auto& [key, host] : m_hosts) {
            if (!host.ready) ReleaseHost(host);
        }
        for (int chain = 0; chain < static_cast<int>(m_running.size()); ++chain) {
            if (!m_running[static_cast<std::size_t>(chain)]) continue;
            Finish(chain, CURLE_FAILED_INIT);
            StartNext(chain);
        }
    }

    MultiHandle m_multi;  // declared first: outlives the requests below
    std::vector<std::unique_ptr<EasyRequest>> m_running;  // by chain; empty while none runs
    std::vector<HostState*> m_firstOfHost;     // by chain: the host its running request scouts
    std::map<std::string, HostState> m_hosts;  // node-based: curl holds pointers to entries
    int m_active = 0;
    bool m_broken = false;  // the multi handle failed: every request fails at once
    const NextChainUrl& m_nextUrl;
    const TakeChainBody& m_takeBody;
};

}  // namespace

void RunRequestChains(int chains, const NextChainUrl& nextUrl, const TakeChainBody& takeBody) {
    if (chains <= 0) return;
    ChainRunner runner(chains, nextUrl, takeBody);
    runner.Run();
}

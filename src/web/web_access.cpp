#include "web/web_access.h"

#include <sys/resource.h>

#include <csignal>
#include <mutex>

#include "web/curl_library.h"

namespace {

std::mutex g_limitsMutex;
WebLimits g_limits;

// curl asks for a lock per kind of shared data; only cookies are shared here.
std::mutex g_cookieMutex;

void LockShare(CURL*, curl_lock_data, curl_lock_access, void*) {
    g_cookieMutex.lock();
}
void UnlockShare(CURL*, curl_lock_data, void*) {
    g_cookieMutex.unlock();
}

}  // namespace

void InitWebAccess() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);  // a peer closing mid-write must not end the program
        RaiseOpenFileLimit();
    });
}

void InitCurl() {
    static std::once_flag once;
    // A failure shows in the first handle, which cannot be made then.
    std::call_once(once, [] { (void)Curl().global_init(CURL_GLOBAL_DEFAULT); });
}

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);  // without it requests past the limit just fail
}

int WebLimits::DefaultMaxHostConnections() {
    return QINGHE_MAX_HOST_CONNECTIONS;
}

WebLimits CurrentWebLimits() {
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

void SetWebLimits(const WebLimits& limits) {
    std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}

CURLSH* SharedCookieStore() {
    static CURLSH* share = [] {
        InitCurl();
        const CurlLibrary& curl = Curl();
        CURLSH* created = curl.share_init();
        if (created == nullptr) return created;  // requests then keep their cookies each
        curl.share_setopt(created, CURLSHOPT_LOCKFUNC, LockShare);
        curl.share_setopt(created, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        // curl reads the kind of data as an int
        curl.share_setopt(created, CURLSHOPT_SHARE, static_cast<int>(CURL_LOCK_DATA_COOKIE));
        return created;
    }();
    return share;
}

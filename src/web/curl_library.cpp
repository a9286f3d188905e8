#include "web/curl_library.h"

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#define QINGHE_LOADS_CURL 1
#endif

#include <atomic>
#include <cstdio>

// libcurl brings GnuTLS along (its RTMP and LDAP libraries are built on it), and GnuTLS sets
// itself up as it is loaded: nearly a megabyte of memory for a library this program never
// uses, as it speaks HTTP, and HTTPS through libcurl's own TLS library. Defining this function
// is GnuTLS's documented way to skip that (its GNUTLS_SKIP_GLOBAL_INIT); a library that does use
// GnuTLS still sets it up with its own explicit call. The build exports the function, so that
// GnuTLS finds it here when libcurl is loaded.
extern "C" int _gnutls_global_init_skip() {
    return 1;
}

namespace {

std::string& LibraryName() {
    static std::string name = QINGHE_CURL_LIBRARY;
    return name;
}

std::atomic<bool> g_failed{false};

#ifdef QINGHE_LOADS_CURL

// Stand-ins for a library that could not be loaded: each fails the way libcurl does when it
// cannot do its work, so the callers' own failure paths take over.
CURLcode MissingGlobalInit(long) {
    return CURLE_FAILED_INIT;
}
CURL* MissingEasyInit() {
    return nullptr;
}
void MissingEasyCleanup(CURL*) {}
void MissingEasyReset(CURL*) {}
CURLcode MissingEasySetopt(CURL*, CURLoption, ...) {
    return CURLE_FAILED_INIT;
}
CURLcode MissingEasyGetinfo(CURL*, CURLINFO, ...) {
    return CURLE_FAILED_INIT;
}
CURLcode MissingEasyPerform(CURL*) {
    return CURLE_FAILED_INIT;
}
const char* MissingEasyStrerror(CURLcode) {
    return "libcurl could not be loaded";
}
CURLM* MissingMultiInit() {
    return nullptr;
}
CURLMcode MissingMultiCleanup(CURLM*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode MissingMultiHandle(CURLM*, CURL*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode MissingMultiPerform(CURLM*, int* running) {
    if (running != nullptr) *running = 0;
    return CURLM_BAD_HANDLE;
}
CURLMcode MissingMultiPoll(CURLM*, curl_waitfd[], unsigned int, int, int*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode MissingMultiWakeup(CURLM*) {
    return CURLM_BAD_HANDLE;
}
CURLMsg* MissingMultiInfoRead(CURLM*, int* queued) {
    if (queued != nullptr) *queued = 0;
    return nullptr;
}
CURLMcode MissingMultiSetopt(CURLM*, CURLMoption, ...) {
    return CURLM_BAD_HANDLE;
}
CURLSH* MissingShareInit() {
    return nullptr;
}
CURLSHcode MissingShareSetopt(CURLSH*, CURLSHoption, ...) {
    return CURLSHE_INVALID;
}
curl_slist* MissingSlistAppend(curl_slist*, const char*) {
    return nullptr;
}
void MissingSlistFreeAll(curl_slist*) {}

constexpr CurlLibrary kMissing = {
    .global_init = MissingGlobalInit,
    .easy_init = MissingEasyInit,
    .easy_cleanup = MissingEasyCleanup,
    .easy_reset = MissingEasyReset,
    .easy_setopt = MissingEasySetopt,
    .easy_getinfo = MissingEasyGetinfo,
    .easy_perform = MissingEasyPerform,
    .easy_strerror = MissingEasyStrerror,
    .multi_init = MissingMultiInit,
    .multi_cleanup = MissingMultiCleanup,
    .multi_add_handle = MissingMultiHandle,
    .multi_remove_handle = MissingMultiHandle,
    .multi_perform = MissingMultiPerform,
    .multi_poll = MissingMultiPoll,
    .multi_wakeup = MissingMultiWakeup,
    .multi_info_read = MissingMultiInfoRead,
    .multi_setopt = MissingMultiSetopt,
    .share_init = MissingShareInit,
    .share_setopt = MissingShareSetopt,
    .slist_append = MissingSlistAppend,
    .slist_free_all = MissingSlistFreeAll,
};

CurlLibrary Failed(const std::string& name, const char* why) {
    std::fprintf(stderr, "qinghe: cannot load %s: %s\n", name.c_str(),
                 why != nullptr ? why : "unknown error");
    g_failed = true;
    return kMissing;
}

// Opens the library and looks up every function; local binding keeps its symbols out of the
// way of anything else loaded later. The library stays loaded until the process ends.
CurlLibrary Load() {
    const std::string& name = LibraryName();
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return Failed(name, dlerror());
    CurlLibrary table{};
    bool complete = true;
    const auto find = [&](auto& entry, const char* symbol) {
        if (!complete) return;
        void* address = dlsym(library, symbol);
        if (address == nullptr) {
            complete = false;
            return;
        }
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
    };
    find(table.global_init, "curl_global_init");
    find(table.easy_init, "curl_easy_init");
    find(table.easy_cleanup, "curl_easy_cleanup");
    find(table.easy_reset, "curl_easy_reset");
    find(table.easy_setopt, "curl_easy_setopt");
    find(table.easy_getinfo, "curl_easy_getinfo");
    find(table.easy_perform, "curl_easy_perform");
    find(table.easy_strerror, "curl_easy_strerror");
    find(table.multi_init, "curl_multi_init");
    find(table.multi_cleanup, "curl_multi_cleanup");
    find(table.multi_add_handle, "curl_multi_add_handle");
    find(table.multi_remove_handle, "curl_multi_remove_handle");
    find(table.multi_perform, "curl_multi_perform");
    find(table.multi_poll, "curl_multi_poll");
    find(table.multi_wakeup, "curl_multi_wakeup");
    find(table.multi_info_read, "curl_multi_info_read");
    find(table.multi_setopt, "curl_multi_setopt");
    find(table.share_init, "curl_share_init");
    find(table.share_setopt, "curl_share_setopt");
    find(table.slist_append, "curl_slist_append");
    find(table.slist_free_all, "curl_slist_free_all");
    if (!complete) return Failed(name, dlerror());  // says which symbol is missing
    return table;
}

#else  // no dynamic loader interface: the program links libcurl itself

CurlLibrary Load() {
    return {
        .global_init = &::curl_global_init,
        .easy_init = &::curl_easy_init,
        .easy_cleanup = &::curl_easy_cleanup,
        .easy_reset = &::curl_easy_reset,
        .easy_setopt = &::curl_easy_setopt,
        .easy_getinfo = &::curl_easy_getinfo,
        .easy_perform = &::curl_easy_perform,
        .easy_strerror = &::curl_easy_strerror,
        .multi_init = &::curl_multi_init,
        .multi_cleanup = &::curl_multi_cleanup,
        .multi_add_handle = &::curl_multi_add_handle,
        .multi_remove_handle = &::curl_multi_remove_handle,
        .multi_perform = &::curl_multi_perform,
        .multi_poll = &::curl_multi_poll,
        .multi_wakeup = &::curl_multi_wakeup,
        .multi_info_read = &::curl_multi_info_read,
        .multi_setopt = &::curl_multi_setopt,
        .share_init = &::curl_share_init,
        .share_setopt = &::curl_share_setopt,
        .slist_append = &::curl_slist_append,
        .slist_free_all = &::curl_slist_free_all,
    };
}

#endif

}  // namespace

const CurlLibrary& Curl() {
    static const CurlLibrary table = Load();
    return table;
}

bool CurlLibraryFailed() {
    return g_failed;
}

std::string CurlLibraryName() {
    return LibraryName();
}

void SetCurlLibraryName(std::string_view name) {
    LibraryName() = std::string(name);
}

#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <type_traits>

// The libcurl functions the program calls, as pointers with curl's own signatures. The program
// loads libcurl (and the two dozen libraries it brings: TLS, Kerberos, LDAP, SSH...) only when
// the first request needs it: a window at rest makes no request, and loading it at start costs
// memory and start-up time for nothing.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;    // unchecked: use SetCurlOption
    decltype(&::curl_easy_getinfo) easy_getinfo;  // unchecked: use GetCurlInfo
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_setopt) multi_setopt;  // the refresh bench's reference cycle
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The table, filled at the first call from any thread: the library is loaded then. When it
// cannot be loaded (or lacks a function), every entry is a stand-in that fails as libcurl fails
// (the init functions give nullptr, the others an error code), one line saying why goes to
// standard error, and CurlLibraryFailed() is true.
[[nodiscard]] const CurlLibrary& Curl();

// Whether loading libcurl failed; false before the first call of Curl().
[[nodiscard]] bool CurlLibraryFailed();

// The file the program loads libcurl from (its soname), a build setting.
// Example: "libcurl.so.4".
[[nodiscard]] std::string CurlLibraryName();

// Loads libcurl from `name` instead; takes effect only before the first call of Curl(), before
// any thread starts. For tests of a missing library.
void SetCurlLibraryName(std::string_view name);

// curl_easy_setopt with the value's type checked against the option's kind: a long for a number
// option, a curl_off_t for a size option, a pointer otherwise. Through a function pointer the
// variable arguments are not checked, and a wrong width is read as garbage.
// Example: SetCurlOption<CURLOPT_TIMEOUT_MS>(handle, 2000L).
template <CURLoption Option, typename Value>
CURLcode SetCurlOption(CURL* handle, Value value) {
    if constexpr (Option < CURLOPTTYPE_OBJECTPOINT) {
        static_assert(std::is_same_v<Value, long>, "this option takes a long");
    } else if constexpr (Option < CURLOPTTYPE_FUNCTIONPOINT) {
        static_assert(std::is_pointer_v<Value> || std::is_null_pointer_v<Value>,
                      "this option takes a pointer");
    } else if constexpr (Option < CURLOPTTYPE_OFF_T) {
        static_assert(
            std::is_function_v<std::remove_pointer_t<Value>> || std::is_null_pointer_v<Value>,
            "this option takes a function");
    } else if constexpr (Option < CURLOPTTYPE_BLOB) {
        static_assert(std::is_same_v<Value, curl_off_t>, "this option takes a curl_off_t");
    } else {
        static_assert(std::is_same_v<Value, curl_blob*>, "this option takes a curl_blob*");
    }
    return Curl().easy_setopt(handle, Option, value);
}

// curl_easy_getinfo with the target's type checked against the item's kind.
// Example: long status = 0; GetCurlInfo<CURLINFO_RESPONSE_CODE>(handle, &status).
template <CURLINFO Info, typename Target>
CURLcode GetCurlInfo(CURL* handle, Target* target) {
    constexpr int kind = Info & CURLINFO_TYPEMASK;
    if constexpr (kind == CURLINFO_STRING) {
        static_assert(std::is_same_v<Target, char*>, "this item is a char*");
    } else if constexpr (kind == CURLINFO_LONG) {
        static_assert(std::is_same_v<Target, long>, "this item is a long");
    } else if constexpr (kind == CURLINFO_DOUBLE) {
        static_assert(std::is_same_v<Target, double>, "this item is a double");
    } else if constexpr (kind == CURLINFO_OFF_T) {
        static_assert(std::is_same_v<Target, curl_off_t>, "this item is a curl_off_t");
    } else if constexpr (kind == CURLINFO_SOCKET) {
        static_assert(std::is_same_v<Target, curl_socket_t>, "this item is a curl_socket_t");
    } else {
        static_assert(std::is_pointer_v<Target>, "this item is a pointer");
    }
    return Curl().easy_getinfo(handle, Info, target);
}

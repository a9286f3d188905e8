#pragma once

#include <curl/curl.h>

#include <cstddef>

#include "web/curl_library.h"
#include "web/web_access.h"

// Owns one easy handle and the header list set on it; not copyable, a move empties the source.
class CurlHandle {
public:
    CurlHandle() : m_curl((InitCurl(), Curl().easy_init())) {}
    explicit CurlHandle(std::nullptr_t) {}  // empty, for a handle to come
    ~CurlHandle() { Reset(); }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    CurlHandle(CurlHandle&& other) noexcept : m_curl(other.m_curl), m_headers(other.m_headers) {
        other.m_curl = nullptr;
        other.m_headers = nullptr;
    }
    CurlHandle& operator=(CurlHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_curl = other.m_curl;
            m_headers = other.m_headers;
            other.m_curl = nullptr;
            other.m_headers = nullptr;
        }
        return *this;
    }

    [[nodiscard]] CURL* get() const { return m_curl; }
    explicit operator bool() const { return m_curl != nullptr; }

    // Appends one header line; the list lives as long as the handle.
    void AddHeader(const char* line) { m_headers = Curl().slist_append(m_headers, line); }
    [[nodiscard]] curl_slist* headers() const { return m_headers; }

    // Sets every option back to curl's default and drops the header list, for the next request
    // on this handle; what curl keeps per handle besides its options (its buffers) stays.
    void ClearForReuse() {
        if (m_curl != nullptr) {
            // The list of cookie files first: libcurl 7.88's reset forgets it without freeing it.
            // A shared cookie store keeps its cookies.
            SetCurlOption<CURLOPT_COOKIEFILE>(m_curl, nullptr);
            Curl().easy_reset(m_curl);
        }
        if (m_headers != nullptr) Curl().slist_free_all(m_headers);
        m_headers = nullptr;
    }

private:
    void Reset() {
        if (m_curl != nullptr) Curl().easy_cleanup(m_curl);
        if (m_headers != nullptr) Curl().slist_free_all(m_headers);
        m_curl = nullptr;
        m_headers = nullptr;
    }

    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
};

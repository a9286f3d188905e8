#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/curl_library.h"
#include "web/web_access.h"

// Owns one easy handle and the header list set on it; not copyable, a move empties the source.
// The list's lines and links are the handle's own, kept from one request to the next: a chain's
// requests send lines of the same lengths, so a new request's lines need no new memory, where a
// list of curl's own takes two allocations a line.
class CurlHandle {
public:
    CurlHandle() : m_curl((InitCurl(), Curl().easy_init())) {}
    explicit CurlHandle(std::nullptr_t) {}  // empty, for a handle to come
    ~CurlHandle() { Reset(); }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    CurlHandle(CurlHandle&& other) noexcept
        : m_curl(other.m_curl),
          m_lines(std::move(other.m_lines)),
          m_lineCount(other.m_lineCount),
          m_links(std::move(other.m_links)),
          m_kind(std::move(other.m_kind)) {
        other.m_curl = nullptr;
        other.m_lineCount = 0;
        other.m_kind.clear();
    }
    CurlHandle& operator=(CurlHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_curl = other.m_curl;
            m_lines = std::move(other.m_lines);
            m_lineCount = other.m_lineCount;
            m_links = std::move(other.m_links);
            m_kind = std::move(other.m_kind);
            other.m_curl = nullptr;
            other.m_lineCount = 0;
            other.m_kind.clear();
        }
        return *this;
    }

    [[nodiscard]] CURL* get() const { return m_curl; }
    explicit operator bool() const { return m_curl != nullptr; }

    // Appends one header line, up to its first NUL as curl reads it.
    void AddHeader(std::string_view line) {
        line = line.substr(0, line.find('\0'));
        if (m_lineCount == m_lines.size()) m_lines.emplace_back();
        m_lines[m_lineCount++].assign(line);
    }
    // The lines added since the last request, linked as curl reads them; valid until a line is
    // added or the list is dropped. Null when there are none.
    [[nodiscard]] curl_slist* headers() {
        if (m_lineCount == 0) return nullptr;
        m_links.resize(m_lineCount);
        for (std::size_t i = 0; i < m_lineCount; ++i) {
            m_links[i].data = m_lines[i].data();
            m_links[i].next = i + 1 < m_lineCount ? &m_links[i + 1] : nullptr;
        }
        return m_links.data();
    }

    // The kind of request whose options the handle holds (see EasyRequest): a request of the
    // same kind sets only what is its own. Empty on a new or cleared handle.
    [[nodiscard]] const std::string& kind() const { return m_kind; }
    void setKind(std::string kind) { m_kind = std::move(kind); }

    // Sets every option back to curl's default and drops the header list, for the next request
    // on this handle; what curl keeps per handle besides its options (its buffers) stays.
    void ClearForReuse() {
        if (m_curl != nullptr) {
            // The list of cookie files first: libcurl 7.88's reset forgets it without freeing it.
            // A shared cookie store keeps its cookies.
            SetCurlOption<CURLOPT_COOKIEFILE>(m_curl, nullptr);
            Curl().easy_reset(m_curl);
        }
        DropHeaders();
        m_kind.clear();
    }

    // Forgets what pointed into the finished request (its header list, buffers and tags) and
    // keeps the options of its kind, for the next request of that kind.
    void ForgetRequest() {
        if (m_curl != nullptr) {
            SetCurlOption<CURLOPT_HTTPHEADER>(m_curl, nullptr);
            SetCurlOption<CURLOPT_ERRORBUFFER>(m_curl, nullptr);
            SetCurlOption<CURLOPT_WRITEDATA>(m_curl, nullptr);
            SetCurlOption<CURLOPT_HEADERDATA>(m_curl, nullptr);
            SetCurlOption<CURLOPT_PRIVATE>(m_curl, nullptr);
#if LIBCURL_VERSION_NUM >= 0x075000
            SetCurlOption<CURLOPT_PREREQFUNCTION>(m_curl, nullptr);
            SetCurlOption<CURLOPT_PREREQDATA>(m_curl, nullptr);
#endif
        }
        DropHeaders();
    }

private:
    void Reset() {
        if (m_curl != nullptr) Curl().easy_cleanup(m_curl);
        m_curl = nullptr;
        DropHeaders();
        m_kind.clear();
    }

    // The lines' memory stays for the next request's lines.
    void DropHeaders() {
        m_lineCount = 0;
    }

    CURL* m_curl = nullptr;
    std::vector<std::string> m_lines;  // the first m_lineCount are the list's
    std::size_t m_lineCount = 0;
    std::vector<curl_slist> m_links;
    std::string m_kind;
};

#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "text/gbk_text.h"
#include "web/curl_handle.h"
#include "web/url_parts.h"

// What a caller of WebRequest asks for, gathered so that one request can be set up the same way
// whether it runs alone or among many on a multi handle.
struct RequestSettings {
    std::string_view url;
    const UrlParts* parts = nullptr;  // `url` taken apart already, by a caller that needed it
    int method = 0;                   // 0 GET, 1 POST, 2 HEAD; anything else is GET
    std::string_view bodyText;
    const GbkText* cookies = nullptr;  // supplied cookies; nullptr uses the shared store
    GbkText callerHeaders;
    bool noRedirect = false;
    ByteBlock bodyBytes;  // when empty, the bytes of `bodyText` (POST and HEAD only)
    std::string_view proxy;
};

// One request set up on its own easy handle, with the limits and the deadline in force on this
// thread, and the response it collects. Run it with Perform(), or add handle() to a multi handle
// and call Finish() with the transfer's result. The handle points into this object, so it neither
// copies nor moves.
class EasyRequest {
public:
    explicit EasyRequest(const RequestSettings& settings);
    // The same on a handle that served an earlier request (TakeHandle()), or on a new one when
    // `reused` is empty.
    EasyRequest(const RequestSettings& settings, CurlHandle reused);
    EasyRequest(const EasyRequest&) = delete;
    EasyRequest& operator=(const EasyRequest&) = delete;

    // False when curl could not make a handle; such a request fails at once.
    explicit operator bool() const { return static_cast<bool>(m_curl); }
    [[nodiscard]] CURL* handle() const { return m_curl.get(); }

    // Runs the request on this thread and finishes it.
    void Perform();
    // Records how the transfer ended; a failed one keeps no partial body. Sets this thread's
    // LastRequestFailure() and writes a failure to standard error (see there).
    void Finish(CURLcode result);

    [[nodiscard]] ByteBlock TakeBody() { return std::move(m_body); }
    // The handle, cleared for another request, once this one is finished and out of any multi
    // handle: making one costs more than the whole set-up of a request. This request is void then.
    [[nodiscard]] CurlHandle TakeHandle() {
        m_curl.ClearForReuse();
        return std::move(m_curl);
    }
    // The final response's header lines; 5000 spaces when there were none or too many bytes.
    [[nodiscard]] GbkText ResponseHeaders() const;
    [[nodiscard]] const GbkText& SentHeaders() const { return m_sentHeaders; }
    [[nodiscard]] const ByteBlock& SentBody() const { return m_requestBody; }

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);

    CurlHandle m_curl;
    GbkText m_sentHeaders;
    ByteBlock m_requestBody;  // curl reads it while the transfer runs
    ByteBlock m_body;
    std::size_t m_maxBody = 0;
    std::string m_rawHeaders;  // of the latest response only
    bool m_headersComplete = false;
    std::string m_url;                       // its host is named in the failure log
    char m_error[CURL_ERROR_SIZE + 1] = {};  // curl's own words for a failure
};

// Why a request could not be set up: the network library could not be loaded, or curl made no
// handle.
[[nodiscard]] GbkText NotSetUpReason();

// Records why the last request on this thread brought no page (empty: a page came), for a
// request that failed before it went out.
void SetLastRequestFailure(std::string reason);

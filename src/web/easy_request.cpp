#include "web/easy_request.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include "text/text.h"
#include "web/failure_reason.h"
#include "web/request_deadline.h"
#include "web/request_headers.h"
#include "web/url_parts.h"
#include "web/web_access.h"
#include "web/web_request.h"

namespace {

// What the raw header text is cut to when it does not fit, as a 5000-byte buffer would.
constexpr int kResponseHeaderBuffer = 5000;

// Bytes that cannot stand in a request line go percent-encoded; everything else as given.
std::string RequestTarget(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string target;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            target += '%';
            target += hex[byte >> 4];
            target += hex[byte & 0x0F];
        } else {
            target += c;
        }
    }
    return target;
}

// A stray CR or LF inside a header line would smuggle in a header of its own.
std::string SafeHeaderLine(std::string_view line) {
    std::string safe(line);
    for (char& c : safe) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return safe;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

thread_local std::string t_lastFailure;

// One line per failed request, at most one a second per host: a dead site in a refresh cycle
// of hundreds of rows says so once, not hundreds of times.
void LogFailure(const std::string& host, const std::string& reason) {
    using Clock = std::chrono::steady_clock;
    // Never destroyed: a lookup left running by a closed window may fail while the program ends.
    static auto* const mutex = new std::mutex;
    static auto* const lastLine = new std::map<std::string, Clock::time_point>;
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(*mutex);
        const auto [entry, isNew] = lastLine->try_emplace(host, now);
        if (!isNew) {
            if (now - entry->second < std::chrono::seconds(1)) return;
            entry->second = now;
        }
    }
    std::fprintf(stderr, "qinghe: request to %s failed: %s\n", host.c_str(), reason.c_str());
}

// The request's sockets are the program's own: a program it starts (a browser opened from a
// link) must not inherit them and keep its connections open.
curl_socket_t OpenOwnSocket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

void SetLastRequestFailure(std::string reason) {
    t_lastFailure = std::move(reason);
}

std::string LastRequestFailure() {
    return t_lastFailure;
}

EasyRequest::EasyRequest(const RequestSettings& settings) {
    CURL* handle = m_curl.get();
    if (handle == nullptr) return;

    const int method = settings.method < 0 || settings.method > 2 ? 0 : settings.method;
    const std::string_view url = settings.url;
    const bool secure = ToLower(TextLeft(url, 5)) == "https";
    // curl copies the strings it is given, so these may go out of scope.
    const std::string agent = SafeHeaderLine(RequestUserAgent(settings.callerHeaders));
    const UrlParts split = settings.parts != nullptr ? UrlParts() : SplitUrl(url);
    const UrlParts& parts = settings.parts != nullptr ? *settings.parts : split;
    const std::string target = Concat(secure ? "https://" : "http://", parts.host, ":",
                                      NumberToText(parts.port), RequestTarget(parts.path));
    m_url = std::string(url);
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, OpenOwnSocket);
    // Pages here are small and a cycle runs hundreds of requests at once: a small receive
    // buffer keeps the memory of a cycle down.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 4096L);

    // Never the environment's proxy: an empty text switches proxies off, also for 127.0.0.1.
    const std::string proxy(settings.proxy);
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");

    if (!settings.noRedirect) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (settings.cookies == nullptr) {
        curl_easy_setopt(handle, CURLOPT_SHARE, SharedCookieStore());
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // cookie engine on, no file
    }

    const WebLimits limits = CurrentWebLimits();
    m_maxBody = limits.maxBodyBytes;
    // The deadline covers the whole request, connection included; curl reads 0 as "no limit".
    const long deadline = std::max<long>(1, static_cast<long>(RequestDeadline::Current().count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, deadline);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(limits.connectTimeoutSeconds * 1000, deadline));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.idleTimeoutSeconds);

    // The URL and the cookies each make part of one line: a line break in them (a code from a
    // hand-edited watch file) must not start a header line of its own.
    const GbkText cookies = settings.cookies != nullptr ? *settings.cookies : GbkText();
    const std::string safeUrl = SafeHeaderLine(url);
    const std::string safeCookies = SafeHeaderLine(cookies);
    m_sentHeaders = BuildRequestHeaders(settings.callerHeaders, safeUrl, safeCookies);
    if (settings.callerHeaders.empty() && IsAscii(safeUrl) && IsAscii(safeCookies)) {
        // The usual request: the block's lines are known, and with no byte of a two-byte
        // character in it the block splits exactly where its line breaks are.
        std::string_view rest = m_sentHeaders;
        while (!rest.empty()) {
            const std::size_t end = rest.find("\r\n");
            const std::string line(rest.substr(0, end));
            if (!line.empty()) m_curl.AddHeader(line.c_str());
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        }
    } else {
        for (const GbkText& line : SplitText(m_sentHeaders, "\r\n")) {
            if (!line.empty()) m_curl.AddHeader(SafeHeaderLine(line).c_str());
        }
    }
    m_curl.AddHeader("Expect:");  // send the body at once, no 100-continue round trip
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, m_curl.headers());

    if (method == 1 || method == 2) {
        m_requestBody = settings.bodyBytes;
        if (m_requestBody.empty()) m_requestBody = TextToBytes(settings.bodyText);
    }
    if (method == 1) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, m_requestBody.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(m_requestBody.size()));
    } else if (method == 2) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);  // a HEAD request carries no body on the wire
    }

    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
}

void EasyRequest::Perform() {
    Finish(m_curl ? curl_easy_perform(m_curl.get()) : CURLE_FAILED_INIT);
}

void EasyRequest::Finish(CURLcode result) {
    // The user reads a short Chinese phrase; curl's own words go to the log.
    std::string logged;
    GbkText reason;
    if (result != CURLE_OK) {
        m_body.clear();  // abandoned or failed: no partial bodies
        logged = m_error[0] != '\0' ? std::string(m_error) : curl_easy_strerror(result);
        long osErrno = 0;
        curl_easy_getinfo(m_curl.get(), CURLINFO_OS_ERRNO, &osErrno);
        curl_off_t connectTime = 0;
        curl_easy_getinfo(m_curl.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
        reason = TransferFailureReason(result, osErrno, connectTime > 0);
    } else {
        long status = 0;
        curl_easy_getinfo(m_curl.get(), CURLINFO_RESPONSE_CODE, &status);
        reason = HttpStatusReason(status);
        if (!reason.empty()) logged = Concat("HTTP ", NumberToText(static_cast<int>(status)));
    }
    if (!logged.empty()) LogFailure(UrlHost(m_url, false, true), logged);
    t_lastFailure = std::move(reason);
}

GbkText EasyRequest::ResponseHeaders() const {
    if (!m_headersComplete || TextLength(m_rawHeaders) >= kResponseHeaderBuffer) {
        return BlankText(kResponseHeaderBuffer);
    }
    const std::string_view raw = m_rawHeaders;
    return NormaliseSetCookie(raw.substr(0, raw.find('\0')));  // a GbkText has no NUL
}

std::size_t EasyRequest::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<EasyRequest*>(user);
    const std::size_t length = size * count;
    if (request->m_body.size() + length > request->m_maxBody) return 0;  // abandons the transfer
    request->m_body.insert(request->m_body.end(), data, data + length);
    return length;
}

std::size_t EasyRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<EasyRequest*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {  // a redirect hop or an interim response starts over
        request->m_rawHeaders.clear();
        request->m_headersComplete = false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
        request->m_headersComplete = true;
    } else {
        request->m_rawHeaders.append(line).append("\r\n");
    }
    return length;
}

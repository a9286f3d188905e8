#include "web/easy_request.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include "text/charset.h"
#include "text/text.h"
#include "web/curl_library.h"
#include "web/failure_reason.h"
#include "web/request_deadline.h"
#include "web/request_headers.h"
#include "web/url_parts.h"
#include "web/web_access.h"
#include "web/web_request.h"

namespace {

// What the raw header text is cut to when it does not fit, as a 5000-byte buffer would.
constexpr int kResponseHeaderBuffer = 5000;

bool NeedsEncoding(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte >= 0x7F;
}

// Bytes that cannot stand in a request line go percent-encoded; everything else as given.
void AppendRequestTarget(std::string& target, std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    if (std::none_of(path.begin(), path.end(), NeedsEncoding)) {
        target += path;
        return;
    }
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEncoding(c)) {
            target += '%';
            target += hex[byte >> 4];
            target += hex[byte & 0x0F];
        } else {
            target += c;
        }
    }
}

// A stray CR or LF inside a header line would smuggle in a header of its own.
std::string SafeHeaderLine(std::string_view line) {
    std::string safe(line);
    for (char& c : safe) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return safe;
}

// The text as it may stand in a header line: itself when it holds no line break, else mended
// into `mended`.
std::string_view SafeHeaderText(std::string_view text, std::string& mended) {
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; })) {
        return text;
    }
    mended = SafeHeaderLine(text);
    return mended;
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

GbkText NotSetUpReason() {
    if (CurlLibraryFailed()) return NetworkLibraryMissingReason(CurlLibraryName());
    return RequestNotSetUpReason();
}

void SetLastRequestFailure(std::string reason) {
    t_lastFailure = std::move(reason);
}

std::string LastRequestFailure() {
    return t_lastFailure;
}

EasyRequest::EasyRequest(const RequestSettings& settings)
    : EasyRequest(settings, CurlHandle(nullptr)) {}

EasyRequest::EasyRequest(const RequestSettings& settings, CurlHandle reused)
    : m_curl(reused ? std::move(reused) : CurlHandle()) {
    CURL* handle = m_curl.get();
    if (handle == nullptr) return;

    const int method = settings.method < 0 || settings.method > 2 ? 0 : settings.method;
    const std::string_view url = settings.url;
    const WebLimits limits = CurrentWebLimits();
    // A handle that served a request of this kind keeps its options: resetting and setting
    // them all again costs a tenth of a small page's request.
    const std::string kind = method == 0 ? RequestKind(settings, limits) : std::string();
    if (kind.empty() || kind != m_curl.kind()) {
        if (!m_curl.kind().empty()) m_curl.ClearForReuse();
        SetKindOptions(handle, settings, limits);
        m_curl.setKind(kind);
    }

    const bool secure = ToLower(TextLeft(url, 5)) == "https";
    const UrlParts split = settings.parts != nullptr ? UrlParts() : SplitUrl(url);
    const UrlParts& parts = settings.parts != nullptr ? *settings.parts : split;
    // curl copies the strings it is given, so these may go out of scope.
    std::string target = secure ? "https://" : "http://";
    target.reserve(target.size() + parts.host.size() + 7 + parts.path.size());
    target.append(parts.host).append(":").append(std::to_string(parts.port));
    AppendRequestTarget(target, parts.path);
    m_url = std::string(url);
    SetCurlOption<CURLOPT_URL>(handle, target.c_str());
    SetCurlOption<CURLOPT_ERRORBUFFER>(handle, m_error);

    m_maxBody = limits.maxBodyBytes;
    // The deadline covers the whole request, connection included; curl reads 0 as "no limit".
    const long deadline = std::max<long>(1, static_cast<long>(RequestDeadline::Current().count()));
    SetCurlOption<CURLOPT_TIMEOUT_MS>(handle, deadline);
    SetCurlOption<CURLOPT_CONNECTTIMEOUT_MS>(
        handle, std::min(limits.connectTimeoutSeconds * 1000, deadline));

    // The user agent as the first line of the list rather than curl's own option, where curl
    // would put it too: curl formats its own option's line anew for every request.
    if (FindText(settings.callerHeaders, "User-Agent:", 1, true) == -1) {
        m_curl.AddHeader(kDefaultUserAgentLine);
    }
    // The URL and the cookies each make part of one line: a line break in them (a code from a
    // hand-edited watch file) must not start a header line of its own.
    const std::string_view cookies =
        settings.cookies != nullptr ? std::string_view(*settings.cookies) : std::string_view();
    std::string mendedUrl;
    std::string mendedCookies;
    const std::string_view safeUrl = SafeHeaderText(url, mendedUrl);
    const std::string_view safeCookies = SafeHeaderText(cookies, mendedCookies);
    m_sentHeaders = BuildRequestHeaders(settings.callerHeaders, safeUrl, safeCookies);
    if (settings.callerHeaders.empty() && IsPlainAscii(safeUrl) && IsPlainAscii(safeCookies)) {
        // The usual request: the block's lines are known, and with no byte of a two-byte
        // character in it the block splits exactly where its line breaks are.
        std::string_view rest = m_sentHeaders;
        while (!rest.empty()) {
            const std::size_t end = rest.find("\r\n");
            const std::string_view line = rest.substr(0, end);
            if (!line.empty()) m_curl.AddHeader(line);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        }
    } else {
        for (const GbkText& line : SplitText(m_sentHeaders, "\r\n")) {
            if (!line.empty()) m_curl.AddHeader(SafeHeaderLine(line));
        }
    }
    m_curl.AddHeader("Expect:");  // send the body at once, no 100-continue round trip
    SetCurlOption<CURLOPT_HTTPHEADER>(handle, m_curl.headers());

    if (method == 1 || method == 2) {
        m_requestBody = settings.bodyBytes;
        if (m_requestBody.empty()) m_requestBody = TextToBytes(settings.bodyText);
    }
    if (method == 1) {
        SetCurlOption<CURLOPT_POST>(handle, 1L);
        SetCurlOption<CURLOPT_POSTFIELDS>(handle, m_requestBody.data());
        SetCurlOption<CURLOPT_POSTFIELDSIZE_LARGE>(handle,
                                                   static_cast<curl_off_t>(m_requestBody.size()));
    } else if (method == 2) {
        SetCurlOption<CURLOPT_NOBODY>(handle, 1L);  // a HEAD request carries no body on the wire
    }

    SetCurlOption<CURLOPT_WRITEDATA>(handle, this);
    SetCurlOption<CURLOPT_HEADERDATA>(handle, this);
}

std::string EasyRequest::RequestKind(const RequestSettings& settings, const WebLimits& limits) {
    return Concat(settings.noRedirect ? "0" : "1", settings.cookies == nullptr ? "1" : "0",
                  NumberToText(static_cast<int>(limits.idleTimeoutSeconds)), " ", settings.proxy);
}

void EasyRequest::SetKindOptions(CURL* handle, const RequestSettings& settings,
                                 const WebLimits& limits) {
    SetCurlOption<CURLOPT_PROTOCOLS_STR>(handle, "http,https");
    SetCurlOption<CURLOPT_HTTP_VERSION>(handle, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetCurlOption<CURLOPT_NOSIGNAL>(handle, 1L);
    SetCurlOption<CURLOPT_OPENSOCKETFUNCTION>(handle, OpenOwnSocket);
    // Pages here are small and a cycle runs hundreds of requests at once: a small receive
    // buffer keeps the memory of a cycle down.
    SetCurlOption<CURLOPT_BUFFERSIZE>(handle, 4096L);

    // Never the environment's proxy: an empty text switches proxies off, also for 127.0.0.1.
    const std::string proxy(settings.proxy);
    SetCurlOption<CURLOPT_PROXY>(handle, proxy.c_str());
    SetCurlOption<CURLOPT_NOPROXY>(handle, "");

    if (!settings.noRedirect) {
        SetCurlOption<CURLOPT_FOLLOWLOCATION>(handle, 1L);
        SetCurlOption<CURLOPT_MAXREDIRS>(handle, 20L);
        SetCurlOption<CURLOPT_REDIR_PROTOCOLS_STR>(handle, "http,https");
    }
    if (settings.cookies == nullptr) {
        SetCurlOption<CURLOPT_SHARE>(handle, SharedCookieStore());
        SetCurlOption<CURLOPT_COOKIEFILE>(handle, "");  // cookie engine on, no file
    }
    SetCurlOption<CURLOPT_LOW_SPEED_LIMIT>(handle, 1L);
    SetCurlOption<CURLOPT_LOW_SPEED_TIME>(handle, limits.idleTimeoutSeconds);
    SetCurlOption<CURLOPT_WRITEFUNCTION>(handle, OnBody);
    SetCurlOption<CURLOPT_HEADERFUNCTION>(handle, OnHeader);
}

void EasyRequest::Perform() {
    Finish(m_curl ? Curl().easy_perform(m_curl.get()) : CURLE_FAILED_INIT);
}

void EasyRequest::Finish(CURLcode result) {
    // The user reads a short Chinese phrase; curl's own words go to the log.
    std::string logged;
    GbkText reason;
    if (result != CURLE_OK) {
        m_body.clear();  // abandoned or failed: no partial bodies
        logged = m_error[0] != '\0' ? std::string(m_error) : Curl().easy_strerror(result);
        long osErrno = 0;
        GetCurlInfo<CURLINFO_OS_ERRNO>(m_curl.get(), &osErrno);
        curl_off_t connectTime = 0;
        GetCurlInfo<CURLINFO_CONNECT_TIME_T>(m_curl.get(), &connectTime);
        reason = TransferFailureReason(result, osErrno, connectTime > 0);
    } else {
        long status = 0;
        GetCurlInfo<CURLINFO_RESPONSE_CODE>(m_curl.get(), &status);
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

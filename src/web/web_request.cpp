#include "web/web_request.h"

#include <algorithm>
#include <string>

#include "text/text.h"
#include "web/cookie_merge.h"
#include "web/curl_handle.h"
#include "web/request_deadline.h"
#include "web/request_headers.h"
#include "web/url_parts.h"
#include "web/web_access.h"

namespace {

// What the raw header text is cut to when it does not fit, as a 5000-byte buffer would.
constexpr int kResponseHeaderBuffer = 5000;

struct Transfer {
    ByteBlock body;
    std::string rawHeaders;  // of the latest response only
    bool headersComplete = false;
    std::size_t maxBody = 0;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer->body.size() + length > transfer->maxBody) return 0;  // abandons the transfer
    transfer->body.insert(transfer->body.end(), data, data + length);
    return length;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {  // a redirect hop or an interim response starts over
        transfer->rawHeaders.clear();
        transfer->headersComplete = false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
        transfer->headersComplete = true;
    } else {
        transfer->rawHeaders.append(line).append("\r\n");
    }
    return length;
}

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

}  // namespace

ByteBlock WebRequest(std::string_view url, int method, std::string_view bodyText, GbkText* cookies,
                     GbkText* responseCookies, GbkText* headers, GbkText* responseHeaders,
                     bool noRedirect, ByteBlock* bodyBytes, std::string_view proxy) {
    CurlHandle curl;
    if (!curl) return {};
    CURL* handle = curl.get();

    if (method < 0 || method > 2) method = 0;
    const bool secure = ToLower(TextLeft(url, 5)) == "https";
    const GbkText callerHeaders = headers != nullptr ? *headers : GbkText();
    const std::string agent = SafeHeaderLine(RequestUserAgent(callerHeaders));

    const std::string target = Concat(secure ? "https://" : "http://", UrlHost(url), ":",
                                      NumberToText(UrlPort(url)), RequestTarget(UrlPath(url)));
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Pages here are small and a cycle runs hundreds of requests at once: a small receive
    // buffer keeps the memory of a cycle down.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 4096L);

    // Never the environment's proxy: an empty text switches proxies off, also for 127.0.0.1.
    const std::string proxyText(proxy);
    curl_easy_setopt(handle, CURLOPT_PROXY, proxyText.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");

    if (!noRedirect) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (cookies == nullptr) {
        curl_easy_setopt(handle, CURLOPT_SHARE, SharedCookieStore());
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // cookie engine on, no file
    }

    const WebLimits limits = CurrentWebLimits();
    // The deadline covers the whole request, connection included; curl reads 0 as "no limit".
    const long deadline = std::max<long>(1, static_cast<long>(RequestDeadline::Current().count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, deadline);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(limits.connectTimeoutSeconds * 1000, deadline));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.idleTimeoutSeconds);

    // The URL and the cookies each make part of one line: a line break in them (a code from a
    // hand-edited watch file) must not start a header line of its own.
    const GbkText block = BuildRequestHeaders(callerHeaders, SafeHeaderLine(url),
                                              SafeHeaderLine(cookies != nullptr ? *cookies : ""));
    if (headers != nullptr) *headers = block;
    for (const GbkText& line : SplitText(block, "\r\n")) {
        if (!line.empty()) curl.AddHeader(SafeHeaderLine(line).c_str());
    }
    curl.AddHeader("Expect:");  // send the body at once, no 100-continue round trip
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, curl.headers());

    ByteBlock requestBody;
    if (method == 1 || method == 2) {
        requestBody = bodyBytes != nullptr ? *bodyBytes : ByteBlock();
        if (requestBody.empty()) {
            requestBody = TextToBytes(bodyText);
            if (bodyBytes != nullptr) *bodyBytes = requestBody;
        }
    }
    if (method == 1) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, requestBody.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(requestBody.size()));
    } else if (method == 2) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);  // a HEAD request carries no body on the wire
    }

    Transfer transfer;
    transfer.maxBody = limits.maxBodyBytes;
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);

    const bool ok = curl_easy_perform(handle) == CURLE_OK;
    if (!ok) transfer.body.clear();  // abandoned or failed: no partial bodies

    GbkText rawHeaders = BlankText(kResponseHeaderBuffer);
    if (transfer.headersComplete && TextLength(transfer.rawHeaders) < kResponseHeaderBuffer) {
        const std::string_view raw = transfer.rawHeaders;
        rawHeaders = NormaliseSetCookie(raw.substr(0, raw.find('\0')));  // a GbkText has no NUL
    }
    GbkText setCookies = CollectResponseCookies(rawHeaders);
    if (cookies != nullptr) (void)MergeCookies(*cookies, setCookies);

    if (responseHeaders != nullptr) *responseHeaders = rawHeaders;
    if (responseCookies != nullptr) *responseCookies = setCookies;
    return transfer.body;
}

GbkText FetchPageText(std::string_view url) {
    return BytesToText(WebRequest(url));
}

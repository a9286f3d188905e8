/*
 * Copies the caller's arguments into RequestSettings, builds an EasyRequest from them, writes back
 * what was sent before performing it, then hands out the response's cookies, headers and body;
 * FetchPageText is the same call with every default.
 */
#include "web/web_request.h"

#include "text/text.h"
#include "web/cookie_merge.h"
#include "web/easy_request.h"
#include "web/failure_reason.h"
#include "web/request_headers.h"

ByteBlock WebRequest(std::string_view url, int method, std::string_view bodyText, GbkText* cookies,
                     GbkText* responseCookies, GbkText* headers, GbkText* responseHeaders,
                     bool noRedirect, ByteBlock* bodyBytes, std::string_view proxy) {
    RequestSettings settings;
    settings.url = url;
    settings.method = method;
    settings.bodyText = bodyText;
    settings.cookies = cookies;
    settings.callerHeaders = headers != nullptr ? *headers : GbkText();
    settings.noRedirect = noRedirect;
    settings.bodyBytes = bodyBytes != nullptr ? *bodyBytes : ByteBlock();
    settings.proxy = proxy;

    EasyRequest request(settings);
    if (!request) {
        // A request that cannot be set up leaves every out parameter untouched.
        SetLastRequestFailure(NotSetUpReason());
        return {};
    }
    // Written before Perform, so the caller sees the block sent even when the transfer fails.
    if (headers != nullptr) *headers = request.SentHeaders();
    const bool sendsBody = method == 1 || method == 2;
    // Only POST (1) and HEAD (2) send a body.
    if (sendsBody && bodyBytes != nullptr && bodyBytes->empty()) *bodyBytes = request.SentBody();
    request.Perform();

    const GbkText rawHeaders = request.ResponseHeaders();
    GbkText setCookies = CollectResponseCookies(rawHeaders);
    // The caller's cookie text takes the response's Set-Cookie pairs in place.
    if (cookies != nullptr) (void)MergeCookies(*cookies, setCookies);
    if (responseHeaders != nullptr) *responseHeaders = rawHeaders;
    if (responseCookies != nullptr) *responseCookies = setCookies;
    return request.TakeBody();
}

GbkText FetchPageText(std::string_view url) {
    return BytesToText(WebRequest(url));
}

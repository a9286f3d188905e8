#pragma once

#include <string>
#include <string_view>

#include "text/gbk_text.h"

// One HTTP or HTTPS request; returns the whole response body, empty when the request fails or
// the response has none. Never throws and never reports an error otherwise.
//
// The parameters keep the order of the original routine. A pointer parameter is optional in the
// strict sense: nullptr means the caller did not supply it, and an in-and-out or out parameter
// that is supplied is written back.
//   method          0 GET, 1 POST, 2 HEAD; anything else is GET.
//   bodyText        body for POST and HEAD when `bodyBytes` is empty.
//   cookies         supplied (even empty): the process-wide cookie store is bypassed and this
//                   variable becomes the merge of its old value with the response's cookies
//                   (MergeCookies). Absent: the process-wide store sends and keeps cookies.
//                   Non-empty, it is sent as a "Cookie: " line either way.
//   responseCookies receives "a=1; b=2" from the response's Set-Cookie lines.
//   headers         extra request header lines (CR LF between them); receives the whole block
//                   sent (see BuildRequestHeaders).
//   responseHeaders receives the final response's raw headers as CR LF lines; 5000 spaces when
//                   no response arrived or the headers need 5000 bytes or more.
//   noRedirect      true: redirects are not followed; false: up to 20 in a row, and a longer
//                   chain (a loop) fails.
//   bodyBytes       body for POST and HEAD; when empty it receives the bytes of `bodyText`.
//   proxy           "host:port"; empty means a direct connection (the environment is never read).
//                   A plain-HTTP URL uses it for plain HTTP only.
// Waits are bounded (see WebLimits and RequestDeadline): a dead, slow or endless server or an
// oversized body gives the empty result.
[[nodiscard]] ByteBlock WebRequest(std::string_view url, int method = 0,
                                   std::string_view bodyText = {}, GbkText* cookies = nullptr,
                                   GbkText* responseCookies = nullptr, GbkText* headers = nullptr,
                                   GbkText* responseHeaders = nullptr, bool noRedirect = false,
                                   ByteBlock* bodyBytes = nullptr, std::string_view proxy = {});

// A GET with every default; the body's bytes up to the first NUL, no charset conversion.
// The empty text on any failure.
[[nodiscard]] GbkText FetchPageText(std::string_view url);

// Why the last request made on this thread (WebRequest, FetchPageText or a request of
// RunRequestChains) brought no page, as a short Chinese phrase in GBK (see failure_reason.h):
// no connection, a time-out, an abandoned body, or a status of 400 or more; empty when a page
// came. Each failure is also written to standard error in curl's own words, one line with the
// host, at most one line a second per host.
[[nodiscard]] std::string LastRequestFailure();

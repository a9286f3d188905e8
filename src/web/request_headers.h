#pragma once

#include <string_view>

#include "text/gbk_text.h"

// The user agent's line sent when the header block does not name an agent of its own.
inline constexpr std::string_view kDefaultUserAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Completes a request header block: Accept, Referer (the URL), Accept-Language and Content-Type
// lines are added when the block lacks them (exact-case test), and a Cookie line for non-empty
// `cookies`. Lines are joined by CR LF, with none after the last.
// Example: BuildRequestHeaders("", "http://a/", "") ==
//   "Accept: */*\r\nReferer: http://a/\r\nAccept-Language: zh-cn\r\n"
//   "Content-Type: application/x-www-form-urlencoded"
[[nodiscard]] GbkText BuildRequestHeaders(std::string_view headers, std::string_view url,
                                          std::string_view cookies);

// The text after the first ":" of a header line, trimmed; empty without a ":".
// Example: HeaderValue("User-Agent:  Foo") == "Foo".
[[nodiscard]] GbkText HeaderValue(std::string_view line);

// Spells every "Set-Cookie" of a raw header block (in any case) exactly so.
[[nodiscard]] GbkText NormaliseSetCookie(std::string_view rawHeaders);

// "a=1; b=2" from the Set-Cookie lines of a raw header block, attributes dropped.
[[nodiscard]] GbkText CollectResponseCookies(std::string_view rawHeaders);

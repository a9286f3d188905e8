/*
 * Tests how request header blocks are built and how response headers are read. BuildRequestHeaders
 * merges the caller's lines with defaults and cookies. The response helpers take a value from a
 * line, rename Set-Cookie lines in any case, and collect cookies from those lines.
 */
#include "web/request_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kDefaults =
    "Accept: */*\r\nReferer: http://a.com/x\r\nAccept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded";

// Caller lines come first. A default is added only when its exact-case name is absent, so "Accept:
// text/html" suppresses only Accept. Cookies are added as a further Cookie line even when the
// caller already sent one.
TEST(BuildRequestHeaders, AddsMissingLinesInOrder) {
    const struct {
        std::string headers;
        std::string cookies;
        std::string expected;
    } cases[] = {
        {"", "", kDefaults},
        {"", "a=1; b=2", kDefaults + "\r\nCookie: a=1; b=2"},
        {"Accept: text/html", "",
         "Accept: text/html\r\nReferer: http://a.com/x\r\nAccept-Language: zh-cn\r\n"
         "Content-Type: application/x-www-form-urlencoded"},
        // The tests are exact-case: a lower-case referer line still gets a Referer.
        {"referer: x", "",
         "referer: x\r\nAccept: */*\r\nReferer: http://a.com/x\r\nAccept-Language: zh-cn\r\n"
         "Content-Type: application/x-www-form-urlencoded"},
        {"Cookie: z=9", "a=1",
         "Cookie: z=9\r\nAccept: */*\r\nReferer: http://a.com/x\r\nAccept-Language: zh-cn\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildRequestHeaders(c.headers, "http://a.com/x", c.cookies), c.expected)
            << "headers=" << c.headers << " cookies=" << c.cookies;
    }
    // A line's name inside the URL counts as that line, in the referer's line.
    EXPECT_EQ(BuildRequestHeaders("", "http://a/?Content-Type:", ""),
              "Accept: */*\r\nReferer: http://a/?Content-Type:\r\nAccept-Language: zh-cn");
}

// HeaderValue returns the text after the first colon with leading spaces trimmed, or empty when
// there is no colon. CollectResponseCookies joins the name=value part before each ';' with "; ".
// An empty Set-Cookie value still takes its place, giving "; c=3".
TEST(ResponseHeaders, ValuesAndCookies) {
    EXPECT_EQ(HeaderValue("User-Agent:  Foo"), "Foo");
    EXPECT_EQ(HeaderValue("no colon"), "");
    EXPECT_EQ(HeaderValue("a: b: c"), "b: c");

    const std::string raw =
        "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\nSET-COOKIE: b=2\r\nX: y\r\n";
    const std::string normalised = NormaliseSetCookie(raw);
    EXPECT_EQ(normalised,
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nX: y\r\n");
    EXPECT_EQ(CollectResponseCookies(normalised), "a=1; b=2");
    EXPECT_EQ(CollectResponseCookies("HTTP/1.1 200 OK\r\n"), "");
    EXPECT_EQ(CollectResponseCookies("Set-Cookie: \r\nSet-Cookie: c=3\r\n"), "; c=3");
}

}  // namespace

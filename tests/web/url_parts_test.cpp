/*
 * Tests the URL helpers. UrlHost gives the host, optionally cut to a domain and with its port.
 * UrlPort gives an explicit or scheme-implied port, and UrlPath gives the path and query. SplitUrl
 * must return the same four parts as those single functions, both for chosen odd URLs and for
 * 20000 random ones built from pieces the rules react to.
 */
#include "web/url_parts.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// When suffixDots is absent, UrlHost uses its first method. When present, it uses the second, with
// the count of dots in the public suffix.
struct HostCase {
    std::string url;
    bool toDomain;
    bool keepPort;
    std::optional<int> suffixDots;
    std::string expected;
};

TEST(UrlHost, BothMethods) {
    const HostCase cases[] = {
        {"http://web.Example.com:8080/a/b?c=1", false, false, std::nullopt, "web.example.com"},
        {"http://web.Example.com:8080/a/b?c=1", false, true, std::nullopt, "web.example.com:8080"},
        {"http://web.Example.com:8080/a/b?c=1", true, false, std::nullopt, "example.com"},
        {"http://web.Example.com:8080/a/b?c=1", true, true, std::nullopt, "example.com:8080"},
        {"web.example.com", false, false, std::nullopt, "web.example.com"},
        {"https://a.b.c/", false, false, std::nullopt, "a.b.c"},
        {"HTTPS://A.B.C", false, false, std::nullopt, "a.b.c"},
        {"http://localhost/", true, false, std::nullopt, "localhost"},
        {"http://192.168.1.1/", true, false, std::nullopt, "1.1"},
        {"a.com/x?u=http://b.com/", false, false, std::nullopt, "b.com"},
        {"http://a.com?x=1", false, false, std::nullopt, "a.com?x=1"},
        {"", false, false, std::nullopt, ""},
        {"http://127.0.0.1:8080/x", false, false, std::nullopt, "127.0.0.1"},
        // Second method: the suffix's dot count finds the registrable domain.
        {"http://web.example.com.cn/x", true, false, 2, "example.com.cn"},
        {"http://web.example.com.cn/x", false, false, 2, "web.example.com.cn"},
        {"http://a.web.example.com.cn/x", false, false, 2, "web.example.com.cn"},
        {"web.example.com", true, false, 1, "example.com"},
        {"web.example.com", true, false, 0, "com"},
        {"web.example.com:81", true, true, 1, "example.com:81"},
        {"web.example.com", true, false, INT_MAX, "web.example.com"},
        {"web.example.com", true, false, INT_MIN, "com"},
        {"", true, false, 2, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlHost(c.url, c.toDomain, c.keepPort, c.suffixDots), c.expected)
            << "url=" << c.url << " toDomain=" << c.toDomain << " keepPort=" << c.keepPort
            << " suffixDots=" << (c.suffixDots ? std::to_string(*c.suffixDots) : "absent");
    }
}

// An explicit port after the host's colon wins, and an empty one gives 0. Otherwise a URL
// beginning with "https" in any case gives 443, and every other URL gives 80.
TEST(UrlPort, ExplicitOrBySchema) {
    const struct {
        std::string url;
        int expected;
    } cases[] = {
        {"http://a.com:8080/x", 8080}, {"https://a.com/x", 443},
        {"HTTPS://A.COM", 443},        {"a.com", 80},
        {"http://a.com:/", 0},         {"http://127.0.0.1:41234/", 41234},
        {"httpsx.com", 443},  // merely beginning with "https" is enough
    };
    for (const auto& c : cases) EXPECT_EQ(UrlPort(c.url), c.expected) << "url=" << c.url;
}

// The path starts at the first slash after the host and keeps its case. "/" is returned when there
// is none, including for an empty URL.
TEST(UrlPath, PathAndQueryInOriginalCase) {
    const struct {
        std::string url;
        std::string expected;
    } cases[] = {
        {"http://web.example.com:8080/a/b?c=1", "/a/b?c=1"},
        {"http://Example.com", "/"},
        {"http://a.com/X/Y", "/X/Y"},
        {"a.com", "/"},
        {"", "/"},
        {"http://127.0.0.1:5000/fund/000961/index.htm?source=aladdin",
         "/fund/000961/index.htm?source=aladdin"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlPath(c.url), c.expected) << "url=" << c.url;
}

// A request takes its URL apart once; each part must be what the single functions give, also
// for the URLs they read in odd ways.
TEST(SplitUrl, SamePartsAsTheSingleFunctions) {
    // Each URL exercises one rule where a byte search could diverge from the single functions.
    // Examples are an upper-case scheme, a missing path, an empty port, and a host repeated in the
    // path.
    for (const std::string url : {
             "http://web.Example.com:8080/a/b?c=1",
             "HTTPS://Secure.Example.com/X",
             "https://a.com:8443",
             "httpsx.com/p",
             "a.com",
             "",
             "ftp://a.com/x?u=http://b.com:81/y",  // the first "http://" anywhere wins
             "http://127.0.0.1:18181/fund/ajax/gmfund/valuation/valuationnav.htm?jjdm=000961",
             "http://a.com:/x",
             "http://A.com/path/A.COM/again",
         }) {
        const UrlParts parts = SplitUrl(url);
        EXPECT_EQ(parts.host, UrlHost(url)) << "url=" << url;
        EXPECT_EQ(parts.hostAndPort, UrlHost(url, false, true)) << "url=" << url;
        EXPECT_EQ(parts.port, UrlPort(url)) << "url=" << url;
        EXPECT_EQ(parts.path, UrlPath(url)) << "url=" << url;
    }
}

// Plain ASCII URLs are taken apart by byte searches; random ones made of the pieces the rules
// look for (schemes in any case, colons, slashes, hosts found again in the path) and now and
// then a two-byte character (the general way) give the single functions' parts.
TEST(SplitUrl, RandomUrlsGiveTheSinglePartsToo) {
    // The pieces mix scheme spellings, stray colons and slashes, digits, a NUL, CRLF and a
    // two-byte non-ASCII sequence. The non-ASCII sequence sends SplitUrl down its general path
    // instead of the byte-search path.
    const std::vector<std::string> pieces = {
        "http://", "https://", "HTTP://", "Https://", "http:/",
        "https",   "ftp://",   ":",       "::",       "/",
        "//",      ".",        "a",       "B",        "t",
        "H",       "x.com",    "A.COM",   "8080",     "-1",
        "?q=",     "%20",      " ",       "\r\n",     std::string(1, '\0'),
        "\xBB\xF9"};
    // A fixed seed keeps the generated URLs identical on every run, so a failure can be
    // reproduced.
    std::mt19937 random(20261213);
    int general = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string url;
        // Each URL has zero to eight pieces, so empty URLs are included.
        const int count = static_cast<int>(random() % 9);
        for (int k = 0; k < count; ++k) url += pieces[random() % pieces.size()];
        // The byte 0xBB appears only in the two-byte piece, so this counts URLs that took the
        // general path.
        if (url.find('\xBB') != std::string::npos) ++general;
        const UrlParts parts = SplitUrl(url);
        // ASSERT stops at the first mismatch, so the log names a single URL instead of thousands.
        ASSERT_EQ(parts.host, UrlHost(url)) << "url=" << url;
        ASSERT_EQ(parts.hostAndPort, UrlHost(url, false, true)) << "url=" << url;
        ASSERT_EQ(parts.port, UrlPort(url)) << "url=" << url;
        ASSERT_EQ(parts.path, UrlPath(url)) << "url=" << url;
    }
    // With 26 pieces and 0–8 picks, a URL misses the two-byte piece with chance about 0.86. That
    // puts roughly 2800 of 20000 URLs on the general path, well above 1000.
    EXPECT_GT(general, 1000);  // both ways were taken
}

}  // namespace

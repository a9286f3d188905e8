#include "web/web_request.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"
#include "support/web_environment.h"
#include "text/charset.h"
#include "web/request_deadline.h"
#include "web/web_access.h"

namespace {

using Action = ScriptedReply::Action;
using std::chrono::milliseconds;

// Short enough for a test; the program's callers choose seconds.
constexpr milliseconds kShortDeadline{300};

// Only the response text is set, so the pause, piece size and action keep their defaults; the
// deadline tests change those on the returned value afterwards.
ScriptedReply Ok(const std::string& body, const std::vector<std::string>& headers = {}) {
    return {LoopbackServer::Response("200 OK", body, headers)};
}

// Built from the iterator range, so embedded NUL bytes are kept and binary bodies compare exactly.
std::string AsString(const ByteBlock& block) {
    return std::string(block.begin(), block.end());
}

// Header lines as sent, without the two that curl writes itself.
std::vector<std::string> BlockLines(const RecordedRequest& request) {
    // Host and Content-Length change with the port and the method, so they are dropped to let the
    // rest of the block be compared verbatim; rfind(prefix, 0) == 0 is a starts-with test.
    std::vector<std::string> lines;
    for (const std::string& line : request.headerLines) {
        if (line.rfind("Host:", 0) != 0 && line.rfind("Content-Length:", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(WebRequest, DefaultHeaderBlockByteForByte) {
    LoopbackServer server([](const RecordedRequest&) { return Ok("hello"); });
    const std::string url = server.Url("/fund/000961/index.htm?source=aladdin");
    std::string headers;
    // An empty header string asks for the defaults, and WebRequest writes back the block it used.
    const ByteBlock body = WebRequest(url, 0, {}, nullptr, nullptr, &headers);

    EXPECT_EQ(AsString(body), "hello");
    // The block written back joins its lines with CRLF and has no trailing CRLF. It leaves out the
    // User-Agent line, which the server still receives first, as the next check shows.
    EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url +
                           "\r\nAccept-Language: zh-cn\r\n"
                           "Content-Type: application/x-www-form-urlencoded");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The path and query go out unchanged as the request target.
    EXPECT_EQ(requests[0].requestLine, "GET /fund/000961/index.htm?source=aladdin HTTP/1.1");
    EXPECT_EQ(
        BlockLines(requests[0]),
        (std::vector<std::string>{"User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
                                  "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                                  "Content-Type: application/x-www-form-urlencoded"}));
    // Host carries the loopback address with the server's port.
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST(WebRequest, MethodFallbackAndBody) {
    LoopbackServer server([](const RecordedRequest&) { return Ok("x"); });
    // Method 1 is POST and 2 is HEAD; any other value, such as 0, 5 or -1, falls back to GET.
    const struct {
        int method;
        std::string verb;
    } cases[] = {{0, "GET"}, {5, "GET"}, {-1, "GET"}, {1, "POST"}, {2, "HEAD"}};
    for (const auto& c : cases) {
        // The byte block starts empty, so a POST sends the text argument and copies it into the
        // block; a GET leaves the block empty.
        ByteBlock bodyBytes;
        (void)WebRequest(server.Url("/m"), c.method, "a=1&b=2", nullptr, nullptr, nullptr, nullptr,
                         false, &bodyBytes);
        const RecordedRequest request = server.Requests().back();
        EXPECT_EQ(request.requestLine, c.verb + " /m HTTP/1.1") << "method " << c.method;
        if (c.method == 1) {
            EXPECT_EQ(request.body, "a=1&b=2");
            EXPECT_EQ(AsString(bodyBytes), "a=1&b=2");  // written back for the caller
        }
        if (c.verb == "GET") {
            EXPECT_TRUE(bodyBytes.empty()) << "method " << c.method;
        }
    }
    // A non-empty byte block wins over the text argument and is sent with its NUL, three bytes in
    // all.
    ByteBlock given{'z', 0, 'z'};
    (void)WebRequest(server.Url("/m"), 1, "ignored", nullptr, nullptr, nullptr, nullptr, false,
                     &given);
    EXPECT_EQ(server.Requests().back().body, std::string("z\0z", 3));
}

TEST(WebRequest, UserAgentAndCallerHeaderLines) {
    LoopbackServer server([](const RecordedRequest&) { return Ok("x"); });
    // A caller's User-Agent line replaces the default agent.
    std::string headers = "User-Agent: Foo";
    (void)WebRequest(server.Url("/ua"), 0, {}, nullptr, nullptr, &headers);
    EXPECT_EQ(server.Requests().back().Header("User-Agent"), "Foo");

    // The caller's Accept line replaces the default rather than adding a second one. A lower-case
    // referer line still leaves the default Referer line, carrying the URL, on the wire.
    headers = "Accept: text/html\r\nreferer: x";
    (void)WebRequest(server.Url("/ua"), 0, {}, nullptr, nullptr, &headers);
    const RecordedRequest request = server.Requests().back();
    int acceptLines = 0;
    // The colon in the prefix keeps Accept-Language out of the count.
    for (const auto& line : request.headerLines) acceptLines += line.rfind("Accept:", 0) == 0;
    EXPECT_EQ(acceptLines, 1);
    EXPECT_EQ(request.Header("Accept"), "text/html");
    EXPECT_NE(std::find(request.headerLines.begin(), request.headerLines.end(),
                        "Referer: " + server.Url("/ua")),
              request.headerLines.end());
}

// Set-Cookie is recognised in any case. The cookie string joins name=value pairs with "; " and
// drops attributes such as path, while the header block shows the name spelled Set-Cookie and
// begins with the status line.
TEST(WebRequest, ResponseCookiesAndSetCookieSpelling) {
    LoopbackServer server([](const RecordedRequest&) {
        return Ok("x", {"set-cookie: a=1; path=/", "SET-COOKIE: b=2"});
    });
    std::string responseCookies;
    std::string responseHeaders;
    (void)WebRequest(server.Url("/c"), 0, {}, nullptr, &responseCookies, nullptr, &responseHeaders);
    EXPECT_EQ(responseCookies, "a=1; b=2");
    EXPECT_NE(responseHeaders.find("\r\nSet-Cookie: a=1; path=/\r\n"), std::string::npos);
    EXPECT_NE(responseHeaders.find("\r\nSet-Cookie: b=2\r\n"), std::string::npos);
    EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST(WebRequest, CookiesAbsentSuppliedEmptySupplied) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.Target() == "/store") return Ok("x", {"Set-Cookie: stored=1; path=/"});
        if (request.Target() == "/jar") return Ok("x", {"Set-Cookie: jar=2; path=/"});
        return Ok("x");
    });
    // Absent: the process-wide store keeps the cookie and sends it next time (beside whatever
    // earlier tests in this process stored for the same address).
    (void)WebRequest(server.Url("/store"));
    (void)WebRequest(server.Url("/plain"));
    // The check uses find rather than equality, because cookies stored by earlier tests for the
    // same address go out too.
    EXPECT_NE(server.Requests().back().Header("Cookie").find("stored=1"), std::string::npos);

    // Supplied empty: no Cookie line, the store is bypassed, the jar receives the response's.
    std::string jar;
    (void)WebRequest(server.Url("/jar"), 0, {}, &jar);
    EXPECT_EQ(server.Requests().back().Header("Cookie"), "");
    EXPECT_EQ(jar, "jar=2");
    (void)WebRequest(server.Url("/plain"));
    EXPECT_NE(server.Requests().back().Header("Cookie").find("stored=1"), std::string::npos);
    // A cookie received through the jar never reaches the process-wide store.
    EXPECT_EQ(server.Requests().back().Header("Cookie").find("jar="), std::string::npos);

    // Supplied: sent as given, merged with the response's cookies.
    jar = "old=1; jar=0";
    std::string responseCookies;
    (void)WebRequest(server.Url("/jar"), 0, {}, &jar, &responseCookies);
    EXPECT_EQ(server.Requests().back().Header("Cookie"), "old=1; jar=0");
    // Merging puts the response's cookies first. A name the response sets (jar) replaces the old
    // value, and the remaining old cookies follow in their order.
    EXPECT_EQ(jar, "jar=2; old=1");
    EXPECT_EQ(responseCookies, "jar=2");
}

TEST(WebRequest, RedirectsFollowedUnlessRefused) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.Target() == "/r1") {
            return ScriptedReply{LoopbackServer::Response("302 Found", "moved", {"Location: /r2"})};
        }
        if (request.Target() == "/r2") {
            return ScriptedReply{
                LoopbackServer::Response("301 Moved", "moved", {"Location: /final"})};
        }
        return Ok("done", {"X-Final: yes"});
    });
    std::string responseHeaders;
    // Default redirect following takes /r1 through /r2 to /final and returns only the last body.
    EXPECT_EQ(
        AsString(WebRequest(server.Url("/r1"), 0, {}, nullptr, nullptr, nullptr, &responseHeaders)),
        "done");
    EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);  // the final response's
    EXPECT_NE(responseHeaders.find("X-Final: yes\r\n"), std::string::npos);

    // True as the eighth argument refuses redirects, so the first 302 is returned with its own
    // body and headers.
    EXPECT_EQ(AsString(WebRequest(server.Url("/r1"), 0, {}, nullptr, nullptr, nullptr,
                                  &responseHeaders, true)),
              "moved");
    EXPECT_NE(responseHeaders.find("Location: /r2\r\n"), std::string::npos);
}

// A chain of redirects is followed to its end up to twenty hops; a longer one (a loop) fails.
TEST(WebRequest, RedirectChainsUpToTwentyHops) {
    LoopbackServer server([](const RecordedRequest& request) {
        // The target encodes the hops left: "/3" redirects to "/2", and so on until "/0" answers
        // "end". Starting at "/n" therefore costs n redirects.
        const int left = std::atoi(request.Target().c_str() + 1);  // "/<hops left>"
        if (left == 0) return Ok("end");
        return ScriptedReply{
            LoopbackServer::Response("302 Found", "", {"Location: /" + std::to_string(left - 1)})};
    });
    const struct {
        int hops;
        const char* body;
    } cases[] = {{3, "end"}, {20, "end"}, {21, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(FetchPageText(server.Url("/" + std::to_string(c.hops))), c.body) << c.hops;
    }
}

// The raw header block comes back when it fits in 5000 bytes with a NUL after it, that is up
// to 4999 bytes; a block of 5000 comes back as 5000 spaces. The body comes either way.
TEST(WebRequest, HeaderBlockAtItsCap) {
    // Builds a response whose header block, from the status line through the CRLF of its last
    // header, is exactly blockBytes long. block measures that part with an empty X-F value, and
    // the filler of 'h' makes up the rest; if the empty form measured 40 bytes, 4999 would take
    // 4959 fillers.
    const auto reply = [](std::size_t blockBytes) {
        const std::string withoutFiller = LoopbackServer::Response("200 OK", "body", {"X-F: "});
        const std::size_t block = withoutFiller.find("\r\n\r\n") + 2;  // up to the blank line
        return LoopbackServer::Response("200 OK", "body",
                                        {"X-F: " + std::string(blockBytes - block, 'h')});
    };
    // 4999 bytes plus a NUL fit the 5000-byte buffer, but 5000 do not.
    for (const std::size_t bytes : {4999u, 5000u}) {
        const std::string response = reply(bytes);
        // A fresh server for each size; the handler holds response by reference, and the server is
        // destroyed before the loop moves on.
        LoopbackServer server([&](const RecordedRequest&) { return ScriptedReply{response}; });
        std::string responseHeaders;
        const ByteBlock body =
            WebRequest(server.Url("/h"), 0, {}, nullptr, nullptr, nullptr, &responseHeaders);
        EXPECT_EQ(AsString(body), "body") << bytes;
        const std::string expected =
            bytes < 5000 ? response.substr(0, bytes) : std::string(5000, ' ');
        EXPECT_EQ(responseHeaders, expected) << bytes;
    }
}

TEST(WebRequest, OversizedHeaderBlockIsNotDelivered) {
    // 5200 filler bytes push the block past the cap. The headers then come back as 5000 spaces and
    // the Set-Cookie line is not delivered either, yet the body still arrives.
    const std::string filler(5200, 'h');
    LoopbackServer server([&](const RecordedRequest&) {
        return Ok("body", {"Set-Cookie: a=1", "X-Filler: " + filler});
    });
    std::string responseHeaders;
    std::string responseCookies;
    const ByteBlock body =
        WebRequest(server.Url("/big"), 0, {}, nullptr, &responseCookies, nullptr, &responseHeaders);
    EXPECT_EQ(AsString(body), "body");
    EXPECT_EQ(responseHeaders, std::string(5000, ' '));
    EXPECT_EQ(responseCookies, "");
}

TEST(WebRequest, EmptyAndBinaryBodies) {
    // WebRequest returns all five bytes, while FetchPageText stops at the first NUL and gives "a".
    const std::string binary("a\0b\0c", 5);
    LoopbackServer server([&](const RecordedRequest& request) {
        return Ok(request.Target() == "/nul" ? binary : "");
    });
    EXPECT_TRUE(WebRequest(server.Url("/empty")).empty());
    EXPECT_EQ(AsString(WebRequest(server.Url("/nul"))), binary);
    EXPECT_EQ(FetchPageText(server.Url("/nul")), "a");
}

TEST(WebRequest, UrlWithoutPathAsksForRoot) {
    LoopbackServer server([](const RecordedRequest&) { return Ok("root"); });
    // A URL with no path asks for "/".
    EXPECT_EQ(FetchPageText("http://127.0.0.1:" + std::to_string(server.port())), "root");
    EXPECT_EQ(server.Requests().back().Target(), "/");
}

TEST(WebRequest, LineBreakInUrlInjectsNoHeaderLine) {
    // A code from a hand-edited watch file ends up in the URL, and the URL in the Referer line.
    LoopbackServer server([](const RecordedRequest&) { return Ok("x"); });
    const struct {
        const char* path;
        const char* target;
    } cases[] = {
        {"/f/1\r\nX-Injected: 1\r\n.htm", "/f/1%0D%0AX-Injected:%201%0D%0A.htm"},
        {"/f/1\nX-Injected: 1", "/f/1%0AX-Injected:%201"},
    };
    for (const auto& c : cases) {
        std::string cookies = "k=v\r\nX-Injected: 2";
        (void)WebRequest(server.Url(c.path), 0, {}, &cookies);
        const RecordedRequest request = server.Requests().back();
        EXPECT_EQ(request.Target(), c.target);
        // No header line named X-Injected arrives: the injected text only appears inside the
        // Referer value.
        EXPECT_EQ(request.Header("X-Injected"), "") << c.target;
        EXPECT_NE(request.Header("Referer").find("X-Injected: 1"), std::string::npos) << c.target;
        // In a cookie, CR and LF each become a space, so the one break yields two spaces.
        EXPECT_EQ(request.Header("Cookie"), "k=v  X-Injected: 2") << c.target;
    }
}

TEST(WebRequest, ProxyPrefixForPlainAndSecureUrls) {
    LoopbackServer proxy([](const RecordedRequest& request) {
        if (request.requestLine.rfind("CONNECT", 0) == 0) {
            return ScriptedReply{LoopbackServer::Response("403 Forbidden", "")};
        }
        return Ok("via proxy");
    });
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.port());
    // The .invalid host cannot be reached directly, so the body can only have come through the
    // proxy, given as host:port in the tenth argument. A plain URL is sent to the proxy as an
    // absolute target.
    const ByteBlock body = WebRequest("http://quotes.example.invalid/a?b=1", 0, {}, nullptr,
                                      nullptr, nullptr, nullptr, false, nullptr, proxyAddress);
    EXPECT_EQ(AsString(body), "via proxy");
    EXPECT_EQ(proxy.Requests().back().requestLine,
              "GET http://quotes.example.invalid/a?b=1 HTTP/1.1");

    // A secure URL (any case) goes through the proxy too, to port 443.
    EXPECT_TRUE(WebRequest("HTTPS://SECURE.EXAMPLE.INVALID/x", 0, {}, nullptr, nullptr, nullptr,
                           nullptr, false, nullptr, proxyAddress)
                    .empty());
    // The host is lower-cased for CONNECT. The proxy refuses it with 403, so the secure request
    // above returns nothing.
    EXPECT_EQ(proxy.Requests().back().requestLine.rfind("CONNECT secure.example.invalid:443 ", 0),
              0u);
}

TEST(WebRequest, EnvironmentProxyIsIgnored) {
    LoopbackServer server([](const RecordedRequest&) { return Ok("direct"); });
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("all_proxy", "http://127.0.0.1:9", 1);
    const std::string page = FetchPageText(server.Url("/d"));
    ::unsetenv("http_proxy");
    ::unsetenv("all_proxy");
    EXPECT_EQ(page, "direct");
}

TEST(WebRequest, FailuresGiveEmptyResults) {
    // The port of a server destroyed at the end of the block below, so nothing listens there.
    int closedPort = 0;
    {
        LoopbackServer gone([](const RecordedRequest&) { return Ok(""); });
        closedPort = gone.port();
    }
    std::string responseHeaders;
    std::string responseCookies = "untouched";
    EXPECT_TRUE(WebRequest("http://127.0.0.1:" + std::to_string(closedPort) + "/", 0, {}, nullptr,
                           &responseCookies, nullptr, &responseHeaders)
                    .empty());
    // On failure the header block is filled with 5000 spaces and the cookie string is cleared,
    // even though it held a value on entry.
    EXPECT_EQ(responseHeaders, std::string(5000, ' '));
    EXPECT_EQ(responseCookies, "");
    EXPECT_EQ(FetchPageText("http://127.0.0.1:" + std::to_string(closedPort) + "/"), "");

    LoopbackServer dropping([](const RecordedRequest&) {
        // Drop closes the connection without an answer, which gives a different phrase than a
        // refused connection.
        return ScriptedReply{"", 0, Action::Drop};
    });
    EXPECT_TRUE(WebRequest(dropping.Url("/drop")).empty());
    EXPECT_EQ(LastRequestFailure(), GbkFromUtf8("服务器没有响应"));
}

// The limits are process-wide. The fixture lowers the idle timeout to 1 s and the body cap to 64
// KiB, and TearDown puts back a default WebLimits so later tests see the defaults.
class LimitedWebRequest : public ::testing::Test {
protected:
    void SetUp() override {
        WebLimits limits;
        limits.idleTimeoutSeconds = 1;
        limits.maxBodyBytes = 64 * 1024;
        SetWebLimits(limits);
    }
    void TearDown() override { SetWebLimits(WebLimits{}); }
};

TEST_F(LimitedWebRequest, SlowServerWithinAndBeyondTheIdleLimit) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.Target() == "/hang") return ScriptedReply{"", 0, Action::Hang};
        // The reply to every other target waits 200 ms, well inside the 1 s idle limit. A hang
        // outlasts that limit and leaves the timeout phrase.
        return ScriptedReply{LoopbackServer::Response("200 OK", "late"), 200};
    });
    EXPECT_EQ(FetchPageText(server.Url("/slow")), "late");
    EXPECT_EQ(FetchPageText(server.Url("/hang")), "");
    EXPECT_EQ(LastRequestFailure(), GbkFromUtf8("服务器响应超时"));
}

// The descriptors of this process that are connected to `port` on the loopback and would pass
// to a program it starts (no close-on-exec).
std::vector<int> InheritableClientSockets(int port) {
    std::vector<int> found;
    // Each entry's name is a descriptor number. getpeername fails for files and unconnected
    // sockets, so only connected IPv4 sockets whose peer is the port are tested for a clear
    // FD_CLOEXEC flag.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) {
            continue;
        }
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) found.push_back(fd);
    }
    return found;
}

TEST_F(LimitedWebRequest, ARequestsSocketsPassToNoChildProgram) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedReply{"", 0, Action::Hang};
    });
    // The hanging request runs on its own thread under a 3 s deadline, so its socket stays open
    // while this thread checks it. join then waits for the deadline to end it.
    std::thread request([&server] {
        RequestDeadline deadline(std::chrono::milliseconds(3000));
        (void)WebRequest(server.Url("/hang"));
    });
    ASSERT_TRUE([&] {
        // Waits up to 5 s (500 × 10 ms) for the server to see the connection before looking at
        // descriptors.
        for (int i = 0; i < 500 && server.Connections() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return server.Connections() > 0;
    }());
    EXPECT_EQ(InheritableClientSockets(server.port()), std::vector<int>{});
    request.join();
}

TEST_F(LimitedWebRequest, BodyLargerThanTheCapIsAbandoned) {
    LoopbackServer server([](const RecordedRequest& request) {
        // The target gives the body size in bytes.
        return Ok(std::string(std::stoul(request.Target().substr(1)), 'b'));  // "/<bytes>"
    });
    const std::size_t cap = 64 * 1024;
    const struct {
        std::size_t bytes;
        bool kept;
    } cases[] = {{60 * 1024, true}, {cap, true}, {cap + 1, false}, {100 * 1024, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(WebRequest(server.Url("/" + std::to_string(c.bytes))).size(),
                  c.kept ? c.bytes : 0u)
            << c.bytes;
        EXPECT_EQ(LastRequestFailure(), c.kept ? "" : GbkFromUtf8("页面过大")) << c.bytes;
    }
}

// The soft limit is lowered to 256, and RaiseOpenFileLimit must lift it to the hard limit. A hard
// limit under 512 skips the test; the saved limits are put back at the end.
TEST(WebAccess, OpenFileLimitIsRaisedToTheHardLimit) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 512) GTEST_SKIP() << "hard limit too low to lower the soft one";
    rlimit lowered = saved;
    lowered.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    RaiseOpenFileLimit();
    rlimit raised{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
    setrlimit(RLIMIT_NOFILE, &saved);
}

// The defaults: 10 s to connect, 60 s idle, a 32 MiB body cap and a 20 s deadline.
TEST(WebLimits, DefaultsBoundWaitsAndBodies) {
    const WebLimits defaults;
    EXPECT_EQ(defaults.connectTimeoutSeconds, 10);
    EXPECT_EQ(defaults.idleTimeoutSeconds, 60);
    EXPECT_EQ(defaults.maxBodyBytes, 32u * 1024 * 1024);
    EXPECT_EQ(defaults.defaultDeadline, milliseconds(20000));
}

// With no scope, Current gives the default deadline. Nested scopes stack, the innermost on this
// thread wins, another thread still sees the fallback, and leaving a scope restores the outer
// value.
TEST(RequestDeadline, InnermostScopeOfThisThreadWins) {
    const milliseconds fallback = RequestDeadline::Current();
    EXPECT_EQ(fallback, WebLimits{}.defaultDeadline);
    {
        RequestDeadline outer(milliseconds(15000));
        {
            RequestDeadline inner(kShortDeadline);
            EXPECT_EQ(RequestDeadline::Current(), kShortDeadline);
            milliseconds onAnotherThread{};
            std::thread([&] { onAnotherThread = RequestDeadline::Current(); }).join();
            EXPECT_EQ(onAnotherThread, fallback);
        }
        EXPECT_EQ(RequestDeadline::Current(), milliseconds(15000));
    }
    EXPECT_EQ(RequestDeadline::Current(), fallback);
}

// Servers that keep a request alive without ever going idle, or never answer: only the deadline
// ends them. Without it the drip would take 20 s, the endless body 2.5 s, the hang 60 s. Each
// ends only once its own deadline has passed: the scope gives every request the whole deadline
// (less a millisecond or so, which curl's timer may round away; load only makes a request later).
TEST(RequestDeadline, EndsRequestsThatWouldNotEndInTime) {
    LoopbackServer server([](const RecordedRequest& request) {
        ScriptedReply reply = Ok("in time");
        if (request.Target() == "/hang") {
            reply.action = Action::Hang;
        } else if (request.Target() == "/drip") {
            reply = Ok(std::string(200, 'd'));
            reply.pauseMilliseconds = 100;  // one byte at a time
        } else if (request.Target() == "/huge") {
            // 16 MiB in 64 KiB pieces is 256 pieces, which at 10 ms each gives the 2.5 s above; it
            // stays under the 32 MiB default cap, so only the deadline can end it.
            reply = Ok(std::string(16u << 20, 'h'));  // under the body cap within the deadline
            reply.pauseMilliseconds = 10;
            reply.pieceBytes = 64u << 10;
        }
        return reply;
    });
    // One scope covers all three requests, yet each is expected to last the whole 300 ms rather
    // than what remains of it.
    RequestDeadline scope(kShortDeadline);
    for (const char* path : {"/drip", "/hang", "/huge"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(WebRequest(server.Url(path)).empty()) << path;
        // The clock starts just before the call, so a request cut short would show well under 295
        // ms.
        EXPECT_GE(std::chrono::steady_clock::now() - start, kShortDeadline - milliseconds(5))
            << path;
    }
}

// A reply that ends by itself comes whole: a deadline ends only the requests that outlast it.
// The deadline is one a caller at a button would choose, far beyond what a loopback reply takes
// on a loaded machine, so the reply ends first whatever the load.
TEST(RequestDeadline, KeepsRequestsThatEndInTime) {
    LoopbackServer server([](const RecordedRequest&) { return Ok("in time"); });
    RequestDeadline scope(milliseconds(15000));
    EXPECT_EQ(FetchPageText(server.Url("/quick")), "in time");
}

TEST(RequestDeadline, SetOnTheThreadThatFetches) {
    LoopbackServer server([](const RecordedRequest&) {
        ScriptedReply reply = Ok(std::string(100, 'd'));
        reply.pauseMilliseconds = 100;  // about 18 s for the whole reply
        return reply;
    });
    // As a caller that hands its fetch to a helper thread does: the scope lives in the fetch.
    ByteBlock body{'x'};
    std::thread([&] {
        RequestDeadline scope(kShortDeadline);
        body = WebRequest(server.Url("/drip"));
    }).join();
    EXPECT_TRUE(body.empty());
}

// Why a request brought no page, on the thread that made it: empty for a page, a Chinese phrase
// for no connection or a status of 400 and more. Each failure is one line on standard error with
// its host and curl's own words, at most one a second per host.
TEST(LastRequestFailure, SaysWhyAndLogsEachHostAtMostOnceASecond) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.Target() == "/missing") {
            return ScriptedReply{LoopbackServer::Response("404 Not Found", "gone")};
        }
        // 399 is below 400, so it counts as a page and leaves no failure text.
        if (request.Target() == "/399") return ScriptedReply{LoopbackServer::Response("399 X", "")};
        if (request.Target() == "/400") {
            return ScriptedReply{LoopbackServer::Response("400 Bad Request", "")};
        }
        return Ok("page");
    });
    std::string closed[2];
    // Each server is destroyed at the end of its turn, which gives two closed ports and so two
    // hosts in the log.
    for (std::string& url : closed) {
        LoopbackServer gone([](const RecordedRequest&) { return Ok(""); });
        url = gone.Url("/");
    }
    (void)WebRequest(server.Url("/"));
    EXPECT_EQ(LastRequestFailure(), "");
    EXPECT_EQ(AsString(WebRequest(server.Url("/missing"))), "gone");  // the body still comes
    EXPECT_EQ(LastRequestFailure(), GbkFromUtf8("网页不存在（状态码 404）"));
    (void)WebRequest(server.Url("/399"));
    EXPECT_EQ(LastRequestFailure(), "");
    (void)WebRequest(server.Url("/400"));
    EXPECT_EQ(LastRequestFailure(), GbkFromUtf8("请求无效（状态码 400）"));

    // stderr is flushed before fd 2 is pointed at a temporary file, so earlier output stays out of
    // it; fd 2 is saved with dup and restored after a second flush.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    const int savedStderr = dup(2);
    dup2(fileno(capture), 2);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kTries = 20;
    // Twenty tries against two hosts make 40 failures, far more than one log line a second would
    // allow.
    for (int i = 0; i < kTries; ++i) {
        for (const std::string& url : closed) {
            (void)WebRequest(url);
            EXPECT_EQ(LastRequestFailure(), GbkFromUtf8("连接被拒绝"));
        }
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    std::rewind(capture);
    std::string logged;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, capture) != nullptr) logged += buffer;
    std::fclose(capture);
    for (const std::string& url : closed) {
        const std::string host = url.substr(7, url.size() - 8);  // "127.0.0.1:port"
        int lines = 0;
        for (std::size_t at = logged.find(host + " failed"); at != std::string::npos;
             at = logged.find(host + " failed", at + 1)) {
            ++lines;
        }
        EXPECT_GE(lines, 1) << logged;
        EXPECT_NE(logged.find(host + " failed: Failed to connect"), std::string::npos) << logged;
        EXPECT_LE(lines, 1 + seconds) << logged;  // one line a second at most, not one a try
    }
}

}  // namespace

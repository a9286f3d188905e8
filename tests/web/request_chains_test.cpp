#include "web/request_chains.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/web_environment.h"
#include "web/request_deadline.h"
#include "web/web_access.h"
#include "web/web_request.h"

namespace {

// A host name that only this test knows: the look-up below answers it with 127.0.0.1 and counts
// how often it was asked.
constexpr const char* kCountedHost = "chains.test";
std::atomic<int> g_countedLookups{0};

}  // namespace

// Stands in for the C library's look-up (curl's resolver threads call it), so the test can count
// the look-ups of its own host name; every other name goes to the real one.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && std::strcmp(node, kCountedHost) == 0) {
        ++g_countedLookups;
        return real("127.0.0.1", service, hints, result);
    }
    return real(node, service, hints, result);
}

namespace {

using Action = ScriptedReply::Action;

ScriptedReply Ok(const std::string& body) {
    return {LoopbackServer::Response("200 OK", body)};
}

// What one chain saw, in order: "url:<path>" when asked for its next URL, "body:<text>" for
// each response, "end" when it had no further URL.
using Events = std::vector<std::vector<std::string>>;

// Chains of `steps` requests each, to /c<chain>/s<step> of `server`.
Events RunChains(const LoopbackServer& server, int chains, int steps) {
    Events events(static_cast<std::size_t>(chains));
    std::vector<int> made(static_cast<std::size_t>(chains), 0);
    RunRequestChains(
        chains,
        [&](int chain) -> std::optional<GbkText> {
            auto& seen = events[static_cast<std::size_t>(chain)];
            int& step = made[static_cast<std::size_t>(chain)];
            if (step == steps) {
                seen.push_back("end");
                return std::nullopt;
            }
            const std::string path = "/c" + std::to_string(chain) + "/s" + std::to_string(step++);
            seen.push_back("url:" + path);
            return server.Url(path);
        },
        [&](int chain, ByteBlock body) {
            events[static_cast<std::size_t>(chain)].push_back(
                "body:" + std::string(body.begin(), body.end()));
        });
    return events;
}

// Every chain's first request is in flight before any is answered (as many chains as the host
// may have connections): the server holds each first request until all of them have arrived (or
// a generous wait has passed, which fails the test). Each chain's next request starts only after
// its previous body has been delivered.
TEST(RequestChains, AllChainsAtOnceEachInItsOwnOrder) {
    const int kChains = CurrentWebLimits().maxHostConnections;
    std::mutex mutex;
    std::condition_variable allArrived;
    int firstRequests = 0;
    LoopbackServer server([&](const RecordedRequest& request) {
        const std::string target = request.Target();
        if (target.ends_with("/s0")) {
            std::unique_lock lock(mutex);
            ++firstRequests;
            allArrived.notify_all();
            if (!allArrived.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return firstRequests == kChains; })) {
                return Ok("alone");
            }
        }
        return Ok(target);
    });
    RequestDeadline scope(std::chrono::seconds(20));
    const Events events = RunChains(server, kChains, 2);
    for (int chain = 0; chain < kChains; ++chain) {
        const std::string prefix = "/c" + std::to_string(chain);
        EXPECT_EQ(
            events[static_cast<std::size_t>(chain)],
            (std::vector<std::string>{"url:" + prefix + "/s0", "body:" + prefix + "/s0",
                                      "url:" + prefix + "/s1", "body:" + prefix + "/s1", "end"}));
    }
    EXPECT_EQ(server.Requests().size(), 2u * static_cast<std::size_t>(kChains));
}

// A request that fails gives its chain an empty body, as WebRequest would, and the chain goes
// on; the others are not held up past the deadline.
TEST(RequestChains, FailuresGiveEmptyBodiesAndChainsGoOn) {
    LoopbackServer server([](const RecordedRequest& request) {
        const std::string target = request.Target();
        if (target == "/c0/s0") return ScriptedReply{"", 0, Action::Hang};
        if (target == "/c1/s0") return ScriptedReply{"", 0, Action::Drop};
        if (target == "/c2/s0") return ScriptedReply{LoopbackServer::Response("500 Oops", "")};
        return Ok("ok");
    });
    RequestDeadline scope(std::chrono::milliseconds(500));
    const Events events = RunChains(server, 4, 2);
    for (int chain = 0; chain < 3; ++chain) {
        const auto& seen = events[static_cast<std::size_t>(chain)];
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[1], "body:") << chain;
        EXPECT_EQ(seen[3], "body:ok") << chain;
    }
    EXPECT_EQ(events[3][1], "body:ok");
}

// The first request to a host goes ahead alone and the others wait for it to connect; when it
// cannot connect they still run, each failing for itself, and their chains go on.
TEST(RequestChains, ChainsWaitingForAHostThatFailsStillRun) {
    int closedPort = 0;
    {
        LoopbackServer gone([](const RecordedRequest&) { return Ok(""); });
        closedPort = gone.port();
    }
    LoopbackServer live([](const RecordedRequest&) { return Ok("ok"); });
    constexpr int kChains = 6;
    std::vector<std::vector<std::string>> bodies(kChains);
    RunRequestChains(
        kChains,
        [&](int chain) -> std::optional<GbkText> {
            switch (bodies[static_cast<std::size_t>(chain)].size()) {
                case 0:
                    return "http://127.0.0.1:" + std::to_string(closedPort) + "/";
                case 1:
                    return live.Url("/second");
                default:
                    return std::nullopt;
            }
        },
        [&](int chain, ByteBlock body) {
            bodies[static_cast<std::size_t>(chain)].emplace_back(body.begin(), body.end());
        });
    for (const auto& seen : bodies) EXPECT_EQ(seen, (std::vector<std::string>{"", "ok"}));
    EXPECT_EQ(live.Requests().size(), static_cast<std::size_t>(kChains));
}

TEST(RequestChains, UnreachableHostAndChainsWithoutRequests) {
    int closedPort = 0;
    {
        LoopbackServer gone([](const RecordedRequest&) { return Ok(""); });
        closedPort = gone.port();
    }
    std::vector<std::string> bodies;
    int asked = 0;
    RunRequestChains(
        3,
        [&](int chain) -> std::optional<GbkText> {
            ++asked;
            if (chain != 1 || !bodies.empty()) return std::nullopt;  // chains 0 and 2: nothing
            return "http://127.0.0.1:" + std::to_string(closedPort) + "/";
        },
        [&](int, ByteBlock body) { bodies.emplace_back(body.begin(), body.end()); });
    EXPECT_EQ(bodies, std::vector<std::string>{""});
    EXPECT_EQ(asked, 4);

    RunRequestChains(
        0, [](int) -> std::optional<GbkText> { return "http://127.0.0.1:1/"; },
        [](int, ByteBlock) { ADD_FAILURE() << "no chain, no body"; });
}

// Sets the connection limit per host for one test.
class HostLimit {
public:
    explicit HostLimit(int connections) {
        WebLimits limits = CurrentWebLimits();
        limits.maxHostConnections = connections;
        SetWebLimits(limits);
    }
    ~HostLimit() { SetWebLimits(WebLimits{}); }
    HostLimit(const HostLimit&) = delete;
    HostLimit& operator=(const HostLimit&) = delete;
};

// One request per chain to `url(chain)`; the bodies by chain.
std::vector<std::string> RunOneEach(
    int chains, const std::function<std::string(int)>& url,
    std::chrono::milliseconds within = std::chrono::milliseconds::max()) {
    std::vector<std::string> bodies(static_cast<std::size_t>(chains), "<none>");
    std::vector<bool> asked(static_cast<std::size_t>(chains), false);
    RunRequestChains(
        chains,
        [&](int chain) -> std::optional<GbkText> {
            if (asked[static_cast<std::size_t>(chain)]) return std::nullopt;
            asked[static_cast<std::size_t>(chain)] = true;
            return url(chain);
        },
        [&](int chain, ByteBlock body) {
            bodies[static_cast<std::size_t>(chain)] = std::string(body.begin(), body.end());
        },
        within);
    return bodies;
}

// A site sees no more connections at once than the limit (the build's default of 6, and a
// smaller one), every chain completes, and connections are reused: no more are made than the
// limit. The server answers slowly enough for the requests to pile up.
TEST(RequestChains, NoMoreConnectionsToAHostThanTheLimitAndEachReused) {
    ASSERT_EQ(WebLimits{}.maxHostConnections, 6);
    for (const int limit : {6, 2}) {
        HostLimit scope(limit);
        LoopbackServer server(
            [](const RecordedRequest& request) {
                return ScriptedReply{LoopbackServer::KeepAliveResponse("200 OK", request.Target()),
                                     30};
            },
            true);
        RequestDeadline deadline(std::chrono::seconds(20));
        constexpr int kChains = 40;
        const Events events = RunChains(server, kChains, 2);
        for (int chain = 0; chain < kChains; ++chain) {
            const std::string prefix = "/c" + std::to_string(chain);
            EXPECT_EQ(events[static_cast<std::size_t>(chain)][3], "body:" + prefix + "/s1");
        }
        EXPECT_EQ(server.Requests().size(), 2u * kChains);
        EXPECT_LE(server.PeakConnections(), limit) << "limit " << limit;
        EXPECT_GE(server.PeakConnections(), 2) << "the chains ran one at a time";
        EXPECT_LE(server.Connections(), limit) << "connections were not reused";
    }
}

// Requests that follow each other on one handle (one connection allowed) each send their own
// URL and Referer and the user agent, and the cookies an earlier response set.
TEST(RequestChains, AReusedHandleSendsEachRequestsOwnLinesAndTheCookies) {
    HostLimit scope(1);
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.Target() == "/c0/s0") {
            return ScriptedReply{
                LoopbackServer::Response("200 OK", "first", {"Set-Cookie: reused=yes; path=/"})};
        }
        return Ok(request.Target());
    });
    RequestDeadline deadline(std::chrono::seconds(20));
    const Events events = RunChains(server, 1, 3);
    ASSERT_EQ(events[0].size(), 7u);
    EXPECT_EQ(events[0][5], "body:/c0/s2");
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t step = 0; step < requests.size(); ++step) {
        const std::string url = server.Url("/c0/s" + std::to_string(step));
        EXPECT_EQ(requests[step].Target(), "/c0/s" + std::to_string(step));
        EXPECT_EQ(requests[step].Header("Referer"), url);
        EXPECT_EQ(requests[step].Header("User-Agent"),
                  "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
        const bool cookieSent =
            requests[step].Header("Cookie").find("reused=yes") != std::string::npos;
        EXPECT_EQ(cookieSent, step > 0) << "step " << step;
    }
}

// A request's deadline starts when its turn comes, not while it waits in its host's line: with
// one connection, twelve answers of 100 ms each take longer than one request's deadline, and
// every one of them still arrives.
TEST(RequestChains, WaitingForATurnDoesNotEatARequestsDeadline) {
    HostLimit scope(1);
    LoopbackServer server([](const RecordedRequest& request) {
        return ScriptedReply{LoopbackServer::Response("200 OK", request.Target()), 100};
    });
    RequestDeadline deadline(std::chrono::milliseconds(1000));
    const auto bodies =
        RunOneEach(12, [&](int chain) { return server.Url("/" + std::to_string(chain)); });
    for (int chain = 0; chain < 12; ++chain) {
        EXPECT_EQ(bodies[static_cast<std::size_t>(chain)], "/" + std::to_string(chain));
    }
}

// A run ends within its time: requests still running are cut short, and those whose turn has
// not come fail without going out. Forty chains to a site that never answers, each request
// allowed 20 s: only the first six ever reach the site.
TEST(RequestChains, EverythingEndsWithinTheRunsTime) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedReply{"", 0, Action::Hang};
    });
    RequestDeadline deadline(std::chrono::seconds(20));
    std::vector<std::string> reasons;
    int bodies = 0;
    std::vector<bool> asked(40, false);
    RunRequestChains(
        40,
        [&](int chain) -> std::optional<GbkText> {
            if (asked[static_cast<std::size_t>(chain)]) return std::nullopt;
            asked[static_cast<std::size_t>(chain)] = true;
            return server.Url("/");
        },
        [&](int, ByteBlock body) {
            ++bodies;
            EXPECT_TRUE(body.empty());
            reasons.push_back(LastRequestFailure());
        },
        std::chrono::milliseconds(700));
    EXPECT_EQ(bodies, 40);
    EXPECT_LE(server.Requests().size(), 6u);
    for (const std::string& reason : reasons) EXPECT_FALSE(reason.empty());
}

// Fault injection: no request can go out (the run's time is already up). Every chain still gets
// a failed body for each URL it gave and is asked again, never twice for the same step, and ends.
TEST(RequestChains, RequestsThatCannotStartStillMoveTheirChainsOn) {
    LoopbackServer server([](const RecordedRequest&) { return Ok("x"); });
    constexpr int kChains = 30;  // more than may run at once
    std::vector<int> given(kChains, 0);
    std::vector<int> taken(kChains, 0);
    RunRequestChains(
        kChains,
        [&](int chain) -> std::optional<GbkText> {
            auto index = static_cast<std::size_t>(chain);
            if (given[index] != taken[index]) {
                ADD_FAILURE() << "chain " << chain << " asked again without a body";
                return std::nullopt;
            }
            if (given[index] == 2) return std::nullopt;
            ++given[index];
            return server.Url("/");
        },
        [&](int chain, ByteBlock body) {
            EXPECT_TRUE(body.empty());
            EXPECT_FALSE(LastRequestFailure().empty());
            ++taken[static_cast<std::size_t>(chain)];
        },
        std::chrono::milliseconds(0));
    EXPECT_EQ(taken, std::vector<int>(kChains, 2));
    EXPECT_TRUE(server.Requests().empty());
}

// Waiting on a site that does not answer costs no processor time: the runner sleeps in curl's
// poll between events instead of spinning.
TEST(RequestChains, WaitingSpendsNoProcessorTime) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedReply{"", 0, Action::Hang};
    });
    RequestDeadline deadline(std::chrono::milliseconds(800));
    const auto threadTime = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    const auto cpuBefore = threadTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    (void)RunOneEach(4, [&](int) { return server.Url("/"); });
    const auto cpu = threadTime() - cpuBefore;
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    EXPECT_LT(cpu * 4, wall) << "the wait spun";
}

// A host's name is looked up once, however many chains go to it at once.
TEST(RequestChains, AHostIsLookedUpOnce) {
    LoopbackServer server([](const RecordedRequest&) { return Ok("ok"); });
    const std::string url =
        std::string("http://") + kCountedHost + ":" + std::to_string(server.port()) + "/";
    g_countedLookups = 0;
    const auto bodies = RunOneEach(12, [&](int) { return url; });
    EXPECT_EQ(bodies, std::vector<std::string>(12, "ok"));
    EXPECT_EQ(g_countedLookups.load(), 1);
}

}  // namespace

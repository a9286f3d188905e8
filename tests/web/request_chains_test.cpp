#include "web/request_chains.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/web_environment.h"
#include "web/request_deadline.h"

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

// Every chain's first request is in flight before any is answered: the server holds each first
// request until all of them have arrived (or a generous wait has passed, which fails the test).
// Each chain's next request starts only after its previous body has been delivered.
TEST(RequestChains, AllChainsAtOnceEachInItsOwnOrder) {
    constexpr int kChains = 12;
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
    EXPECT_EQ(server.Requests().size(), 2u * kChains);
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

}  // namespace

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "text/charset.h"
#include "web/curl_library.h"
#include "web/request_chains.h"
#include "web/web_access.h"
#include "web/web_request.h"

namespace {

constexpr const char* kMissing = "libqinghe-test-no-such-curl.so.4";

// Points the process at a library that does not exist before anything loads libcurl.
class MissingCurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SetCurlLibraryName(kMissing);
        InitWebAccess();
    }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MissingCurlEnvironment);

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// One test, so that its first request is the process's first use of libcurl wherever it runs.
TEST(MissingCurlLibrary, EveryRequestFailsWithTheReasonAndOneLogLine) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedReply{LoopbackServer::Response("200 OK", "hi")};
    });
    const GbkText reason = GbkFromUtf8(std::string("无法载入网络库 ") + kMissing);

    testing::internal::CaptureStderr();
    const ByteBlock single = WebRequest(server.Url("/single"));
    const std::string singleFailure = LastRequestFailure();

    std::vector<std::string> chainFailures;
    std::vector<int> made(2, 0);
    RunRequestChains(
        2,
        [&](int chain) -> std::optional<GbkText> {
            if (made[static_cast<std::size_t>(chain)]++ == 2) return std::nullopt;
            return server.Url("/chain");
        },
        [&](int, ByteBlock body) {
            EXPECT_TRUE(body.empty());
            chainFailures.push_back(LastRequestFailure());
        });
    const ByteBlock inTurn = WebRequestInTurn(server.Url("/in-turn"));
    const std::string inTurnFailure = LastRequestFailure();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(single.empty());
    EXPECT_EQ(singleFailure, reason);
    EXPECT_EQ(chainFailures, std::vector<std::string>(4, reason));
    EXPECT_TRUE(inTurn.empty());
    EXPECT_EQ(inTurnFailure, reason);
    EXPECT_TRUE(server.Requests().empty());
    // One line, naming the file and the loader's own words, however many requests failed.
    EXPECT_EQ(CountOf(log, "qinghe: cannot load"), 1u) << log;
    EXPECT_NE(log.find(std::string(kMissing) + ": "), std::string::npos) << log;
    EXPECT_TRUE(CurlLibraryFailed());
}

// The stand-ins fail as libcurl does, so that every caller's own failure path takes over.
TEST(MissingCurlLibrary, StandInsFailAsLibcurlDoes) {
    const CurlLibrary& curl = Curl();
    EXPECT_NE(curl.global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    EXPECT_EQ(curl.easy_init(), nullptr);
    EXPECT_EQ(curl.multi_init(), nullptr);
    EXPECT_EQ(curl.share_init(), nullptr);
    EXPECT_EQ(SharedCookieStore(), nullptr);
    EXPECT_NE(std::string(curl.easy_strerror(CURLE_FAILED_INIT)), "");
    EXPECT_EQ(curl.slist_append(nullptr, "Accept: */*"), nullptr);
}

}  // namespace

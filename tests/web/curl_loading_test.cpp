#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/loopback_server.h"
#include "support/web_environment.h"
#include "web/curl_library.h"
#include "web/web_request.h"

namespace {

// Whether a file of the library's name is mapped into this process: "libcurl.so.4" maps as
// /usr/lib/.../libcurl.so.4.8.0.
bool CurlMapped() {
    const std::string name = CurlLibraryName();
    const std::string stem = "/" + name.substr(0, name.find(".so") + 3);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(stem) != std::string::npos) return true;
    }
    return false;
}

// The process has set up web access (the environment) and started a server, but made no request:
// libcurl is not there yet. The first request brings it.
TEST(CurlLoading, LoadedAtTheFirstRequest) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedReply{LoopbackServer::Response("200 OK", "hi")};
    });
    ASSERT_FALSE(CurlMapped()) << CurlLibraryName() << " is mapped before any request";

    const ByteBlock body = WebRequest(server.Url("/first"));

    EXPECT_EQ(std::string(body.begin(), body.end()), "hi");
    EXPECT_EQ(LastRequestFailure(), "");
    EXPECT_TRUE(CurlMapped()) << CurlLibraryName() << " is not mapped after a request";
    EXPECT_FALSE(CurlLibraryFailed());
}

// GnuTLS, loaded with libcurl, skips setting itself up when the program exports the function
// that says so: the dynamic loader finds it in the program, before and after libcurl comes.
TEST(CurlLoading, GnuTlsFindsTheProgramsWordToSkipItsSetUp) {
    using Skip = int (*)();
    const auto before = reinterpret_cast<Skip>(dlsym(RTLD_DEFAULT, "_gnutls_global_init_skip"));
    ASSERT_NE(before, nullptr) << "the program does not export _gnutls_global_init_skip";
    EXPECT_EQ(before(), 1);
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedReply{LoopbackServer::Response("200 OK", "hi")};
    });
    (void)WebRequest(server.Url("/"));
    EXPECT_EQ(reinterpret_cast<Skip>(dlsym(RTLD_DEFAULT, "_gnutls_global_init_skip")), before);
}

}  // namespace

// A session that ends without a close request keeps the lists: a termination signal saves them
// (without the farewell) and ends the program by that signal, also while its window is hidden in
// the tray, while its user-interface thread hangs, and while the start-up waits on the update
// check.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/child_process.h"
#include "support/temp_dir.h"

namespace {

TEST(SessionEnd, ASignalSavesTheListsWithoutAWord) {
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto& c : cases) {
        TempDir files;
        TempDir runtime;
        files.Write("pz1.ini", "gx=0|");  // no update check
        const pid_t child =
            StartChild(QINGHE_START_PROBE, {"signal", files.path().string()},
                       {{"TMPDIR", runtime.path().string()}, {"XDG_RUNTIME_DIR", ""}});
        ASSERT_TRUE(WaitUntil([&] { return files.Exists("ready"); })) << c.name;
        // The row was added without a save: only the signal's save can put it in the file.
        EXPECT_FALSE(files.Exists("pz.ini")) << c.name;
        kill(child, c.signal);
        // Ended by the signal itself, as a parent expects of these signals.
        EXPECT_EQ(WaitForKillingSignal(child), c.signal) << c.name;
        EXPECT_NE(files.Read("pz.ini").find("000961"), std::string::npos) << c.name;
        EXPECT_TRUE(files.Exists("gp.ini")) << c.name;
        EXPECT_FALSE(files.Exists("message")) << c.name << ": no farewell, no message";
        EXPECT_FALSE(files.Exists(".qinghe.lock")) << c.name << ": the lock is given up";
    }
}

// Whether `signal` is still pending for process `pid` (sent but not yet delivered).
bool Pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        for (const char* field : {"SigPnd:", "ShdPnd:"}) {
            if (line.starts_with(field) &&
                ((std::stoull(line.substr(std::strlen(field)), nullptr, 16) >> (signal - 1)) & 1)) {
                return true;
            }
        }
    }
    return false;
}

TEST(SessionEnd, ASecondSignalEndsAHangingEndAtOnce) {
    TempDir files;
    TempDir runtime;
    files.Write("pz1.ini", "gx=0|");
    const pid_t child = StartChild(QINGHE_START_PROBE, {"stuck", files.path().string()},
                                   {{"TMPDIR", runtime.path().string()}, {"XDG_RUNTIME_DIR", ""}});
    ASSERT_TRUE(WaitUntil([&] { return files.Exists("ready"); }));
    // The user-interface thread no longer handles events: the first signal's save never comes.
    kill(child, SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return !Pending(child, SIGTERM); }));
    kill(child, SIGINT);
    // Well before the limit; the old behaviour swallowed the second signal and hung for good.
    EXPECT_EQ(WaitForKillingSignal(child, std::chrono::seconds(10)), SIGINT);
}

// A loopback listener that accepts connections but never answers: a request to it hangs until
// its deadline.
class SilentServer {
public:
    SilentServer() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_fd, 8) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(m_fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] int Port() const { return m_port; }
    // Whether a connection has come (it is taken and kept open, unanswered).
    bool Connected() {
        const int connection = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) return false;
        m_connections.push_back(connection);
        return true;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_connections;
};

TEST(SessionEnd, ASignalDuringTheStartUpUpdateCheckIsActedOnAtOnce) {
    SilentServer site;
    ASSERT_NE(site.Port(), 0);
    TempDir files;
    TempDir runtime;
    const pid_t child = StartChild(QINGHE_START_PROBE,
                                   {"checking", files.path().string(), std::to_string(site.Port())},
                                   {{"TMPDIR", runtime.path().string()}, {"XDG_RUNTIME_DIR", ""}});
    // The check's request has reached the site; it waits 10 s for an answer that never comes.
    ASSERT_TRUE(WaitUntil([&] { return site.Connected(); }));
    kill(child, SIGTERM);
    // Well within the check's own deadline.
    EXPECT_EQ(WaitForKillingSignal(child, std::chrono::seconds(5)), SIGTERM);
    EXPECT_FALSE(files.Exists("ready")) << "the window was never shown";
    EXPECT_FALSE(files.Exists("pz.ini")) << "no list was loaded, so none is saved";
}

}  // namespace

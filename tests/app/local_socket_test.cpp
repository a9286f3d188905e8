#include "app/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace {

using std::chrono::milliseconds;

class LocalSocket : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/local-socket-test.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Runs `ask` on another thread while this one serves events, and gives its result.
    static AskResult AskWhileServing(const std::function<AskResult()>& ask) {
        auto asked = std::async(std::launch::async, ask);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (asked.wait_for(milliseconds(0)) == std::future_status::ready) loop.quit();
        });
        poll.start(5);
        loop.exec();
        return asked.get();
    }

    std::string m_folder;
};

// Only the user may connect, and the socket never takes the place of what has the name already.
TEST_F(LocalSocket, TheSocketIsTheUsersAloneAndReplacesNothing) {
    const std::string path = m_folder + "/made.socket";
    const int fd = ListenPrivately(path);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::close(fd);
    // Nothing of the making is left beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    const std::string taken = m_folder + "/taken.socket";
    std::ofstream(taken) << "a user's file";
    EXPECT_EQ(ListenPrivately(taken), -1);
    std::ifstream kept(taken);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "a user's file");

    EXPECT_EQ(ListenPrivately(m_folder + "/" + std::string(200, 'x')), -1);  // too long a path
}

TEST_F(LocalSocket, ALineIsAnsweredAndTheAskerToldWhatCameOfIt) {
    int argc = 1;
    char name[] = "local_socket_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const std::string path = m_folder + "/served.socket";
    EXPECT_EQ(AskOverSocket(path, "come-forward\n", milliseconds(200), milliseconds(200)),
              AskResult::NotConnected);

    std::atomic<int> asked{0};
    {
        const int fd = ListenPrivately(path);
        ASSERT_GE(fd, 0);
        LineServer server(fd, [&](const std::string& line) {
            ++asked;
            return line == "come-forward\n" ? std::string("done\n") : std::string("what?\n");
        });
        EXPECT_EQ(AskWhileServing([&] {
                      return AskOverSocket(path, "come-forward\n", milliseconds(2000),
                                           milliseconds(5000));
                  }),
                  AskResult::Answered);
        EXPECT_EQ(asked.load(), 1);

        // A peer that sends a line too long for a request is cut off unanswered; the server
        // still serves the next one.
        EXPECT_EQ(AskWhileServing([&] {
                      return AskOverSocket(path, std::string(4096, 'x'), milliseconds(2000),
                                           milliseconds(5000));
                  }),
                  AskResult::Sent);
        EXPECT_EQ(asked.load(), 1);
        EXPECT_EQ(AskWhileServing([&] {
                      return AskOverSocket(path, "come-forward\n", milliseconds(2000),
                                           milliseconds(5000));
                  }),
                  AskResult::Answered);
        EXPECT_EQ(asked.load(), 2);
    }

    // A listener that never answers: the request counts as sent once the wait is over.
    ::unlink(path.c_str());
    const int silent = ListenPrivately(path);
    ASSERT_GE(silent, 0);
    EXPECT_EQ(AskOverSocket(path, "come-forward\n", milliseconds(2000), milliseconds(200)),
              AskResult::Sent);
    ::close(silent);
}

}  // namespace

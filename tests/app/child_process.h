#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Starts `program` with `arguments` on the offscreen platform, with `environment` set on top of
// the test's own (an empty value unsets the variable); returns its process id, or -1.
inline pid_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const pid_t child = fork();
    if (child != 0) return child;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const auto& [name, value] : environment) {
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// The child's raw wait status, or nothing when it did not end within `limit` (it is then
// killed).
inline std::optional<int> WaitForEnd(pid_t child, std::chrono::seconds limit) {
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return std::nullopt;
    }
    return status;
}

// The child's exit status, or nothing when it ended by a signal or did not end within `limit`
// (it is then killed). The limit only catches a hang; a start takes about a second.
inline std::optional<int> WaitForExit(pid_t child,
                                      std::chrono::seconds limit = std::chrono::seconds(60)) {
    const std::optional<int> status = WaitForEnd(child, limit);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

// The signal that ended the child, or nothing when it exited or did not end within `limit` (it
// is then killed).
inline std::optional<int> WaitForKillingSignal(
    pid_t child, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const std::optional<int> status = WaitForEnd(child, limit);
    if (!status || !WIFSIGNALED(*status)) return std::nullopt;
    return WTERMSIG(*status);
}

// Waits until `predicate` holds or `limit` has passed; returns whether it holds.
template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

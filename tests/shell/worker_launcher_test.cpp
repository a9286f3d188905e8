/*
 * Launches 300 workers, each adding its argument to a shared sum, then polls every 5 ms, for at
 * most 30 s, until all of them have finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/worker_launcher.h"

namespace {

TEST(WorkerLauncher, EveryWorkerRunsWithItsArgument) {
    WorkerLauncher launcher;
    std::atomic<int> sum{0};
    std::atomic<int> done{0};
    for (int i = 1; i <= 300; ++i) {
        ASSERT_TRUE(launcher.Launch([&](int n) { sum += n; ++done; }, i));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (done < 300 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(done.load(), 300);
    // 1 + … + 300 is 45150, so a lost or repeated argument changes the sum.
    EXPECT_EQ(sum.load(), 300 * 301 / 2);
}

}  // namespace

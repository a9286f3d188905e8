#include "workers/worker_launcher.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `done` up to a deadline the test sets; false when it never held.
template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(WorkerLauncher, EveryWorkerRunsWithItsArgument) {
    WorkerLauncher launcher;
    std::atomic<int> sum{0};
    std::atomic<int> done{0};
    for (int i = 1; i <= 300; ++i) {
        ASSERT_TRUE(launcher.Launch([&sum, &done, i] {
            sum += i;
            ++done;
        }));
    }
    EXPECT_TRUE(WaitFor([&] { return done == 300; }));
    EXPECT_EQ(sum.load(), 300 * 301 / 2);
}

// The launcher's thread sleeps between bursts; a job given to it then must wake it.
TEST(WorkerLauncher, AJobAfterTheLauncherWentIdleStillRuns) {
    WorkerLauncher launcher;
    std::atomic<int> done{0};
    for (int burst = 1; burst <= 3; ++burst) {
        ASSERT_TRUE(launcher.Launch([&] { ++done; }));
        ASSERT_TRUE(WaitFor([&] { return done == burst; })) << "burst " << burst;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // idle again
    }
}

// When no thread can be made, Launch says so and takes no job; a job it took is never dropped
// but runs once a thread can be had.
TEST(WorkerLauncher, NoThreadMeansFalseAndTakenJobsStillRun) {
    std::atomic<bool> refuse{true};
    WorkerLauncher launcher([&](std::function<void()> job) {
        if (refuse) return false;
        std::thread(std::move(job)).detach();
        return true;
    });
    std::atomic<int> ran{0};
    int taken = 0;
    bool refused = false;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!refused && Clock::now() < deadline) {
        if (launcher.Launch([&] { ++ran; })) {
            ++taken;
        } else {
            refused = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(refused);
    EXPECT_GE(taken, 1);
    EXPECT_EQ(ran.load(), 0);

    refuse = false;
    EXPECT_TRUE(WaitFor([&] { return ran == taken; }));
    EXPECT_TRUE(WaitFor([&] { return launcher.Launch([&] { ++ran; }); }));
    EXPECT_TRUE(WaitFor([&] { return ran == taken + 1; }));
}

TEST(WorkerLauncher, StoppedLauncherTakesNothing) {
    WorkerLauncher launcher;
    launcher.Stop();
    EXPECT_FALSE(launcher.Launch([] {}));
}

// The real thread maker: a thread runs the job in the batch class; the caller's class stays.
TEST(WorkerLauncher, WorkerThreadsRunInTheBatchClass) {
    std::atomic<int> policy{-1};
    ASSERT_TRUE(CreateWorkerThread([&] { policy = sched_getscheduler(0); }));
    ASSERT_TRUE(WaitFor([&] { return policy != -1; }));
    EXPECT_EQ(policy.load(), SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

}  // namespace

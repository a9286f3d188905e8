#include "workers/worker_launcher.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A request, a page conversion and a pattern run need well under this; the default 8 MiB
// would be reserved for every worker. The sanitizers' shadow frames need the default.
constexpr std::size_t kWorkerStack = kSanitized ? 0 : 512 * 1024;

constexpr auto kRetryAfterFailure = std::chrono::milliseconds(20);
constexpr auto kTrimAfterWorkers = std::chrono::milliseconds(200);

// Workers run in the batch class: their wake-ups never preempt the user-interface thread, whose
// own wake-ups (input, paints) preempt them. Not the idle class: on a busy machine it starves
// them, and a starved worker holding an allocator lock holds up the window. Not a lower nice
// value: it makes a cycle lose out to the machine's other work and gains the window nothing.
void UseBatchClass() {
#if defined(SCHED_BATCH)
    const sched_param priority{};
    (void)sched_setscheduler(0, SCHED_BATCH, &priority);  // Linux: this thread only
#endif
}

std::atomic<int> g_runningJobs{0};

// Under a sanitizer the heap is the sanitizer's: glibc's own allocator is unused, and trimming it
// from several workers at once makes them race to set it up (a crash in glibc).
void TrimHeaps() {
#if defined(__GLIBC__)
    if (!kSanitized) malloc_trim(0);
#endif
}

// Freed blocks stay with the allocator, in the middle of its heaps where they cannot shrink; once
// the last worker is done (a refresh cycle is over) their pages go back to the system. That
// happens on the user-interface thread a moment later, after it has taken in the cycle's last
// writes and freed what they replaced (blocks that the workers' arenas keep too).
void GiveBackFreedMemory() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        TrimHeaps();
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [] {
            static QTimer* const later = [] {
                auto* timer = new QTimer(QCoreApplication::instance());
                timer->setSingleShot(true);
                timer->setInterval(kTrimAfterWorkers);
                QObject::connect(timer, &QTimer::timeout, [] {
                    if (g_runningJobs.load(std::memory_order_acquire) == 0) TrimHeaps();
                });
                return timer;
            }();
            later->start();
        },
        Qt::QueuedConnection);
}

void* RunJob(void* raw) {
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(raw));
    UseBatchClass();
    g_runningJobs.fetch_add(1, std::memory_order_relaxed);
    (*job)();
    job.reset();
    if (g_runningJobs.fetch_sub(1, std::memory_order_acq_rel) == 1) GiveBackFreedMemory();
    return nullptr;
}

}  // namespace

bool CreateWorkerThread(std::function<void()> job) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (kWorkerStack > 0) pthread_attr_setstacksize(&attributes, kWorkerStack);
    auto* owned = new std::function<void()>(std::move(job));
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, RunJob, owned);
    pthread_attr_destroy(&attributes);
    if (failed != 0) delete owned;
    return failed == 0;
}

struct WorkerLauncher::State {
    explicit State(ThreadCreator c) : creator(std::move(c)) {}

    ThreadCreator creator;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> pending;
    bool started = false;
    bool stopping = false;
    bool failing = false;  // the last thread could not be made, and none since

    void Run() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            if (stopping) return;
            std::function<void()> job = pending.front();
            lock.unlock();
            const bool made = creator(std::move(job));
            lock.lock();
            if (made) {
                if (!pending.empty()) pending.pop_front();
                failing = false;
                continue;
            }
            failing = true;  // the job stays first in line and is tried again shortly
            wake.wait_for(lock, kRetryAfterFailure, [this] { return stopping; });
        }
    }
};

WorkerLauncher::WorkerLauncher(ThreadCreator creator)
    : m_state(std::make_shared<State>(std::move(creator))) {
    // A fixed threshold for big blocks, such as page bodies: allocated apart and given back to
    // the system as soon as they are freed. Left to itself the allocator raises the threshold
    // after the first big block, and then every worker's arena keeps its peak for good.
    static std::once_flag tuned;
    std::call_once(tuned, [] { mallopt(M_MMAP_THRESHOLD, 256 * 1024); });
}

WorkerLauncher::~WorkerLauncher() {
    Stop();
}

void WorkerLauncher::Stop() {
    std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
    m_state->pending.clear();
    m_state->wake.notify_all();
}

bool WorkerLauncher::Launch(std::function<void()> job) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopping || m_state->failing) return false;
    if (!m_state->started) {
        try {
            std::thread([state = m_state] { state->Run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        m_state->started = true;
    }
    m_state->pending.push_back(std::move(job));
    m_state->wake.notify_one();
    return true;
}

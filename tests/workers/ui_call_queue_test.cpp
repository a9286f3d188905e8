// Calls carried from workers to the user-interface thread: all of them run, also when one drain
// of the queue runs out of its time slice, and none hangs once the queue has gone.
#include "workers/ui_call_queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/qt_test_support.h"

class UiCallQueueTest : public QObject {
    Q_OBJECT

private slots:
    void callsLeftOverByAFullDrainStillRun() {
        UiCallQueue queue;
        // Every drain runs out of time after its first call: the rest wait for the next ones.
        queue.SetDrainSlice(std::chrono::microseconds(0));
        UiCallQueue::Handle handle = queue.GetHandle();
        std::atomic<int> answered{0};
        int ranHere = 0;  // only the user-interface thread touches it
        std::vector<std::thread> workers;
        for (int i = 0; i < 20; ++i) {
            workers.emplace_back([&, handle] {
                if (handle.Call<int>([&] { return ++ranHere; }, 0) > 0) ++answered;
            });
        }
        QDeadlineTimer deadline(20000);
        while (answered < 20 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        queue.Shutdown();  // answers any call that was left behind, so the joins return
        for (std::thread& worker : workers) worker.join();
        QCOMPARE(answered.load(), 20);
        QCOMPARE(ranHere, 20);
    }

    void aHandleOutlivesItsQueue() {
        auto queue = std::make_unique<UiCallQueue>();
        const UiCallQueue::Handle handle = queue->GetHandle();
        std::atomic<int> waiting{-2};
        std::thread worker([&] { waiting = handle.Call<int>([] { return 7; }, -1); });
        QTest::qSleep(50);  // the call waits: nobody drains
        queue.reset();      // answers it with its failure value
        worker.join();
        QCOMPARE(waiting.load(), -1);
        std::atomic<int> late{-2};
        std::thread after([&] { late = handle.Call<int>([] { return 7; }, -1); });
        after.join();
        QCOMPARE(late.load(), -1);
        QVERIFY(!handle.IsOpen());
    }
};

QINGHE_QT_TEST_MAIN(UiCallQueueTest)

#include "ui_call_queue_test.moc"

// The hand-over between two threads of a running cut: items in order, a full queue holding the producer
// until the consumer takes, a stop waking either side, and the end or failure of one side reaching the other.

#include "cut/graph/BoundedQueue.h"

#include <QTest>

#include <atomic>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace {
constexpr HResult E_BrokenPipe{0x80070020u};

// Runs `work` on a thread; done() tells whether it has returned.
class Side {
public:
    template <typename F>
    explicit Side(F work)
        : m_thread([this, work] {
            work();
            m_done = true;
        })
    {
    }
    ~Side() { m_thread.join(); }
    bool done() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
} // namespace

Q_DECLARE_METATYPE(HResult)

class TestBoundedQueue : public QObject {
    Q_OBJECT

private slots:
    void itemsComeInOrder();
    void fullQueueHoldsTheProducer();
    void stopWakesBothSides_data();
    void stopWakesBothSides();
    void producerEndReachesConsumer_data();
    void producerEndReachesConsumer();
    void consumerFailureReachesProducer();
};

void TestBoundedQueue::itemsComeInOrder()
{
    BoundedQueue<int> queue(3);
    std::vector<int> taken;
    {
        Side consumer([&] {
            while (const auto item = queue.pop())
                taken.push_back(*item);
        });
        for (int i = 0; i < 1000; ++i)
            QVERIFY(queue.push(i));
        queue.close();
    }
    QCOMPARE(taken.size(), std::size_t(1000));
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(taken[std::size_t(i)], i);
    QCOMPARE(queue.result(), S_OK);
}

void TestBoundedQueue::fullQueueHoldsTheProducer()
{
    BoundedQueue<int> queue(2);
    std::atomic<int> pushed{0};
    Side producer([&] {
        for (int i = 0; i < 3; ++i)
            if (queue.push(i))
                ++pushed;
    });
    QTRY_COMPARE(pushed.load(), 2);
    // The third item waits for room however long the consumer takes.
    QTest::qWait(100);
    QCOMPARE(pushed.load(), 2);
    QVERIFY(!producer.done());
    QCOMPARE(queue.pop(), std::optional<int>(0));
    QTRY_VERIFY(producer.done());
    QCOMPARE(pushed.load(), 3);
    QCOMPARE(queue.pop(), std::optional<int>(1));
    QCOMPARE(queue.pop(), std::optional<int>(2));
}

void TestBoundedQueue::stopWakesBothSides_data()
{
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("stop while both wait") << false;
    QTest::newRow("stop before they wait") << true;
}

void TestBoundedQueue::stopWakesBothSides()
{
    QFETCH(bool, stopFirst);
    std::stop_source stop;
    BoundedQueue<int> full(1, stop.get_token());
    QVERIFY(full.push(1));
    BoundedQueue<int> empty(1, stop.get_token());
    if (stopFirst)
        stop.request_stop();
    std::atomic<bool> pushed{true};
    std::optional<int> popped{0};
    {
        Side producer([&] { pushed = full.push(2); });
        Side consumer([&] { popped = empty.pop(); });
        if (!stopFirst) {
            QTest::qWait(50);
            QVERIFY(!producer.done() && !consumer.done());
            stop.request_stop();
        }
        QTRY_VERIFY(producer.done() && consumer.done());
    }
    QVERIFY(!pushed);
    QVERIFY(!popped);
    QVERIFY(full.stopRequested());
    // Stopped, a queue hands nothing over, not even what it holds.
    QVERIFY(!full.pop());
    QVERIFY(!empty.push(3));
}

// The producer's end: what it queued is still taken, then the consumer learns how it ended, whether it
// waited already or comes later.
void TestBoundedQueue::producerEndReachesConsumer_data()
{
    QTest::addColumn<HResult>("end");
    QTest::addColumn<bool>("consumerWaits");
    QTest::newRow("done, consumer comes later") << S_OK << false;
    QTest::newRow("failed, consumer comes later") << E_OUTOFMEMORY << false;
    QTest::newRow("failed, consumer waiting") << E_OUTOFMEMORY << true;
}

void TestBoundedQueue::producerEndReachesConsumer()
{
    QFETCH(HResult, end);
    QFETCH(bool, consumerWaits);
    BoundedQueue<int> queue(4);
    std::vector<int> taken;
    if (consumerWaits) {
        Side consumer([&] {
            while (const auto item = queue.pop())
                taken.push_back(*item);
        });
        QTest::qWait(20);
        QVERIFY(queue.push(7));
        queue.close(end);
        QTRY_VERIFY(consumer.done());
        QCOMPARE(taken, std::vector<int>{7});
    } else {
        QVERIFY(queue.push(7));
        QVERIFY(queue.push(8));
        queue.close(end);
        QCOMPARE(queue.pop(), std::optional<int>(7));
        QCOMPARE(queue.pop(), std::optional<int>(8));
        QVERIFY(!queue.pop());
        QVERIFY(!queue.pop());
    }
    QCOMPARE(queue.result(), end);
    // The consumer giving up afterwards keeps the producer's failure; after a clean end it tells its own.
    queue.cancel(E_ABORT);
    QCOMPARE(queue.result(), end == S_OK ? E_ABORT : end);
}

// The consumer's failure (a write that failed, say) wakes a producer held by a full queue, and fails every
// push from then on with the consumer's reason, also after the producer said it was done.
void TestBoundedQueue::consumerFailureReachesProducer()
{
    BoundedQueue<int> queue(1);
    QVERIFY(queue.push(1));
    std::atomic<bool> pushed{true};
    {
        Side producer([&] { pushed = queue.push(2); });
        QTest::qWait(20);
        queue.cancel(E_BrokenPipe);
        QTRY_VERIFY(producer.done());
    }
    QVERIFY(!pushed);
    QCOMPARE(queue.result(), E_BrokenPipe);
    QVERIFY(!queue.push(3));
    QVERIFY(!queue.pop());

    BoundedQueue<int> closed(2);
    QVERIFY(closed.push(1));
    closed.close();
    QCOMPARE(closed.pop(), std::optional<int>(1));
    closed.cancel(E_BrokenPipe);
    QCOMPARE(closed.result(), E_BrokenPipe);
}

QTEST_GUILESS_MAIN(TestBoundedQueue)
#include "tst_BoundedQueue.moc"

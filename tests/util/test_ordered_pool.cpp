#include "util/lirvel_ordered_pool.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

class TestOrderedPool : public QObject
{
    Q_OBJECT

  private slots:
    void resultsComeInOrder_data();
    void resultsComeInOrder();
    void workersStayWithinTheirLead();
    void failureComesWithItsItem();
    void takerIsIdleWhileItWaits();
    void poolStopsWithResultsUntaken();
};

void TestOrderedPool::resultsComeInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("ahead");
    QTest::newRow("one worker: the taker works") << 50 << 1 << 4;
    QTest::newRow("two workers") << 200 << 2 << 16;
    QTest::newRow("more workers than items") << 3 << 8 << 4;
    QTest::newRow("a lead of one") << 100 << 4 << 1;
    QTest::newRow("no items") << 0 << 4 << 4;
    QTest::newRow("one item") << 1 << 4 << 4;
}

// Items take random times, so that later ones often end first; the taker still gets them in order,
// each one's own result.
void TestOrderedPool::resultsComeInOrder()
{
    QFETCH(int, count);
    QFETCH(int, workers);
    QFETCH(int, ahead);
    std::atomic<int> worked{0};
    TOrderedPool<std::unique_ptr<int>> pool(count, workers, ahead, [&](int i) {
        thread_local std::mt19937 random(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        ++worked;
        return std::make_unique<int>(i * 7);
    });
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<int> result = pool.Take();
        QVERIFY(result);
        QCOMPARE(*result, i * 7);
    }
    QCOMPARE(worked.load(), count);
}

// However slowly the taker goes, no more items are in work or done and untaken than the lead.
void TestOrderedPool::workersStayWithinTheirLead()
{
    constexpr int Count = 300;
    constexpr int Ahead = 5;
    std::atomic<int> started{0};
    std::atomic<int> taken{0};
    std::atomic<int> worst{0};
    TOrderedPool<int> pool(Count, 4, Ahead, [&](int i) {
        const int lead = ++started - taken.load();
        int seen = worst.load();
        while (lead > seen && !worst.compare_exchange_weak(seen, lead)) {
        }
        return i;
    });
    for (int i = 0; i < Count; ++i) {
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Counted before the call, since the workers may go on as soon as the taker has it.
        ++taken;
        QCOMPARE(pool.Take(), i);
    }
    QVERIFY2(worst.load() <= Ahead, qPrintable(QString::number(worst.load())));
    QVERIFY(worst.load() >= 2); // the workers did run ahead
}

void TestOrderedPool::failureComesWithItsItem()
{
    for (const int workers : {1, 3}) {
        TOrderedPool<int> pool(6, workers, 4, [](int i) {
            if (i == 3)
                throw std::runtime_error("item 3");
            return i;
        });
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pool.Take(), i);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, pool.Take());
        QCOMPARE(pool.Take(), 4);
        QCOMPARE(pool.Take(), 5);
    }
}

void TestOrderedPool::takerIsIdleWhileItWaits()
{
    std::atomic<bool> release{false};
    TOrderedPool<int> pool(2, 2, 2, [&](int i) {
        while (i == 0 && !release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return i;
    });
    int idle = 0;
    QCOMPARE(pool.Take(
                 [&] {
                     if (++idle == 3)
                         release = true;
                 },
                 std::chrono::milliseconds(2)),
             0);
    QVERIFY(idle >= 3);
    QCOMPARE(pool.Take(), 1);
}

// A taker that gives up (its own failure) leaves the pool to stop its workers, some of them busy.
void TestOrderedPool::poolStopsWithResultsUntaken()
{
    std::atomic<int> worked{0};
    {
        TOrderedPool<std::unique_ptr<int>> pool(1000, 4, 8, [&](int i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++worked;
            return std::make_unique<int>(i);
        });
        QCOMPARE(*pool.Take(), 0);
    }
    QVERIFY(worked.load() < 1000);
}

QTEST_GUILESS_MAIN(TestOrderedPool)
#include "test_ordered_pool.moc"

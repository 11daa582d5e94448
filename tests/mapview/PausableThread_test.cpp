#include "canvas/AGGBitmap.h"
#include "core/Tile.h"
#include "mapview/AbstractMapWorker.h"
#include "mapview/JobQueue.h"
#include "mapview/PausableThread.h"
#include "mapview/support/Eventually.h"
#include "mapview/support/FakeMapJobProcessor.h"
#include "mapview/support/TestMapView.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace MapGenerator;
using MapGeneratorTest::eventually;
using MapGeneratorTest::FakeMapJobProcessor;
using MapGeneratorTest::TestMapView;

namespace {

// Does one step for every unit of work handed to it and records what the base calls.
class CountingThread : public PausableThread {
public:
    ~CountingThread() override { stopThread(); }

    void addWork(int units)
    {
        pending += units;
        wakeUp();
    }

    std::atomic<int> pending{0};
    std::atomic<int> done{0};
    std::atomic<int> afterPauseCalls{0};
    std::atomic<int> afterRunCalls{0};
    std::atomic<bool> stepUnderWay{false};
    std::atomic<int> stepMicroseconds{0};

protected:
    void doWork() override
    {
        stepUnderWay = true;
        if (const int us = stepMicroseconds.load(); us > 0)
            QThread::usleep(static_cast<unsigned long>(us));
        --pending;
        ++done;
        stepUnderWay = false;
    }
    bool hasWork() override { return pending.load() > 0; }
    std::string getThreadName() override { return "CountingThread"; }
    QThread::Priority getThreadPriority() override { return QThread::LowPriority; }
    void afterPause() override { ++afterPauseCalls; }
    void afterRun() override { ++afterRunCalls; }
};

// A tile worker in the shape of the real one: one job per step under the thread mutex,
// from the view's queue, through the processor.
class QueueWorker : public AbstractMapWorker {
public:
    explicit QueueWorker(MapView* view) : mapView(view) {}
    ~QueueWorker() override { stopThread(); }

    void setDatabaseRenderer(std::shared_ptr<MapJobProcessor> newProcessor) override
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        processor = std::move(newProcessor);
    }

    std::atomic<int> produced{0};

protected:
    void doWork() override
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        const std::shared_ptr<MapGeneratorJob> job = mapView->jobQueue->poll();
        if (job && processor && processor->executeJob(job, bitmap))
            ++produced;
    }
    bool hasWork() override { return !mapView->jobQueue->isEmpty(); }
    std::string getThreadName() override { return "QueueWorker"; }
    QThread::Priority getThreadPriority() override { return QThread::LowPriority; }

private:
    MapView* mapView;
    std::shared_ptr<MapJobProcessor> processor;
    std::shared_ptr<AGGBitmap> bitmap = std::make_shared<AGGBitmap>(16, 16, 4);
};

std::shared_ptr<MapGeneratorJob> threadJobFor(int64_t x, int64_t y, uint8_t zoom)
{
    return std::make_shared<MapGeneratorJob>(std::make_shared<MapCore::Tile>(x, y, zoom), "fake.map", nullptr,
                                             nullptr);
}

TEST(PausableThread, DoesAnnouncedWorkAndSleepsWithoutIt)
{
    CountingThread thread;
    thread.start();
    // Work announced one unit at a time from here, racing with the thread going to
    // sleep: every announcement must be seen.
    for (int i = 0; i < 2000; ++i)
        thread.addWork(1);
    ASSERT_TRUE(eventually([&] { return thread.done.load() == 2000; })) << thread.done.load();
    EXPECT_EQ(thread.pending.load(), 0);
}

TEST(PausableThread, PauseAndProceedFollowTheirRules)
{
    CountingThread thread;
    thread.start();

    // A proceed without a pause does nothing.
    thread.proceed();
    EXPECT_EQ(thread.afterPauseCalls.load(), 0);

    // Two pauses are one: one proceed ends it.
    thread.pause();
    thread.pause();
    thread.awaitPausing();
    EXPECT_TRUE(thread.isWaiting());
    thread.addWork(5);
    QThread::msleep(20);
    EXPECT_EQ(thread.done.load(), 0) << "a parked thread does no work";
    thread.proceed();
    EXPECT_EQ(thread.afterPauseCalls.load(), 1);
    EXPECT_FALSE(thread.isPausing());
    EXPECT_FALSE(thread.isWaiting());
    ASSERT_TRUE(eventually([&] { return thread.done.load() == 5; }));
    thread.proceed();
    EXPECT_EQ(thread.afterPauseCalls.load(), 1);
}

TEST(PausableThread, PauseWaitsForTheStepUnderWay)
{
    // Far more work than a descheduled test thread could miss, so the pause always
    // lands in the middle of it, on a loaded two-core machine too.
    constexpr int kSteps = 200;
    CountingThread thread;
    thread.stepMicroseconds = 5000;
    thread.start();
    thread.addWork(kSteps);
    ASSERT_TRUE(eventually([&] { return thread.stepUnderWay.load(); }));
    thread.pause();
    thread.awaitPausing();
    EXPECT_FALSE(thread.stepUnderWay.load());
    EXPECT_GE(thread.done.load(), 1);
    EXPECT_LT(thread.done.load(), kSteps);
    thread.proceed();
    ASSERT_TRUE(eventually([&] { return thread.done.load() == kSteps; }));
}

TEST(PausableThread, AwaitPausingNeverHangs)
{
    struct Case {
        const char* name;
        bool start;
        bool pause;
        bool interrupt;
    };
    const Case cases[] = {
        {"interrupted while running", true, true, true},
        {"never started", false, true, false},
        {"no pause asked", true, false, false},
        {"interrupted before it parked", true, false, true},
    };
    for (const Case& c : cases) {
        CountingThread thread;
        if (c.start)
            thread.start();
        if (c.interrupt)
            thread.interrupt();
        if (c.pause)
            thread.pause();
        QElapsedTimer timer;
        timer.start();
        thread.awaitPausing();
        EXPECT_LT(timer.elapsed(), 1000) << c.name;
    }
}

TEST(PausableThread, InterruptEndsTheRunAndDeletingJoins)
{
    {
        CountingThread thread;
        thread.start();
        thread.interrupt();
        ASSERT_TRUE(thread.wait(5000));
        EXPECT_EQ(thread.afterRunCalls.load(), 1);
    }
    // Deleting sleeping, parked and busy threads returns once each has ended.
    for (int state = 0; state < 3; ++state) {
        auto thread = std::make_unique<CountingThread>();
        thread->stepMicroseconds = 1000;
        thread->start();
        if (state == 1) {
            thread->pause();
            thread->awaitPausing();
        } else if (state == 2) {
            thread->addWork(1000000);
        }
        thread.reset();
    }
}

TEST(PausableThread, ThreadNumbersCountUp)
{
    CountingThread first;
    CountingThread second;
    EXPECT_EQ(second.getThreadNumber(), first.getThreadNumber() + 1);
}

TEST(PausableThreadStress, ThousandsOfPausesWhileWorking)
{
    CountingThread thread;
    thread.start();
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        while (feeding.load()) {
            thread.addWork(3);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 3000; ++i) {
        thread.pause();
        thread.awaitPausing();
        ASSERT_TRUE(thread.isWaiting()) << i;
        const int doneWhileParked = thread.done.load();
        if (i % 500 == 0) {
            QThread::usleep(500);
            EXPECT_EQ(thread.done.load(), doneWhileParked) << "work while parked";
        }
        thread.proceed();
    }
    feeding = false;
    feeder.join();
    ASSERT_TRUE(eventually([&] { return thread.pending.load() == 0; }));
    EXPECT_EQ(thread.afterPauseCalls.load(), 3000);
}

TEST(PausableThreadStress, StartPauseInterruptAndDeleteManyThreads)
{
    // Stops arriving at every moment of a thread's life: before it runs, while it
    // works, while it parks, while it is woken.
    for (int round = 0; round < 120; ++round) {
        std::vector<std::unique_ptr<CountingThread>> threads;
        for (int i = 0; i < 4; ++i) {
            threads.push_back(std::make_unique<CountingThread>());
            threads.back()->start();
            threads.back()->addWork(round % 7);
        }
        if (round % 3 == 0) {
            for (auto& thread : threads)
                thread->pause();
        }
        if (round % 5 == 0) {
            for (auto& thread : threads)
                thread->awaitPausing();
            for (auto& thread : threads)
                thread->proceed();
        }
        // The view's order: interrupt all, wake all, join all, then delete.
        for (auto& thread : threads)
            thread->interrupt();
        for (auto& thread : threads)
            thread->wakeUp();
        for (auto& thread : threads)
            ASSERT_TRUE(thread->wait(5000)) << round;
        threads.clear();
    }
}

TEST(PausableThreadStress, WorkerWithFakeProcessorSurvivesPausesAndQueueClears)
{
    TestMapView view;
    view.createViewParts();
    view.jobQueue = std::make_shared<JobQueue>(&view);
    auto processor = std::make_shared<FakeMapJobProcessor>();
    processor->delayMicroseconds = 20;

    auto worker = std::make_unique<QueueWorker>(&view);
    worker->start();
    worker->setDatabaseRenderer(processor);

    for (int i = 0; i < 2000; ++i) {
        for (int j = 0; j < 5; ++j)
            view.jobQueue->addJob(threadJobFor(i % 16, j, 4));
        view.jobQueue->setScheduleNeeded();
        worker->wakeUp();
        if (i % 4 == 0) {
            // What the view does before it opens another source.
            worker->pause();
            worker->awaitPausing();
            view.jobQueue->clear();
            worker->proceed();
        }
        if (i % 250 == 0)
            worker->setDatabaseRenderer(i % 500 == 0 ? processor : std::make_shared<FakeMapJobProcessor>());
    }
    ASSERT_TRUE(eventually([&] { return view.jobQueue->isEmpty(); }));
    EXPECT_GT(worker->produced.load(), 0);
    worker->interrupt();
    worker.reset();
}

} // namespace

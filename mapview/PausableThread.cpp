#include "mapview/PausableThread.h"

#include <QMutexLocker>

namespace MapGenerator {

std::atomic<int> PausableThread::s_count{0};

PausableThread::PausableThread(QObject* parent) : QThread(parent), threadNumber(s_count.fetch_add(1)) {}

PausableThread::~PausableThread()
{
    stopThread();
}

void PausableThread::pause()
{
    if (pausing.exchange(true))
        return;
    wakeUp();
}

void PausableThread::proceed()
{
    if (!pausing.load())
        return;
    {
        // Under the wake lock, so the thread cannot clear nothing and then set
        // "waiting" again after the pause has already ended.
        QMutexLocker locker(&waitMutex);
        pausing.store(false);
        waiting.store(false);
    }
    afterPause();
    wakeUp();
}

void PausableThread::awaitPausing()
{
    QMutexLocker locker(&waitMutex);
    // The time limit only bounds how late a thread that ends without parking is noticed.
    while (pausing.load() && !waiting.load() && !interrupted.load() && isRunning())
        parkedCondition.wait(&waitMutex, 100);
}

void PausableThread::interrupt()
{
    interrupted.store(true);
    wakeUp();
}

void PausableThread::wakeUp()
{
    QMutexLocker locker(&waitMutex);
    wakePending = true;
    condition.wakeOne();
}

void PausableThread::lock(const char* /*file*/, int /*line*/)
{
    mutex.lock();
}

void PausableThread::unlock(const char* /*file*/, int /*line*/)
{
    mutex.unlock();
}

void PausableThread::stopThread()
{
    interrupt();
    if (QThread::currentThread() != this)
        wait();
}

void PausableThread::run()
{
    setPriority(getThreadPriority());
    while (!interrupted.load()) {
        if (pausing.load()) {
            park();
        } else if (!interrupted.load() && hasWork()) {
            if (interrupted.load())
                break;
            doWork();
        } else if (pausing.load()) {
            park();
        } else {
            waitForWork();
        }
    }
    afterRun();
    QMutexLocker locker(&waitMutex);
    parkedCondition.wakeAll();
}

void PausableThread::park()
{
    QMutexLocker locker(&waitMutex);
    // Announced again after every wake-up: a pause that ended and was asked for anew
    // before this thread woke finds it still parked, and must see it as parked.
    while (pausing.load() && !interrupted.load()) {
        if (!waiting.exchange(true))
            parkedCondition.wakeAll();
        condition.wait(&waitMutex);
    }
    // A wake-up that only ended the pause announces no work.
    wakePending = false;
}

void PausableThread::waitForWork()
{
    QMutexLocker locker(&waitMutex);
    while (!wakePending && !pausing.load() && !interrupted.load())
        condition.wait(&waitMutex);
    wakePending = false;
}

} // namespace MapGenerator

#include "mapview/PausableThread.h"

#include <chrono>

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
        std::unique_lock<ThreadLock> locker(waitMutex);
        pausing.store(false);
        waiting.store(false);
    }
    afterPause();
    wakeUp();
}

void PausableThread::awaitPausing()
{
    std::unique_lock<ThreadLock> locker(waitMutex);
    // The time limit only bounds how late a thread that ends without parking is noticed.
    while (pausing.load() && !waiting.load() && !interrupted.load() && isRunning())
        sleepOn(parkedCondition, locker, 100);
}

void PausableThread::interrupt()
{
    interrupted.store(true);
    wakeUp();
}

void PausableThread::wakeUp()
{
    std::unique_lock<ThreadLock> locker(waitMutex);
    wakePending = true;
    wakeOneOn(condition);
}

void PausableThread::sleepOn(WakeCondition& sleeper, std::unique_lock<ThreadLock>& held, unsigned long timeoutMs)
{
#ifdef TESSELIN_STD_SYNC
    if (timeoutMs == 0)
        sleeper.wait(held);
    else
        sleeper.wait_for(held, std::chrono::milliseconds(timeoutMs));
#else
    if (timeoutMs == 0)
        sleeper.wait(held.mutex());
    else
        sleeper.wait(held.mutex(), timeoutMs);
#endif
}

void PausableThread::wakeOneOn(WakeCondition& sleeper)
{
#ifdef TESSELIN_STD_SYNC
    sleeper.notify_one();
#else
    sleeper.wakeOne();
#endif
}

void PausableThread::wakeAllOn(WakeCondition& sleeper)
{
#ifdef TESSELIN_STD_SYNC
    sleeper.notify_all();
#else
    sleeper.wakeAll();
#endif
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
    if (QThread::currentThread() != this) {
        wait();
        // The thread's last act was under the wake lock. Taking it once more orders all
        // the thread did before what the caller does next, the destruction of this object
        // above all, for a race checker that cannot see into QThread::wait.
        const std::lock_guard<ThreadLock> joined(waitMutex);
    }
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
    std::unique_lock<ThreadLock> locker(waitMutex);
    wakeAllOn(parkedCondition);
}

void PausableThread::park()
{
    std::unique_lock<ThreadLock> locker(waitMutex);
    // Announced again after every wake-up: a pause that ended and was asked for anew
    // before this thread woke finds it still parked, and must see it as parked.
    while (pausing.load() && !interrupted.load()) {
        if (!waiting.exchange(true))
            wakeAllOn(parkedCondition);
        sleepOn(condition, locker);
    }
    // A wake-up that only ended the pause announces no work.
    wakePending = false;
}

void PausableThread::waitForWork()
{
    std::unique_lock<ThreadLock> locker(waitMutex);
    while (!wakePending && !pausing.load() && !interrupted.load())
        sleepOn(condition, locker);
    wakePending = false;
}

} // namespace MapGenerator

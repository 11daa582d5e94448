#pragma once

#include <QThread>

#ifdef TESSELIN_STD_SYNC
#include <condition_variable>
#else
#include <QMutex>
#include <QWaitCondition>
#endif

#include <atomic>
#include <mutex>
#include <string>

namespace MapGenerator {

// The base of every engine thread: sleeps until it has work, runs the work step by
// step and can be paused, resumed and stopped from other threads.
//
// Flags are atomic and every sleep re-checks its condition under the wake lock, so a
// wake-up that arrives between a test and the sleep is never lost. The wake lock is
// not the thread mutex: subclasses hold the thread mutex for whole work steps, and a
// caller that only wants to announce work must not wait for a step to finish.
//
// The locks and sleeps are Qt's, or the standard library's in builds that a thread
// checker must see through (TESSELIN_STD_SYNC); subclasses hold the thread mutex through
// std::lock_guard<ThreadLock>, which takes either.
//
// Every concrete subclass calls stopThread() first thing in its destructor, so the
// thread is joined while the object is still whole and never calls into a
// half-destroyed subclass.
class PausableThread : public QThread {
    Q_OBJECT

public:
#ifdef TESSELIN_STD_SYNC
    using ThreadLock = std::mutex;
#else
    using ThreadLock = QMutex;
#endif

    explicit PausableThread(QObject* parent = nullptr);
    ~PausableThread() override;
    PausableThread(const PausableThread&) = delete;
    PausableThread& operator=(const PausableThread&) = delete;

    // Asks the thread to park after its current work step; a second call does nothing.
    void pause();
    // Ends a pause: clears the flags, calls afterPause on the calling thread and wakes
    // the thread. Without a pause it does nothing.
    void proceed();
    // Blocks until the thread has parked. Returns at once when it is interrupted, when
    // no pause is requested or when the thread is not running, so it cannot hang.
    void awaitPausing();
    // Asks the thread to end and wakes it; it ends after its current work step.
    void interrupt();
    // Announces work: wakes the thread if it sleeps, or makes its next sleep return.
    void wakeUp();
    // Interrupts, wakes and joins the thread; safe to call more than once. Whatever the
    // thread did comes before what the caller does next, also for a race checker.
    void stopThread();

    // The thread mutex, the work lock of the subclasses. The arguments are the caller's
    // source position, kept for tracing only.
    void lock(const char* file, int line);
    void unlock(const char* file, int line);
    void printThreadName() {}

    bool isPausing() const { return pausing.load(); }
    bool isWaiting() const { return waiting.load(); }
    bool isInterrupted() const { return interrupted.load(); }
    int getThreadNumber() const { return threadNumber; }

protected:
    void run() override;

    virtual void afterPause() {}
    virtual void afterRun() {}
    virtual void doWork() = 0;
    virtual std::string getThreadName() = 0;
    virtual QThread::Priority getThreadPriority() = 0;
    virtual bool hasWork() = 0;


    // The thread mutex (see lock/unlock).
    ThreadLock mutex;

private:
#ifdef TESSELIN_STD_SYNC
    using WakeCondition = std::condition_variable;
#else
    using WakeCondition = QWaitCondition;
#endif

    // Sleeps on `condition` with the wake lock held by `held`; a timeout of 0 waits
    // without limit.
    static void sleepOn(WakeCondition& condition, std::unique_lock<ThreadLock>& held, unsigned long timeoutMs = 0);
    static void wakeOneOn(WakeCondition& condition);
    static void wakeAllOn(WakeCondition& condition);

    // Sleeps until a pause ends or the thread is interrupted.
    void park();
    // Sleeps until work is announced, a pause is requested or the thread is interrupted.
    void waitForWork();

    std::atomic<bool> waiting{false};
    std::atomic<bool> pausing{false};
    std::atomic<bool> interrupted{false};
    // Set by wakeUp, consumed by the next sleep; keeps an early wake-up from being lost.
    bool wakePending = false;
    ThreadLock waitMutex;
    WakeCondition condition;
    // Signalled when the thread parks or ends, for awaitPausing.
    WakeCondition parkedCondition;
    int threadNumber;

    static std::atomic<int> s_count;
};

} // namespace MapGenerator

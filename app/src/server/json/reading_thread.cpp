#include "server/json/reading_thread.h"

#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

class ReadingPool
{
public:
    ReadingPool()
    {
        m_pool.setMaxThreadCount(1);
        // The thread keeps its parser's buffers between documents; it is never let go for idling.
        m_pool.setExpiryTimeout(-1);
        m_pool.setObjectName(QStringLiteral("reading"));
    }
    QThreadPool &pool() { return m_pool; }

private:
    QThreadPool m_pool;
};

ReadingPool &readingPool()
{
    static ReadingPool pool;
    return pool;
}

thread_local bool t_readingThread = false;

// Readings started and not yet ended.
std::atomic<int> g_running { 0 };

// The event dispatchers readings were awaited on and that still exist. A dispatcher is dropped
// as it is destroyed, on its own thread, under the same lock a resumption is queued under: a
// reading that ends after its awaiting thread's loop is gone never queues to freed memory.
struct LiveDispatchers
{
    QMutex mutex;
    QSet<QAbstractEventDispatcher *> live;
};

LiveDispatchers &liveDispatchers()
{
    // Never destroyed: the reading thread may still end a reading while statics are destroyed.
    static auto *kept = new LiveDispatchers;
    return *kept;
}

class MarkedJob : public QRunnable
{
public:
    explicit MarkedJob(QRunnable *job)
        : m_job(job)
    { }
    void run() override
    {
        t_readingThread = true;
        m_job->run();
        m_job.reset();
        --g_running;
    }

private:
    std::unique_ptr<QRunnable> m_job;
};

} // namespace

namespace reading_thread {

void start(QRunnable *job)
{
    ++g_running;
    readingPool().pool().start(new MarkedJob(job));
}

int finishReadings(std::chrono::milliseconds limit)
{
    const int running = g_running;
    if (running == 0 || !readingPool().pool().waitForDone(int(limit.count()))) {
        return 0;
    }
    return running;
}

bool isReadingThread()
{
    return t_readingThread;
}

QAbstractEventDispatcher *awaitingDispatcher()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        return nullptr;
    }
    LiveDispatchers &watched = liveDispatchers();
    const QMutexLocker locker(&watched.mutex);
    if (!watched.live.contains(dispatcher)) {
        watched.live.insert(dispatcher);
        QObject::connect(dispatcher, &QObject::destroyed, [dispatcher] {
            LiveDispatchers &gone = liveDispatchers();
            const QMutexLocker held(&gone.mutex);
            gone.live.remove(dispatcher);
        });
    }
    return dispatcher;
}

void resume(QAbstractEventDispatcher *dispatcher, std::coroutine_handle<> handle)
{
    LiveDispatchers &watched = liveDispatchers();
    const QMutexLocker locker(&watched.mutex);
    if (dispatcher != nullptr && watched.live.contains(dispatcher)) {
        QMetaObject::invokeMethod(
            dispatcher, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace reading_thread

#include "server/json/reading_thread.h"

#include <QThread>
#include <QThreadPool>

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
    }

private:
    std::unique_ptr<QRunnable> m_job;
};

} // namespace

namespace reading_thread {

void start(QRunnable *job)
{
    readingPool().pool().start(new MarkedJob(job));
}

bool isReadingThread()
{
    return t_readingThread;
}

} // namespace reading_thread

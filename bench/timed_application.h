#pragma once

// The application of the benchmarks that time the UI thread: it times every event the UI thread
// delivers, so that the longest stretch the thread was kept busy can be reported.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_support {

// Times every event the UI thread delivers; nested deliveries count as part of the outer one.
// Base is QCoreApplication, or QApplication for a benchmark that builds widgets.
template<class Base> class TimedApplicationOf : public Base
{
public:
    using Base::Base;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Other threads' events (the fake back office's) are not the UI thread's, and must not
        // touch the nesting count either: counted here, they made the UI thread's events look
        // nested (untimed) while they ran, and racing on it could leave it raised for good.
        if (QThread::currentThread() != this->thread()) {
            return Base::notify(receiver, event);
        }
        if (m_depth > 0) {
            ++m_depth;
            const bool handled = Base::notify(receiver, event);
            --m_depth;
            return handled;
        }
        ++m_depth;
        // Named before the delivery, which may delete the receiver.
        const char *const name = receiver->metaObject()->className();
        const int type = int(event->type());
        QElapsedTimer timer;
        timer.start();
        const bool handled = Base::notify(receiver, event);
        const qint64 took = timer.nsecsElapsed();
        m_busyNs += took;
        if (took > m_longestNs) {
            m_longestNs = took;
            if (qEnvironmentVariableIsSet("POS_BENCH_WHO")) {
                fprintf(stderr, "%.1f ms %s %d\n", double(m_longestNs) / 1e6, name, type);
            }
        }
        --m_depth;
        return handled;
    }

    void restart()
    {
        m_longestNs = 0;
        m_busyNs = 0;
    }
    // The longest event since the restart, and all events' time together.
    double longestMs() const { return double(m_longestNs) / 1e6; }
    double busyMs() const { return double(m_busyNs) / 1e6; }

    static TimedApplicationOf &instance()
    {
        return *static_cast<TimedApplicationOf *>(QCoreApplication::instance());
    }

private:
    int m_depth = 0; // only ever touched on the UI thread for the timing
    qint64 m_longestNs = 0;
    qint64 m_busyNs = 0;
};

using TimedApplication = TimedApplicationOf<QCoreApplication>;

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace bench_support

#include "utils/timers.h"

#include <QTimer>

namespace {

class EventLoopTimers final : public Timers
{
public:
    Handle after(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        // Deleted later: the task may drop the handle from inside the timer's own signal.
        std::shared_ptr<QTimer> timer(new QTimer, [](QTimer *t) {
            t->stop();
            t->deleteLater();
        });
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(task));
        timer->start(delay);
        return timer;
    }
};

} // namespace

std::shared_ptr<Timers> Timers::eventLoop()
{
    return std::make_shared<EventLoopTimers>();
}

#include "utils/timers.h"

#include <QTimer>

namespace {

class EventLoopTimers final : public Timers
{
public:
    Handle after(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        // A handle dropped by the task itself, from inside the timer's own signal, deletes the
        // timer later; any other drop deletes it at once, so none is left for an event loop that
        // may never run again.
        const auto firing = std::make_shared<bool>(false);
        std::shared_ptr<QTimer> timer(new QTimer, [firing](QTimer *t) {
            t->stop();
            if (*firing) {
                t->deleteLater();
            } else {
                delete t;
            }
        });
        timer->setSingleShot(true);
        QObject::connect(
            timer.get(), &QTimer::timeout, timer.get(), [firing, task = std::move(task)] {
                *firing = true;
                task();
                *firing = false;
            });
        timer->start(delay);
        return timer;
    }
};

} // namespace

std::shared_ptr<Timers> Timers::eventLoop()
{
    return std::make_shared<EventLoopTimers>();
}

#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Delayed work behind an interface: the terminal runs it on event-loop timers, tests put in a
// hand-driven one so that no delay is waited out for real.
class Timers
{
public:
    using Handle = std::shared_ptr<void>;
    virtual ~Timers() = default;
    // Runs the task once after the delay unless the handle was dropped first. Dropping the handle
    // from inside the task is allowed.
    virtual Handle after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // Event-loop timers of the calling thread.
    static std::shared_ptr<Timers> eventLoop();
};

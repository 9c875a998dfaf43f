#pragma once

#include <QDateTime>

#include <chrono>

// Where behaviour depends on the time of day or on elapsed time, the time comes from a Clock so
// tests can move it by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Time since an arbitrary start that never steps with the wall clock: for measuring how long
    // something took or has been silent.
    virtual std::chrono::milliseconds elapsed() const = 0;

    // The process-wide clock: the system's, unless a test installed another.
    static Clock &instance();
    static void install(Clock *clock); // nullptr restores the system clock
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::chrono::milliseconds elapsed() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

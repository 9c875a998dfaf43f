#pragma once

#include <QDateTime>

// Where behaviour depends on the time of day or on elapsed time, the time comes from a Clock so
// tests can move it by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The process-wide clock: the system's, unless a test installed another.
    static Clock &instance();
    static void install(Clock *clock); // nullptr restores the system clock
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

#pragma once

#include "utils/clock.h"

#include <chrono>

namespace testing_support {

// A clock that only moves when told; installed as the process clock while it lives.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC))
        : m_now(std::move(start))
    {
        Clock::install(this);
    }
    ~ManualClock() override { Clock::install(nullptr); }
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    QDateTime now() const override { return m_now; }
    std::chrono::milliseconds elapsed() const override { return m_elapsed; }
    // Steps the wall clock only, as a changed system time would; elapsed time does not move.
    void set(QDateTime t) { m_now = std::move(t); }
    void advance(std::chrono::milliseconds by)
    {
        m_now = m_now.addMSecs(by.count());
        m_elapsed += by;
    }

private:
    QDateTime m_now;
    std::chrono::milliseconds m_elapsed { 0 };
};

} // namespace testing_support

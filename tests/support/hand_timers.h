#pragma once

#include "utils/timers.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

// Timers that run only when the test fires them, so that no delay is waited out for real.
class HandTimers final : public Timers
{
public:
    using Ms = std::chrono::milliseconds;

    Handle after(Ms delay, std::function<void()> task) override
    {
        auto token = std::make_shared<int>(0);
        m_entries.push_back({ delay, std::move(task), token });
        return token;
    }

    // The delays still armed (their handle kept), in the order they were set.
    std::vector<Ms> armed() const
    {
        std::vector<Ms> delays;
        for (const Entry &e : m_entries) {
            if (!e.token.expired()) {
                delays.push_back(e.delay);
            }
        }
        return delays;
    }
    bool isArmed(Ms delay) const
    {
        const std::vector<Ms> delays = armed();
        return std::find(delays.begin(), delays.end(), delay) != delays.end();
    }
    // Runs the first armed timer of that delay; false when none is armed.
    bool fire(Ms delay)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->delay == delay && !it->token.expired()) {
                const std::function<void()> task = it->task;
                m_entries.erase(it);
                task();
                return true;
            }
        }
        return false;
    }

private:
    struct Entry
    {
        Ms delay;
        std::function<void()> task;
        std::weak_ptr<int> token;
    };
    std::vector<Entry> m_entries;
};

} // namespace testing_support

/*
 * Lets callers wait for a reconciliation pass already under way: each suspends through Join, which
 * shares ownership of the pass, until finish() resumes it.
 */
#pragma once

#include "order_processor.h"

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

// A reconciliation pass that others may join: they wait for its end.
struct OrderProcessor::Pass
{
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        // The list is emptied first, so a second finish() resumes nobody twice.
        for (auto waiter : std::exchange(waiters, {})) {
            waiter.resume();
        }
    }
    struct Join
    {
        std::shared_ptr<Pass> pass;
        bool await_ready() const noexcept { return pass->done; }
        void await_suspend(std::coroutine_handle<> h) { pass->waiters.push_back(h); }
        void await_resume() const noexcept { }
    };
};

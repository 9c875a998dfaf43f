#pragma once

#include "await.h"
#include "server/json/reading_thread.h"

#include <QRunnable>

#include <atomic>
#include <memory>

namespace testing_support {

// Waits until every reading handed to the reading thread so far has finished and its result has
// reached the caller's coroutine. The thread runs readings in order, so an empty reading that has
// run means the earlier ones have posted their results; the spin delivers them.
inline bool drainReadingThread(std::chrono::milliseconds timeout = 5s)
{
    auto ran = std::make_shared<std::atomic_bool>(false);
    reading_thread::start(QRunnable::create([ran] { ran->store(true); }));
    const bool done = waitUntil([ran] { return ran->load(); }, timeout);
    spin();
    return done;
}

} // namespace testing_support

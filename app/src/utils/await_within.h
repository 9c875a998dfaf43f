#pragma once

#include <QCoroTask>

#include <chrono>

namespace utils {

// Awaits the task for at most `limit`; true when it finished (well or not) in time. The task
// keeps running after a time-out; a failure of it is printed on "pos.startup", never thrown.
QCoro::Task<bool> awaitWithin(QCoro::Task<void> task, std::chrono::milliseconds limit);

} // namespace utils

/*
 * Holds the process-wide clock pointer; install() swaps it without taking ownership.
 */
#include "utils/clock.h"

namespace {
SystemClock g_systemClock;
Clock *g_clock = &g_systemClock;
} // namespace

Clock &Clock::instance()
{
    return *g_clock;
}

void Clock::install(Clock *clock)
{
    g_clock = clock != nullptr ? clock : &g_systemClock;
}

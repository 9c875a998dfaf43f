/*
 * Keeps one unowned pointer for the process and falls back to a silent static object while it is
 * null.
 */
#include "platform/haptics.h"

namespace platform {

namespace {

Haptics *&installed()
{
    static Haptics *haptics = nullptr;
    return haptics;
}

} // namespace

Haptics &Haptics::instance()
{
    static NoHaptics none;
    Haptics *current = installed();
    return current ? *current : none;
}

void Haptics::install(Haptics *haptics)
{
    installed() = haptics;
}

} // namespace platform

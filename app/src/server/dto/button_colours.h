#pragma once

#include "server/json/value_parsers.h"

// The colours a menu button takes when the back office sets none.
inline constexpr ArgbColor defaultButtonBlue = 0xFF2196F3u; // background
inline constexpr ArgbColor defaultButtonBlack = 0xFF000000u; // text

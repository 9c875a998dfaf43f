#pragma once

#include <QtGlobal>

// Small operations that screens of several areas share.
namespace utils {

// The layout scale factor that screens multiply dialog and panel sizes by: 0.88 on a window
// taller than 800 logical pixels, else 0.74 (exactly 800 counts as the smaller one).
double getCoefficient(qreal windowHeight);

} // namespace utils

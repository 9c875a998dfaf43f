#include "utils/utils.h"

namespace utils {

namespace {
constexpr qreal kTallWindowHeight = 800;
constexpr double kTallCoefficient = 0.88;
constexpr double kShortCoefficient = 0.74;
} // namespace

double getCoefficient(qreal windowHeight)
{
    return windowHeight > kTallWindowHeight ? kTallCoefficient : kShortCoefficient;
}

} // namespace utils

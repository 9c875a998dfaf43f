#include "kit_test_env.h"

#include "kit_look.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kit_test {
namespace {
// Every test of the kit runs with the kit's fonts and the application theme installed, as the
// running terminal does.
const auto *const kEnvironment
    = ::testing::AddGlobalTestEnvironment(new testing_support::KitLookEnvironment);
} // namespace

QString galleryDir()
{
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery");
    QDir().mkpath(dir);
    return dir;
}

QImage render(QWidget *widget)
{
    widget->ensurePolished();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance
        && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace kit_test

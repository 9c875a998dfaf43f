#include "kit_test_env.h"

#include "theme/pos_assets.h"
#include "theme/pos_fonts.h"
#include "theme/pos_theme.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kit_test {
namespace {
// Every test of the kit runs with the kit's fonts and the application theme installed, as the
// running terminal does.
class KitEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PosAssets::setDir(QStringLiteral(POS_BINARY_DIR "/data/assets"));
        ASSERT_TRUE(PosFonts::load()) << "the kit's fonts are missing from the build folder";
        buildPosTheme().install();
    }
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);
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

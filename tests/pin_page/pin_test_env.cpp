#include "pin_fixture.h"

#include "settled_picture.h"
#include "theme/pos_assets.h"
#include "theme/pos_fonts.h"
#include "theme/pos_theme.h"

#include <QDir>
#include <QWidget>

namespace pin_test {
namespace {
// The screens are drawn with the kit's fonts and theme, as on the terminal.
class PinEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PosAssets::setDir(QStringLiteral(POS_BINARY_DIR "/data/assets"));
        ASSERT_TRUE(PosFonts::load()) << "the kit's fonts are missing from the build folder";
        buildPosTheme().install();
    }
};

const auto *const kPinEnvironment = ::testing::AddGlobalTestEnvironment(new PinEnvironment);
} // namespace

QString pictureDir()
{
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/pin_page");
    QDir().mkpath(dir);
    return dir;
}

QImage savePicture(QWidget *widget, const QString &name)
{
    const QImage image = testing_support::settledPicture(widget);
    image.save(pictureDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

} // namespace pin_test

#include "pin_fixture.h"

#include "kit_look.h"
#include "settled_picture.h"

#include <QDir>
#include <QWidget>

namespace pin_test {
namespace {
// The screens are drawn with the kit's fonts and theme, as on the terminal.
const auto *const kPinEnvironment
    = ::testing::AddGlobalTestEnvironment(new testing_support::KitLookEnvironment);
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

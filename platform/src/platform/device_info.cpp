/*
 * Turns Qt's system information and the build's macros into device facts, and platform keys into
 * display names.
 */
#include "platform/device_info.h"

#include <QSysInfo>

namespace platform {

QString osName(const QString &platform)
{
    const QString key = platform.toLower();
    if (key == QLatin1String("linux")) {
        return QStringLiteral("Linux");
    }
    if (key == QLatin1String("windows")) {
        return QStringLiteral("Windows");
    }
    if (key == QLatin1String("darwin") || key == QLatin1String("macos")) {
        return QStringLiteral("macOS");
    }
    if (key.isEmpty()) {
        return {};
    }
    // Unlisted systems only get a capital: freebsd becomes Freebsd.
    return key.left(1).toUpper() + key.mid(1);
}

DeviceFacts SystemDeviceInfo::facts() const
{
    DeviceFacts f;
    const QString os = QSysInfo::productType();
    // productType names the distribution on Linux, so kernelType supplies linux there; on Windows
    // kernelType would give winnt.
    f.platform
        = os == QLatin1String("windows") ? QStringLiteral("windows") : QSysInfo::kernelType();
    f.osVersion = QSysInfo::prettyProductName();
    f.packageVersion = QStringLiteral(POS_VERSION);
    f.buildNumber = QStringLiteral(POS_BUILD_NUMBER);
    return f;
}

} // namespace platform

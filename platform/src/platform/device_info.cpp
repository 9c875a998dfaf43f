#include "platform/device_info.h"

#include <QSysInfo>

namespace platform {

DeviceFacts SystemDeviceInfo::facts() const
{
    DeviceFacts f;
    const QString os = QSysInfo::productType();
    f.platform
        = os == QLatin1String("windows") ? QStringLiteral("windows") : QSysInfo::kernelType();
    f.osVersion = QSysInfo::prettyProductName();
    f.packageVersion = QStringLiteral(POS_VERSION);
    f.buildNumber = QStringLiteral(POS_BUILD_NUMBER);
    return f;
}

} // namespace platform

#pragma once

#include "root/production_startup.h"

#include <QDir>
#include <QString>

namespace testing_support {

// The running program's files all inside `dir` (a test's own folder), its secrets under a
// credential service named for `who` and that folder, so that no two tests share them.
inline StartupPaths startupPathsIn(const QString &dir, const QString &who)
{
    const QDir root(dir);
    StartupPaths paths;
    paths.assetsDir = root.filePath(QStringLiteral("assets"));
    paths.preferencesFile = root.filePath(QStringLiteral("config/preferences.ini"));
    paths.credentialsDir = root.filePath(QStringLiteral("data"));
    paths.menuCacheFile = root.filePath(QStringLiteral("data/menu_cache.sqlite"));
    paths.credentialService = QStringLiteral("Orvanta POS %1 (%2)").arg(who, dir);
    return paths;
}

} // namespace testing_support

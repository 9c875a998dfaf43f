/*
 * Resolves asset paths under one folder, either the one set or the default beside the program. The
 * folder is looked up on each call, so setDir() affects only later look-ups.
 */
#include "theme/pos_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

namespace {

QString &assetsOverride()
{
    static QString dir;
    return dir;
}

} // namespace

QString PosAssets::dir()
{
    // An empty override means none, so setting an empty folder restores the default.
    if (!assetsOverride().isEmpty()) {
        return assetsOverride();
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"));
}

void PosAssets::setDir(const QString &dir)
{
    assetsOverride() = dir;
}

QString PosAssets::path(const QString &relative)
{
    return QDir(dir()).filePath(relative);
}

QPixmap PosAssets::appIcon()
{
    // Read once per file: every top bar shows it.
    static QHash<QString, QPixmap> loaded;
    const QString file = path(QStringLiteral("images/app_icon.png"));
    auto found = loaded.find(file);
    if (found == loaded.end()) {
        found = loaded.insert(file, QPixmap(file));
    }
    return *found;
}

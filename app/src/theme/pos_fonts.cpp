/*
 * Registers a folder's font files with Qt and reports whether the text and icon families can be
 * used.
 */
#include "theme/pos_fonts.h"

#include "theme/pos_assets.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"
#include "utils/log_categories.h"

#include <QDir>
#include <QFontDatabase>
#include <QSet>

QString PosFonts::defaultDir()
{
    return PosAssets::path(QStringLiteral("fonts"));
}

bool PosFonts::load(const QString &dir)
{
    static QSet<QString> loaded;
    const QDir folder(dir);
    const QStringList files = folder.entryList(
        { QStringLiteral("*.otf"), QStringLiteral("*.ttf") }, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QString path = folder.absoluteFilePath(name);
        if (loaded.contains(path)) {
            continue;
        }
        if (QFontDatabase::addApplicationFont(path) >= 0) {
            // Only successes are remembered, so a file that failed is tried again on the next
            // call.
            loaded.insert(path);
        } else {
            qCWarning(lcUi, "Cannot load the font %s", qPrintable(path));
        }
    }
    // The answer comes from the whole font database, so families installed on the system count
    // even if the folder is empty.
    const QStringList families = QFontDatabase::families();
    return families.contains(PosText::family) && families.contains(PosIcons::family);
}

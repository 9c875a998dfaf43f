/*
 * Small helpers for the updater's files and feed address: naming a package, clearing out earlier
 * ones and reading the skipped build. packageFileName and deleteOldDownloads share kPackagePrefix,
 * so a download named by the first is found by the second.
 */
#include "services/windows_update/windows_update_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace windows_update {

QString packageFileName(qint64 build)
{
    return QLatin1String(kPackagePrefix) + QString::number(build) + QStringLiteral(".exe");
}

QUrl cacheBusted(const QUrl &url, qint64 nowMs)
{
    QUrlQuery query(url);
    // addQueryItem appends without replacing, so the old item goes first: "?t=1&x=2" at time 5
    // becomes "?x=2&t=5".
    query.removeAllQueryItems(QStringLiteral("t"));
    query.addQueryItem(QStringLiteral("t"), QString::number(nowMs));
    QUrl busted(url);
    busted.setQuery(query);
    return busted;
}

void deleteOldDownloads(const QString &updatesDir, const QString &keptPath)
{
    // Both sides are compared as absolute paths, so a relative kept path still protects its file.
    const QString kept = QFileInfo(keptPath).absoluteFilePath();
    const QFileInfoList entries
        = QDir(updatesDir)
              .entryInfoList({ QLatin1String(kPackagePrefix) + QLatin1Char('*') },
                  QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QFileInfo &entry : entries) {
        if (entry.absoluteFilePath() != kept) {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

std::optional<qint64> readSkippedBuild(const QString &skipFile)
{
    QFile file(skipFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool isInteger = false;
    // A number too large for 64 bits also clears the flag and counts as none.
    const qint64 build = QString::fromUtf8(file.readAll()).trimmed().toLongLong(&isInteger);
    return isInteger ? std::optional<qint64>(build) : std::nullopt;
}

} // namespace windows_update

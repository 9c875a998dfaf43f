#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The updater's files and addresses, apart from the service so each rule is tested on its own.
namespace windows_update {

// Every package download is named with this prefix and the build: "Orvanta-POS-Setup-<build>.exe".
inline constexpr char kPackagePrefix[] = "Orvanta-POS-Setup-";
QString packageFileName(qint64 build);

// The address with its query kept and "t" set to the given time in milliseconds since the epoch,
// replacing any "t" already there, so no cache between terminal and feed answers an old feed.
QUrl cacheBusted(const QUrl &url, qint64 nowMs);

// Deletes every file directly in the folder whose name starts with the package prefix, except the
// kept path. Folders and other files stay; a failed delete is ignored.
void deleteOldDownloads(const QString &updatesDir, const QString &keptPath);

// The build in the skip file (white space around it ignored); none when the file is missing,
// unreadable or does not hold an integer.
std::optional<qint64> readSkippedBuild(const QString &skipFile);

} // namespace windows_update

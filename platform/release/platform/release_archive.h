#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

namespace platform {

// A release package refused or not unpacked; the text says why.
class ReleaseInstallError : public std::runtime_error
{
public:
    explicit ReleaseInstallError(const QString &text)
        : std::runtime_error(text.toStdString())
    { }
};

// One member of a release package (a tar archive of an install tree: POSIX ustar, with GNU long
// names).
struct ReleaseArchiveMember
{
    enum class Kind { file, folder, link };
    Kind kind = Kind::file;
    QString path; // relative, normalised ("data/libapp.so")
    QString linkTarget; // for a link, as written in the archive
    int mode = 0644; // permission bits only
    qint64 dataOffset = 0; // where a file's bytes start in the archive
    qint64 size = 0;
};

// Every member of the archive, checked before anything is written: an absolute path, a ".."
// component, a link whose target leaves the tree (or passes through another link), a member below
// a link, a device, a pipe, a hard link or an unreadable header refuses the whole package.
QList<ReleaseArchiveMember> readReleaseArchive(const QString &archivePath);

// Unpacks a checked archive into `folder`, which must be empty or missing.
void unpackReleaseArchive(const QString &archivePath, const QString &folder);

} // namespace platform

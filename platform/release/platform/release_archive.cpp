/*
 * Lists and unpacks a tar package in two passes. readReleaseArchive() walks the headers,
 * normalises the names and checks paths and links, noting where each file's data starts.
 * unpackReleaseArchive() calls it first, so a package that fails those checks is refused before
 * the target folder is touched, and only then creates folders and links and copies data from the
 * noted offsets. Problems found along the way are thrown as ReleaseInstallError.
 */
#include "platform/release_archive.h"

#include "platform/verified_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qint64 kBlock = 512;

// Reads a number stored as octal text, which may end in a zero byte or space or fill the field
// with no terminator. A blank field counts as 0, while other text that is not octal throws.
// "0000644" gives 420, which is mode 0644.
qint64 readOctal(const char *field, int width)
{
    bool ok = false;
    const QString text = QString::fromLatin1(field, int(qstrnlen(field, uint(width)))).trimmed();
    if (text.isEmpty()) {
        return 0;
    }
    const qint64 value = text.toLongLong(&ok, 8);
    if (!ok || value < 0) {
        throw ReleaseInstallError(QStringLiteral("The package has a damaged header"));
    }
    return value;
}

QString textField(const char *field, int width)
{
    return QString::fromUtf8(field, int(qstrnlen(field, uint(width))));
}

bool checksumMatches(const char *header)
{
    qint64 sum = 0;
    for (int i = 0; i < kBlock; ++i) {
        // The checksum was computed before its own field was filled in, so those eight bytes count
        // as spaces, 8 * 32 = 256 in total. The other bytes are summed unsigned; a signed char
        // would give a different sum for non-ASCII names.
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    }
    return readOctal(header + 148, 8) == sum;
}

// The path's components with "." and empty ones dropped; refuses absolute paths and "..".
QStringList memberComponents(const QString &path)
{
    if (path.startsWith(QLatin1Char('/'))) {
        throw ReleaseInstallError(
            QStringLiteral("The package member %1 has an absolute path").arg(path));
    }
    QStringList parts;
    // "./bin//app" becomes "bin" and "app", while "./" leaves an empty list, which the caller
    // treats as the root of the tree.
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            throw ReleaseInstallError(
                QStringLiteral("The package member %1 leaves the install tree").arg(path));
        }
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    return parts;
}

// A link must point inside the tree without passing through another link, so that where it
// leads can be told from its text alone.
void checkLink(const ReleaseArchiveMember &link, const QSet<QString> &links)
{
    if (link.linkTarget.isEmpty() || link.linkTarget.startsWith(QLatin1Char('/'))) {
        throw ReleaseInstallError(
            QStringLiteral("The package link %1 points outside the install tree").arg(link.path));
    }
    // Walks the target from the link's own folder. For the link "lib/a/x" with target "../b/y", at
    // goes from lib/a to lib, lib/b and lib/b/y; a target of "../../../y" would step up once more
    // than there are folders and is refused.
    QStringList at = link.path.split(QLatin1Char('/'));
    at.removeLast();
    const QStringList steps = link.linkTarget.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        if (step == QLatin1String(".")) {
            continue;
        }
        if (step == QLatin1String("..")) {
            if (at.isEmpty()) {
                throw ReleaseInstallError(
                    QStringLiteral("The package link %1 points outside the install tree")
                        .arg(link.path));
            }
            at.removeLast();
            continue;
        }
        at << step;
        // Only steps before the last are checked, so a link may name another link directly, as
        // library version links do. Going on through one is refused, because a later ".." would
        // then start from wherever that link leads rather than from the path held in at.
        if (i + 1 < steps.size() && links.contains(at.join(QLatin1Char('/')))) {
            throw ReleaseInstallError(
                QStringLiteral("The package link %1 points through another link").arg(link.path));
        }
    }
}

class ArchiveFile
{
public:
    explicit ArchiveFile(const QString &path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly)) {
            throw ReleaseInstallError(
                QStringLiteral("Cannot read the package %1: %2").arg(path, m_file.errorString()));
        }
    }
    QFile &file() { return m_file; }

    // The next header block, or an empty array at the archive's end.
    QByteArray nextHeader()
    {
        const QByteArray block = m_file.read(kBlock);
        if (block.size() != kBlock) {
            throw ReleaseInstallError(QStringLiteral("The package ends inside a header"));
        }
        // A block of zeros marks the end of the archive, and reading stops at the first one. A
        // file that runs out without such a block is reported as cut short above.
        if (block.count('\0') == kBlock) {
            return {};
        }
        if (!checksumMatches(block.constData())) {
            throw ReleaseInstallError(QStringLiteral("The package has a damaged header"));
        }
        return block;
    }

    // Reads a member's data and moves on to the next block boundary. The whole member is held in
    // memory, so this serves the long-name entries; file contents are skipped here and copied in
    // chunks when unpacking.
    QByteArray readData(qint64 size)
    {
        const QByteArray data = m_file.read(size);
        if (data.size() != size) {
            throw ReleaseInstallError(QStringLiteral("The package ends inside a member"));
        }
        skipPadding(size);
        return data;
    }

    void skipData(qint64 size)
    {
        // Data fills whole blocks: 1000 bytes take (1000 + 511) / 512 = 2 blocks, so 1024 bytes
        // are skipped.
        const qint64 padded = (size + kBlock - 1) / kBlock * kBlock;
        // The size is compared first because QFile can seek past the end of a file without
        // failing, which would hide a truncated member.
        if (m_file.pos() + padded > m_file.size() || !m_file.seek(m_file.pos() + padded)) {
            throw ReleaseInstallError(QStringLiteral("The package ends inside a member"));
        }
    }

private:
    void skipPadding(qint64 size)
    {
        // For 1000 bytes the last block holds 488, leaving 24 to skip; the outer remainder turns
        // 512 into 0 when the size is an exact multiple.
        const qint64 rest = (kBlock - size % kBlock) % kBlock;
        m_file.seek(m_file.pos() + rest);
    }

    QFile m_file;
};

} // namespace

QList<ReleaseArchiveMember> readReleaseArchive(const QString &archivePath)
{
    ArchiveFile archive(archivePath);
    QList<ReleaseArchiveMember> members;
    QSet<QString> seen;
    QSet<QString> links;
    QString longName;
    QString longLink;
    for (QByteArray header = archive.nextHeader(); !header.isEmpty();
         header = archive.nextHeader()) {
        const char *h = header.constData();
        const char type = h[156];
        const qint64 size = readOctal(h + 124, 12);
        // GNU tar puts a name or link target too long for its header field into an entry of its
        // own, ahead of the member it belongs to. The text is kept until the next ordinary header
        // uses it.
        if (type == 'L' || type == 'K') {
            const QByteArray text = archive.readData(size);
            (type == 'L' ? longName : longLink)
                = QString::fromUtf8(text.left(int(qstrnlen(text.constData(), uint(text.size())))));
            continue;
        }
        ReleaseArchiveMember member;
        QString name = textField(h, 100);
        const bool ustar = qstrncmp(h + 257, "ustar", 5) == 0;
        // The ustar format splits longer paths in two: prefix "share/app" and name "icons/a.png"
        // give "share/app/icons/a.png".
        if (ustar && h[345] != '\0') {
            name = textField(h + 345, 155) + QLatin1Char('/') + name;
        }
        if (!longName.isEmpty()) {
            name = longName;
        }
        member.linkTarget = longLink.isEmpty() ? textField(h + 157, 100) : longLink;
        // Cleared at once so that a long name or target applies to one member only.
        longName.clear();
        longLink.clear();
        const QStringList parts = memberComponents(name);
        member.path = parts.join(QLatin1Char('/'));
        // Keeps the permission bits alone, dropping setuid, setgid and sticky: 04755 becomes 0755.
        member.mode = int(readOctal(h + 100, 8) & 0777);
        member.size = size;
        switch (type) {
        case '0':
        case '\0':
        case '7':
            member.kind = ReleaseArchiveMember::Kind::file;
            break;
        case '5':
            member.kind = ReleaseArchiveMember::Kind::folder;
            break;
        case '2':
            member.kind = ReleaseArchiveMember::Kind::link;
            break;
        // Hard links, devices and pax extended headers end up here too, so a package has to be
        // written without them.
        default:
            throw ReleaseInstallError(
                QStringLiteral("The package member %1 is not a file, folder or link").arg(name));
        }
        // Archives made from "." carry an entry for the root folder itself, which needs no
        // unpacking.
        if (member.path.isEmpty()) {
            if (member.kind != ReleaseArchiveMember::Kind::folder) {
                throw ReleaseInstallError(QStringLiteral("The package has a member without name"));
            }
            archive.skipData(size);
            continue;
        }
        // Compared after normalising, so "./a" and "a" count as the same member.
        if (seen.contains(member.path)) {
            throw ReleaseInstallError(
                QStringLiteral("The package holds %1 twice").arg(member.path));
        }
        seen.insert(member.path);
        if (member.kind == ReleaseArchiveMember::Kind::link) {
            links.insert(member.path);
        }
        member.dataOffset = archive.file().pos();
        // A size given for a folder or link is ignored; the next header is expected right after
        // this one.
        archive.skipData(member.kind == ReleaseArchiveMember::Kind::file ? size : 0);
        members << member;
    }
    // Done only after all headers are read, since a link may come later in the archive than the
    // members that its presence rules out.
    for (const ReleaseArchiveMember &member : members) {
        if (member.kind == ReleaseArchiveMember::Kind::link) {
            checkLink(member, links);
        }
        for (const QString &link : links) {
            // Unpacking such a member would write through the link. The added slash keeps a link
            // "lib" from matching "lib64/x".
            if (member.path.startsWith(link + QLatin1Char('/'))) {
                throw ReleaseInstallError(
                    QStringLiteral("The package member %1 lies below a link").arg(member.path));
            }
        }
    }
    return members;
}

// Members are created in archive order. A failure partway throws and leaves the earlier ones in
// place, so the folder has to be cleared before another try, because a folder with content is
// refused.
void unpackReleaseArchive(const QString &archivePath, const QString &folder)
{
    const QList<ReleaseArchiveMember> members = readReleaseArchive(archivePath);
    QDir root(folder);
    if (root.exists() && !root.isEmpty()) {
        throw ReleaseInstallError(QStringLiteral("The folder %1 is not empty").arg(folder));
    }
    if (!QDir().mkpath(folder)) {
        throw ReleaseInstallError(QStringLiteral("Cannot create %1").arg(folder));
    }
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly)) {
        throw ReleaseInstallError(QStringLiteral("Cannot read the package %1").arg(archivePath));
    }
    for (const ReleaseArchiveMember &member : members) {
        const QString target = root.filePath(member.path);
        // An archive may list a file before its folder, or leave the folder out; mkpath() also
        // succeeds when the folder exists.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            throw ReleaseInstallError(QStringLiteral("Cannot create the folder of %1").arg(target));
        }
        switch (member.kind) {
        case ReleaseArchiveMember::Kind::folder:
            if (!QDir().mkpath(target)) {
                throw ReleaseInstallError(QStringLiteral("Cannot create %1").arg(target));
            }
            break;
        case ReleaseArchiveMember::Kind::link:
            // The target text is stored as it stands in the package, so a relative link still
            // works if the whole tree is moved.
            if (FileWriteLayer::current().symlink(QFile::encodeName(member.linkTarget).constData(),
                    QFile::encodeName(target).constData())
                != 0) {
                throw ReleaseInstallError(
                    QStringLiteral("Cannot create the link %1: %2")
                        .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
            }
            break;
        case ReleaseArchiveMember::Kind::file: {
            if (!archive.seek(member.dataOffset)) {
                throw ReleaseInstallError(
                    QStringLiteral("Cannot read the package %1").arg(archivePath));
            }
            try {
                VerifiedFileWriter out(target, member.mode);
                qint64 left = member.size;
                while (left > 0) {
                    // At most 1 MiB at a time, so memory use does not grow with the member's size;
                    // the last chunk is cut to what is left so that padding is not copied.
                    const QByteArray chunk = archive.read(qMin<qint64>(left, 1 << 20));
                    // read() gives an empty array at the end and on an error alike; without this
                    // check left would never reach 0.
                    if (chunk.isEmpty()) {
                        throw ReleaseInstallError(
                            QStringLiteral("The package ends inside %1").arg(member.path));
                    }
                    out.write(chunk);
                    left -= chunk.size();
                }
                // Reached only once member.size bytes were handed over; an exception leaves the
                // block without committing. An empty file skips the loop and comes straight here.
                out.commit();
            } catch (const FileWriteError &e) {
                throw ReleaseInstallError(QString::fromUtf8(e.what()));
            }
            break;
        }
        }
    }
}

} // namespace platform

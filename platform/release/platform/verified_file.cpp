/*
 * Replaces a file by way of a temporary copy in the same folder. The constructor opens the copy,
 * write() hashes and counts bytes as it stores them, and commit() flushes, closes, hashes the copy
 * again from its name and renames it. Two members carry the state: a descriptor of -1 refuses
 * further calls, and a non-empty temporary name means a copy is still there to delete. Once the
 * copy exists, a failed step runs discard() before it throws.
 */
#include "platform/verified_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileWriteLayer *g_layer = nullptr;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString causeOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Flushes the folder itself, so that the rename survives a power cut; best effort.
void syncFolder(const QString &folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ssize_t FileWriteLayer::write(int fd, const char *data, size_t size)
{
    return ::write(fd, data, size);
}

int FileWriteLayer::sync(int fd)
{
    return ::fsync(fd);
}

int FileWriteLayer::symlink(const char *target, const char *path)
{
    return ::symlink(target, path);
}

FileWriteLayer &FileWriteLayer::current()
{
    static FileWriteLayer real;
    return g_layer ? *g_layer : real;
}

ScopedFileWriteLayer::ScopedFileWriteLayer(FileWriteLayer *layer)
    : m_previous(g_layer)
{
    // Replacements nest: each remembers the one before it, so they must be destroyed in reverse
    // order of creation.
    g_layer = layer;
}

ScopedFileWriteLayer::~ScopedFileWriteLayer()
{
    g_layer = m_previous;
}

VerifiedFileWriter::VerifiedFileWriter(QString path, int mode)
    : m_path(std::move(path))
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw FileWriteError(QStringLiteral("Cannot create the folder of %1").arg(m_path));
    }
    // Sharing the folder keeps both names on one filesystem, as rename() needs. For /opt/app.bin
    // the pattern is /opt/.app.bin.XXXXXX, and mkostemp() writes the name it chose into this
    // buffer.
    QByteArray pattern = nativePath(
        QDir(info.absolutePath()).filePath(QLatin1Char('.') + info.fileName() + ".XXXXXX"));
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        fail(QStringLiteral("Cannot write %1: %2"), errno);
    }
    m_temporary = QFile::decodeName(pattern);
    // mkostemp() creates the file with mode 0600; fchmod() applies the requested bits without the
    // umask.
    if (::fchmod(m_fd, mode_t(mode)) != 0) {
        fail(QStringLiteral("Cannot set the mode of %1: %2"), errno);
    }
}

VerifiedFileWriter::~VerifiedFileWriter()
{
    discard();
}

// Can be called repeatedly, as each half resets its own marker. After a successful commit() both
// are clear, so the destructor deletes nothing.
void VerifiedFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(nativePath(m_temporary).constData());
        m_temporary.clear();
    }
}

// Takes the error number by value because the calls in discard() can change errno. A constructor
// that throws gets no destructor call, so the cleanup has to happen here.
void VerifiedFileWriter::fail(const QString &what, int error)
{
    discard();
    throw FileWriteError(what.arg(m_path, causeOf(error)));
}

void VerifiedFileWriter::write(const char *data, qint64 size)
{
    if (m_fd < 0) {
        throw FileWriteError(QStringLiteral("Cannot write %1: it is closed").arg(m_path));
    }
    // Hashed once per call, outside the loop, so a partial write feeds no byte twice. If 4 of 10
    // bytes are taken first, the loop goes on at offset 4 with 6 left.
    m_digest.addData(QByteArrayView(data, size));
    qint64 left = size;
    while (left > 0) {
        const ssize_t written = FileWriteLayer::current().write(m_fd, data, size_t(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            fail(QStringLiteral("Cannot write %1: %2"), errno);
        }
        // No progress would repeat the loop forever, so it is reported as a full disk.
        if (written == 0) {
            fail(QStringLiteral("Cannot write %1: %2"), ENOSPC);
        }
        data += written;
        left -= written;
        m_size += written;
    }
}

QString VerifiedFileWriter::commit()
{
    if (m_fd < 0) {
        throw FileWriteError(QStringLiteral("Cannot write %1: it is closed").arg(m_path));
    }
    if (FileWriteLayer::current().sync(m_fd) != 0) {
        fail(QStringLiteral("Cannot write %1: %2"), errno);
    }
    const int closed = ::close(m_fd);
    // Cleared before the result is checked, so that discard() does not close the descriptor a
    // second time.
    m_fd = -1;
    if (closed != 0) {
        fail(QStringLiteral("Cannot write %1: %2"), errno);
    }
    // What reached the disk is read back: a write reported whole is not trusted until it is seen.
    const QString expected = QString::fromLatin1(m_digest.result().toHex());
    const QFileInfo written(m_temporary);
    // An unreadable file gives an empty text, which cannot equal the 64 expected digits, so it
    // fails the comparison too.
    const QString found = fileSha256(m_temporary);
    if (written.size() != m_size || found != expected) {
        discard();
        throw FileWriteError(QStringLiteral(
            "Cannot write %1: the file read back holds %2 of %3 bytes or other bytes")
                                 .arg(m_path)
                                 .arg(written.size())
                                 .arg(m_size));
    }
    if (::rename(nativePath(m_temporary).constData(), nativePath(m_path).constData()) != 0) {
        fail(QStringLiteral("Cannot write %1: %2"), errno);
    }
    m_temporary.clear();
    syncFolder(QFileInfo(m_path).absolutePath());
    return found;
}

void writeFileVerified(const QString &path, const QByteArray &bytes, int mode)
{
    VerifiedFileWriter writer(path, mode);
    writer.write(bytes);
    writer.commit();
}

QString fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!digest.addData(&file)) {
        return {};
    }
    return QString::fromLatin1(digest.result().toHex());
}

} // namespace platform

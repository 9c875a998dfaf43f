#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <stdexcept>

#include <sys/types.h>

// Every file the updater and the release installer write goes through one writer: the bytes go to
// a temporary name beside the file, are flushed to the disk, read back and checked (their size,
// and their SHA-256 digest), and only then renamed over the file. A full disk, a short write or a
// failed flush is an error naming its cause; the file that was there before stays whole.
namespace platform {

// A file that could not be written; the text names the file and the cause.
class FileWriteError : public std::runtime_error
{
public:
    explicit FileWriteError(const QString &text)
        : std::runtime_error(text.toStdString())
    { }
};

// The system calls the writer makes that can fail for lack of room. Tests put in one that runs out
// of space or loses bytes; everything else uses the real calls.
class FileWriteLayer
{
public:
    virtual ~FileWriteLayer() = default;
    // As write(2): the bytes written, or -1 with errno set.
    virtual ssize_t write(int fd, const char *data, size_t size);
    // As fsync(2).
    virtual int sync(int fd);
    // As symlink(2).
    virtual int symlink(const char *target, const char *path);

    // The layer in use; the real calls unless a test replaced them.
    static FileWriteLayer &current();
};

// Replaces the process's layer for its lifetime (tests only).
class ScopedFileWriteLayer
{
public:
    explicit ScopedFileWriteLayer(FileWriteLayer *layer);
    ~ScopedFileWriteLayer();
    ScopedFileWriteLayer(const ScopedFileWriteLayer &) = delete;
    ScopedFileWriteLayer &operator=(const ScopedFileWriteLayer &) = delete;

private:
    FileWriteLayer *m_previous;
};

// Streams one file: write() as often as needed, then commit() checks it and puts it in place.
// Destroyed without a commit, it leaves nothing behind.
class VerifiedFileWriter
{
public:
    // Creates the temporary file beside `path` with the permission bits `mode`.
    explicit VerifiedFileWriter(QString path, int mode = 0644);
    ~VerifiedFileWriter();
    VerifiedFileWriter(const VerifiedFileWriter &) = delete;
    VerifiedFileWriter &operator=(const VerifiedFileWriter &) = delete;

    void write(const char *data, qint64 size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    // Flushes, reads the file back and compares its size and digest with what was written, then
    // renames it over the path. Gives the digest read back (lower-case hexadecimal SHA-256).
    QString commit();

    const QString &path() const { return m_path; }

private:
    [[noreturn]] void fail(const QString &what, int error);
    void discard();

    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    qint64 m_size = 0;
    QCryptographicHash m_digest { QCryptographicHash::Sha256 };
};

// The whole file in one go, as VerifiedFileWriter writes it.
void writeFileVerified(const QString &path, const QByteArray &bytes, int mode = 0644);

// The file's SHA-256 in lower-case hexadecimal, read in pieces; empty when it cannot be read.
QString fileSha256(const QString &path);

} // namespace platform

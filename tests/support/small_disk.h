#pragma once

#include "platform/verified_file.h"

#include <cerrno>

#include <unistd.h>

namespace testing_support {

// A disk that fills up, for the updater's and installer's writes: `room` bytes can still be
// written, after which writes fail with "No space left on device". `losesBytes` makes every write
// report success while nothing reaches the file (a write the disk dropped); `failSync` makes the
// flush fail; `failLinks` makes new links fail for want of a free inode. Active while it lives.
class SmallDisk final : public platform::FileWriteLayer
{
public:
    explicit SmallDisk(qint64 bytes)
        : room(bytes)
    { }

    ssize_t write(int fd, const char *data, size_t size) override
    {
        if (losesBytes) {
            return ssize_t(size);
        }
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const size_t now = size_t(qMin<qint64>(qint64(size), room));
        const ssize_t written = ::write(fd, data, now);
        if (written > 0) {
            room -= written;
        }
        return written;
    }
    int sync(int fd) override
    {
        if (failSync) {
            errno = ENOSPC;
            return -1;
        }
        return ::fsync(fd);
    }
    int symlink(const char *target, const char *path) override
    {
        if (failLinks) {
            errno = ENOSPC;
            return -1;
        }
        return ::symlink(target, path);
    }

    qint64 room;
    bool losesBytes = false;
    bool failSync = false;
    bool failLinks = false;

private:
    platform::ScopedFileWriteLayer m_active { this };
};

} // namespace testing_support

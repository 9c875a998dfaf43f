/*
 * Multiplies the kernel's resident page count by the page size.
 */
#include "platform/process_memory.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace platform {

qint64 residentMemoryBytes()
{
    // /proc/self/statm: size, resident, shared, ... in pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readLine().trimmed().split(' ');
    bool ok = false;
    // value(1) is empty when the field is missing, so ok turns false and the result is 0.
    const qint64 pages = fields.value(1).toLongLong(&ok);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!ok || pages < 0 || pageSize <= 0) {
        return 0;
    }
    // With 4096-byte pages, 2500 pages give 10240000 bytes.
    return pages * qint64(pageSize);
}

} // namespace platform

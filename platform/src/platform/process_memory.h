#pragma once

#include <QtGlobal>

namespace platform {

// The bytes of this process's memory that are resident now, from the kernel's per-process
// statistics; 0 when they cannot be read.
qint64 residentMemoryBytes();

} // namespace platform

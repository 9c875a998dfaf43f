#pragma once

#include <QCoroTask>
#include <QString>

// Adds each certificate of the bundled trust roots to the process's default trust store and gives
// how many were added. A block that does not read is skipped; an unreadable file gives 0. Never
// fails.
QCoro::Task<int> trustBundledRoots(QString pemPath);

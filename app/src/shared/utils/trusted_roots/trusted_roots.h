#pragma once

#include <QCoroTask>
#include <QString>

class QSslConfiguration;

namespace trusted_roots_io {

// Adds every PEM certificate block of the text to the context's trusted certificates and gives how
// many were added. A block is a "-----BEGIN CERTIFICATE-----" line up to the first
// "-----END CERTIFICATE-----" line (case-sensitive); text between blocks is ignored and a block the
// TLS layer refuses is skipped without counting. The context keeps the system's roots: a changed CA
// list stops Qt from loading them on demand, so they are added explicitly with the first block.
int addRootsTo(QSslConfiguration &context, const QString &pemText);

// Adds the bundled roots file to the process's default TLS trust and gives the number added. A
// missing or unreadable file, or any other failure, leaves the trust as it was, sends one exception
// report and gives 0. Never fails.
QCoro::Task<int> trustBundledRoots(QString pemPath);

} // namespace trusted_roots_io

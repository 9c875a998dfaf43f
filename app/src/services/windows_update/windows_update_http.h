#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

// The updater's own HTTP: one client for the feed and the package, apart from the terminal's
// client so that none of the terminal's headers (its API key) ever reach the release host.
namespace windows_update {

struct UpdateHttpLimits
{
    // The longest silence while connecting or receiving before a transfer is given up.
    std::chrono::milliseconds receive { 600'000 };
};

// Fails (std::runtime_error) unless the address is https, or plain http to this machine.
void requireSafeAddress(const QUrl &url);

// The body of a GET as text. Fails on a transport error, a redirect to a less safe address and an
// answer outside 2xx.
QCoro::Task<QString> fetchText(QUrl url, UpdateHttpLimits limits);

// Streams the body of a GET into `path` (replaced only once the whole body is on the disk) and
// gives the SHA-256 digest of the file read back, in lower-case hexadecimal. The writes, the flush
// and the read-back run on the reading thread, never the caller's. Fails as fetchText does, and on
// a write error (naming its cause); `path` is then left as it was.
QCoro::Task<QString> downloadTo(QUrl url, QString path, UpdateHttpLimits limits);

} // namespace windows_update

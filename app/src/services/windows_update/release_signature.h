#pragma once

#include <QByteArray>
#include <QString>

// The release key: a package is installed only when it carries a signature that the public key
// pinned in the install's "windows_update.json" verifies, whoever serves the feed.
namespace windows_update {

// Fails (std::runtime_error, saying why) unless `publicKey` is an Ed25519 public key (PEM, or the
// base64 of its DER form) and `signature` (base64) is its signature over the whole file at
// `packagePath`. The file is mapped, not read into memory.
void requireSignedPackage(
    const QString &publicKey, const QString &packagePath, const QString &signature);

} // namespace windows_update

#pragma once

#include <QByteArray>
#include <QString>

// The release key: a package is installed only when it carries a signature that the public key
// pinned in the install's "windows_update.json" verifies, whoever serves the feed. The key signs
// a release's statement, its build number with its package's digest, so that a package signed for
// one build does not pass for another (an older release offered as a newer one).
namespace windows_update {

// "<build> <sha256>": the build in decimal, one space, the package's SHA-256 in lower-case
// hexadecimal.
QByteArray releaseStatement(qint64 build, const QString &sha256);

// Fails (std::runtime_error, saying why) unless `publicKey` is an Ed25519 public key (PEM, or the
// base64 of its DER form) and `signature` (base64) is its signature over the statement of `build`
// and `sha256`. Whether the package's bytes have that digest is the caller's check.
void requireSignedRelease(
    const QString &publicKey, qint64 build, const QString &sha256, const QString &signature);

} // namespace windows_update

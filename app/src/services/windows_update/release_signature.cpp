/*
 * Checks that a release's build number and package digest were signed with the pinned Ed25519 key.
 * requireSignedRelease decodes the key and the signature, rebuilds the signed text with
 * releaseStatement and lets OpenSSL verify it. Every refusal is a std::runtime_error with its own
 * text; returning normally is the only sign of success.
 */
#include "services/windows_update/release_signature.h"

#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace windows_update {

namespace {

std::runtime_error signatureFailure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

// The key's DER bytes: the armour lines of a PEM text and all white space are dropped.
QByteArray keyBytes(const QString &publicKey)
{
    // Matches the BEGIN and END lines of a PEM text; bare base64 has neither and passes unchanged.
    static const QRegularExpression armour(QStringLiteral("-----[A-Z ]+-----"));
    QString body = publicKey;
    body.remove(armour);
    // simplified() turns line breaks and tabs into spaces, which are then removed. This must come
    // before decoding, because the strict option gives an empty array at the first foreign
    // character.
    return QByteArray::fromBase64(body.simplified().remove(QLatin1Char(' ')).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
}

std::unique_ptr<EVP_PKEY, KeyFree> ed25519Key(const QString &publicKey)
{
    const QByteArray der = keyBytes(publicKey);
    const auto *at = reinterpret_cast<const unsigned char *>(der.constData());
    // d2i_PUBKEY moves the pointer it is given, hence the separate variable; der must stay alive
    // until the call returns.
    std::unique_ptr<EVP_PKEY, KeyFree> key(d2i_PUBKEY(nullptr, &at, long(der.size())));
    // A well-formed key of another type, such as RSA, is refused here too.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        throw signatureFailure(
            QStringLiteral("The release key in windows_update.json is not an Ed25519 public key"));
    }
    return key;
}

} // namespace

QByteArray releaseStatement(qint64 build, const QString &sha256)
{
    // Signer and verifier must agree byte for byte: build 42 with digest "AB12..." gives "42
    // ab12...".
    return QByteArray::number(build) + ' ' + sha256.toLower().toLatin1();
}

void requireSignedRelease(
    const QString &publicKey, qint64 build, const QString &sha256, const QString &signature)
{
    if (publicKey.trimmed().isEmpty()) {
        throw signatureFailure(QStringLiteral(
            "This install has no release key (\"publicKey\" in windows_update.json): no update is "
            "trusted without one"));
    }
    const std::unique_ptr<EVP_PKEY, KeyFree> key = ed25519Key(publicKey);
    const QByteArray signatureBytes
        = QByteArray::fromBase64(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that is not valid base64 decodes to nothing and so ends here as well.
    if (signature.isEmpty() || signatureBytes.isEmpty()) {
        throw signatureFailure(QStringLiteral("The release carries no signature"));
    }
    const QByteArray statement = releaseStatement(build, sha256);
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so no digest is named and the statement is verified in one call.
    // Only 1 means success; OpenSSL reports errors with other values, including negative ones.
    const bool verified = context
        && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(),
               reinterpret_cast<const unsigned char *>(signatureBytes.constData()),
               size_t(signatureBytes.size()),
               reinterpret_cast<const unsigned char *>(statement.constData()),
               size_t(statement.size()))
            == 1;
    if (!verified) {
        throw signatureFailure(
            QStringLiteral("Build %1 with this package is not signed by the release key")
                .arg(build));
    }
}

} // namespace windows_update

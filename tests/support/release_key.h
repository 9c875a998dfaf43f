#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace testing_support {

// An Ed25519 release key made for one test: it signs packages as a release manager's key would,
// and gives the public half in the form an install's configuration holds (base64 of its DER).
// Tests that use it link OpenSSL's libcrypto.
class ReleaseKey
{
public:
    ReleaseKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
    {
        if (!m_key) {
            throw std::runtime_error("cannot make an Ed25519 key");
        }
    }

    QString publicKey() const
    {
        unsigned char *der = nullptr;
        const int size = i2d_PUBKEY(m_key.get(), &der);
        const QByteArray bytes(reinterpret_cast<const char *>(der), size);
        OPENSSL_free(der);
        return QString::fromLatin1(bytes.toBase64());
    }

    // The base64 signature of release `build` with `package`, as a release manager signs it: over
    // "<build> <sha256 of the package>".
    QString signRelease(qint64 build, const QByteArray &package) const
    {
        return sign(QByteArray::number(build) + ' '
            + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    }

    // The base64 signature over `bytes`.
    QString sign(const QByteArray &bytes) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
            EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        size_t size = 0;
        if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
            || EVP_DigestSign(context.get(), nullptr, &size,
                   reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()))
                != 1) {
            throw std::runtime_error("cannot sign");
        }
        QByteArray signature(qsizetype(size), '\0');
        if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()),
                &size, reinterpret_cast<const unsigned char *>(bytes.constData()),
                size_t(bytes.size()))
            != 1) {
            throw std::runtime_error("cannot sign");
        }
        return QString::fromLatin1(signature.left(qsizetype(size)).toBase64());
    }

private:
    struct Free
    {
        void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> m_key;
};

} // namespace testing_support

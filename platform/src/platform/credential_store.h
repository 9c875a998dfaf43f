#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {

// A secret could not be stored or removed.
class CredentialStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The operating system's protected store for secrets such as the terminal's API key.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    // None when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws CredentialStoreError when the secret could not be kept.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// Keeps secrets in memory; tests inspect and sabotage it.
class InMemoryCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QMap<QString, QString> &entries() const { return m_entries; }
    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    QMap<QString, QString> m_entries;
    bool m_failWrites = false;
};

// The desktop's secret service through QtKeychain. When no secret service answers (a kiosk
// session without a keyring), secrets go to a file readable by the owner only, in the
// application's data folder; that is said once in the log.
class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString serviceName, QString fallbackDir);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    bool usingFallback() const { return m_useFallback; }

private:
    void switchToFallback(const QString &why);
    QString fallbackPath() const;
    QMap<QString, QString> readFallback() const;
    void writeFallback(const QMap<QString, QString> &entries) const;

    QString m_service;
    QString m_fallbackDir;
    bool m_useFallback = false;
};

} // namespace platform

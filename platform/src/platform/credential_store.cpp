/*
 * Stores secrets either in memory or in the desktop keyring with a JSON file behind it. Each
 * keyring operation builds a job, waits for it in runJob and sorts the outcome. A missing or
 * silent backend leads to switchToFallback, and the same call then carries on with the file; a
 * refusal throws CredentialStoreError. Once m_useFallback is set nothing here clears it, so later
 * calls skip the keyring and its timeout.
 */
#include "platform/credential_store.h"

#include "platform/log_categories.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <chrono>

namespace platform {

// Looking up by iterator keeps an empty stored value apart from a missing key: the first gives an
// empty string, the second nullopt.
QCoro::Task<std::optional<QString>> InMemoryCredentialStore::read(QString key)
{
    const auto it = m_entries.constFind(key);
    co_return it == m_entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> InMemoryCredentialStore::write(QString key, QString value)
{
    // Checked before the insert, so a refused write leaves any earlier value in place. The
    // exception reaches the caller when the task is awaited.
    if (m_failWrites) {
        throw CredentialStoreError("the credential store refused the write");
    }
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemoryCredentialStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

namespace {

// A keyring that never answers must not hold start-up.
constexpr std::chrono::milliseconds kKeychainTimeout { 5000 };

// These errors hand the work to the file. Others, such as denied access, are not listed and make
// the callers throw rather than move the secret to a file.
bool isBackendMissing(QKeychain::Error e)
{
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented
        || e == QKeychain::OtherError;
}

// Returns whether the job finished in time, not whether it succeeded: finished is emitted on
// errors too, so callers must check job.error() after a true result.
template<typename Job> QCoro::Task<bool> runJob(Job &job)
{
    // The job is a local of the calling coroutine. By default it would delete itself after
    // finishing, which must not happen to an object that was not made with new.
    job.setAutoDelete(false);
    job.start();
    const auto done = co_await qCoro(&job, &QKeychain::Job::finished, kKeychainTimeout);
    co_return done.has_value();
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString serviceName, QString fallbackDir)
    : m_service(std::move(serviceName))
    , m_fallbackDir(std::move(fallbackDir))
{ }

void KeychainCredentialStore::switchToFallback(const QString &why)
{
    if (!m_useFallback) {
        m_useFallback = true;
        qCWarning(lcCredentials).noquote() << "No secret service available (" + why
                + "); keeping secrets in an owner-only file instead";
    }
}

QString KeychainCredentialStore::fallbackPath() const
{
    return QDir(m_fallbackDir).filePath(QStringLiteral("credentials.json"));
}

QMap<QString, QString> KeychainCredentialStore::readFallback() const
{
    QMap<QString, QString> out;
    QFile f(fallbackPath());
    if (!f.open(QIODevice::ReadOnly)) {
        return out;
    }
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object
    // either, so one test covers broken text and a wrong top-level type.
    const auto doc = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
    if (!doc.is_object()) {
        qCWarning(lcCredentials) << "The credentials file is damaged; ignoring it";
        return out;
    }
    for (const auto &[k, v] : doc.items()) {
        // {"a":"x","b":3} gives only a; get<std::string> on the number would throw.
        if (v.is_string()) {
            out.insert(QString::fromStdString(k), QString::fromStdString(v.get<std::string>()));
        }
    }
    return out;
}

// Replaces the whole file, so callers pass the full map from readFallback with their change
// applied, not just the changed entry.
void KeychainCredentialStore::writeFallback(const QMap<QString, QString> &entries) const
{
    if (!QDir().mkpath(m_fallbackDir)) {
        throw CredentialStoreError("cannot create the credentials folder");
    }
    nlohmann::ordered_json obj = nlohmann::ordered_json::object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        obj[it.key().toStdString()] = it.value().toStdString();
    }
    QSaveFile f(fallbackPath());
    // Create it owner-only from the start so the secret is never readable by others.
    if (!f.open(QIODevice::WriteOnly)
        || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw CredentialStoreError("cannot open the credentials file");
    }
    f.write(QByteArray::fromStdString(obj.dump()));
    // QSaveFile puts its temporary file in place only here, so an earlier failure leaves the old
    // file intact. A failed write above also makes commit return false, so its result needs no
    // test there.
    if (!f.commit()) {
        throw CredentialStoreError("cannot write the credentials file");
    }
}

// The keyring's answer wins over the file. The key is taken by value because the coroutine can
// suspend in runJob and still needs it afterwards.
QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    if (!m_useFallback) {
        QKeychain::ReadPasswordJob job(m_service);
        job.setKey(key);
        const bool answered = co_await runJob(job);
        if (!answered) {
            switchToFallback(QStringLiteral("no answer"));
        } else if (job.error() == QKeychain::NoError) {
            co_return job.textData();
        } else if (job.error() == QKeychain::EntryNotFound) {
            // A secret written while the keyring was down may still be in the file.
            const auto fromFile = readFallback();
            co_return fromFile.contains(key) ? std::optional<QString>(fromFile.value(key))
                                             : std::nullopt;
        } else if (isBackendMissing(job.error())) {
            switchToFallback(job.errorString());
        } else {
            throw CredentialStoreError(job.errorString().toStdString());
        }
    }
    // Reached when the fallback was already on or has just been switched on above, so the call
    // that finds the keyring missing still gets an answer.
    const auto entries = readFallback();
    co_return entries.contains(key) ? std::optional<QString>(entries.value(key)) : std::nullopt;
}

// Only one place receives the value: success in the keyring returns before the file is touched.
QCoro::Task<void> KeychainCredentialStore::write(QString key, QString value)
{
    if (!m_useFallback) {
        QKeychain::WritePasswordJob job(m_service);
        job.setKey(key);
        job.setTextData(value);
        const bool answered = co_await runJob(job);
        if (!answered) {
            switchToFallback(QStringLiteral("no answer"));
        } else if (job.error() == QKeychain::NoError) {
            co_return;
        } else if (isBackendMissing(job.error())) {
            switchToFallback(job.errorString());
        } else {
            throw CredentialStoreError(job.errorString().toStdString());
        }
    }
    auto entries = readFallback();
    entries.insert(key, value);
    writeFallback(entries);
}

// A missing entry counts as removed, so removing twice is no error. A refusal throws before the
// file is touched.
QCoro::Task<void> KeychainCredentialStore::remove(QString key)
{
    if (!m_useFallback) {
        QKeychain::DeletePasswordJob job(m_service);
        job.setKey(key);
        const bool answered = co_await runJob(job);
        if (!answered) {
            switchToFallback(QStringLiteral("no answer"));
        } else if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound
            && !isBackendMissing(job.error())) {
            throw CredentialStoreError(job.errorString().toStdString());
        } else if (isBackendMissing(job.error())) {
            switchToFallback(job.errorString());
        }
    }
    // Also clear any copy left in the file from a time the keyring was down.
    auto entries = readFallback();
    // remove returns how many entries went, so without a match the file is neither created nor
    // rewritten.
    if (entries.remove(key) > 0) {
        writeFallback(entries);
    }
}

} // namespace platform

/*
 * Keeps up to two fingerprints per printer address in the preferences, the pinned one and the one
 * last offered in its place, and judges a presented certificate against a pin. Fingerprints are
 * put in lower case both when written and when read, so stored values compare alike whatever case
 * they came in. judgePrinterCertificate() touches no storage and works only on the pin handed to
 * it.
 */
#include "peripheral/printing/printer_certificate_pins.h"

#include "config/preferences_store.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QStringList>

namespace {
const QString kPinPrefix = QStringLiteral("printer_certificate:");
const QString kOfferedPrefix = QStringLiteral("printer_certificate_offered:");
constexpr qsizetype kFingerprintGroup = 4;
} // namespace

PrinterCertificatePins::PrinterCertificatePins(std::shared_ptr<PreferencesStore> store)
    : m_store(std::move(store))
{ }

QByteArray PrinterCertificatePins::fingerprintOf(const QSslCertificate &certificate)
{
    return certificate.digest(QCryptographicHash::Sha256).toHex();
}

// The 64 digits of a SHA-256 give 16 groups; a length that four does not divide leaves a shorter
// last group.
QString PrinterCertificatePins::grouped(const QByteArray &fingerprint)
{
    const QString digits = QString::fromLatin1(fingerprint).toUpper();
    QStringList groups;
    for (qsizetype at = 0; at < digits.size(); at += kFingerprintGroup) {
        groups.append(digits.mid(at, kFingerprintGroup));
    }
    return groups.join(QLatin1Char(' '));
}

std::optional<QByteArray> PrinterCertificatePins::read(const QString &key) const
{
    std::optional<QString> stored;
    try {
        stored = m_store->text(key);
    } catch (const PreferenceFormatError &) {
        // A damaged entry holds nothing to compare with; it is replaced at the next write.
        return std::nullopt;
    }
    // An empty entry counts as absent; taken as a pin, it would match no certificate at all.
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    return stored->toLatin1().toLower();
}

std::optional<QByteArray> PrinterCertificatePins::pinned(const QString &address) const
{
    return read(kPinPrefix + address);
}

bool PrinterCertificatePins::pin(const QString &address, const QByteArray &fingerprint)
{
    return m_store->setText(kPinPrefix + address, QString::fromLatin1(fingerprint.toLower()));
}

std::optional<QByteArray> PrinterCertificatePins::offered(const QString &address) const
{
    // When neither entry exists the two absent values compare equal, which also gives nothing
    // waiting.
    const std::optional<QByteArray> waiting = read(kOfferedPrefix + address);
    // One already trusted (its entry's removal failed) is no longer waiting.
    return waiting == pinned(address) ? std::nullopt : waiting;
}

void PrinterCertificatePins::noteOffered(const QString &address, const QByteArray &fingerprint)
{
    // A certificate that is already waiting is not written again when the printer presents it once
    // more.
    if (offered(address) != fingerprint.toLower()) {
        m_store->setText(kOfferedPrefix + address, QString::fromLatin1(fingerprint.toLower()));
    }
}

void PrinterCertificatePins::forgetOffered(const QString &address)
{
    if (m_store->contains(kOfferedPrefix + address)) {
        m_store->remove(kOfferedPrefix + address);
    }
}

bool PrinterCertificatePins::trustOffered(const QString &address, const QByteArray &expected)
{
    const std::optional<QByteArray> waiting = offered(address);
    // The pin is written before the offer is removed. If the pin is refused, the offer stays for
    // another try; if the removal fails, offered() hides the entry because it equals the pin.
    if (!waiting || *waiting != expected.toLower() || !pin(address, *waiting)) {
        return false;
    }
    forgetOffered(address);
    return true;
}

PrinterCertificateVerdict judgePrinterCertificate(bool privateAddress, bool platformTrusts,
    const QByteArray &fingerprint, const std::optional<QByteArray> &pinned)
{
    // Tested first, so that platform trust cannot override a pin. The bytes are compared as they
    // are, so `fingerprint` has to be in lower case, as fingerprintOf() gives it.
    if (pinned) {
        return *pinned == fingerprint ? PrinterCertificateVerdict::accept
                                      : PrinterCertificateVerdict::refuse;
    }
    if (privateAddress) {
        return PrinterCertificateVerdict::pinAndAccept;
    }
    return platformTrusts ? PrinterCertificateVerdict::accept : PrinterCertificateVerdict::refuse;
}

#include "peripheral/printing/printer_certificate_pins.h"

#include "config/preferences_store.h"

#include <QCryptographicHash>
#include <QSslCertificate>

namespace {
const QString kPinPrefix = QStringLiteral("printer_certificate:");
}

PrinterCertificatePins::PrinterCertificatePins(std::shared_ptr<PreferencesStore> store)
    : m_store(std::move(store))
{ }

QByteArray PrinterCertificatePins::fingerprintOf(const QSslCertificate &certificate)
{
    return certificate.digest(QCryptographicHash::Sha256).toHex();
}

std::optional<QByteArray> PrinterCertificatePins::pinned(const QString &address) const
{
    std::optional<QString> stored;
    try {
        stored = m_store->text(kPinPrefix + address);
    } catch (const PreferenceFormatError &) {
        // A damaged pin holds nothing to compare with; it is replaced at the next first sight.
        return std::nullopt;
    }
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    return stored->toLatin1().toLower();
}

bool PrinterCertificatePins::pin(const QString &address, const QByteArray &fingerprint)
{
    return m_store->setText(kPinPrefix + address, QString::fromLatin1(fingerprint.toLower()));
}

PrinterCertificateVerdict judgePrinterCertificate(bool privateAddress, bool platformTrusts,
    const QByteArray &fingerprint, const std::optional<QByteArray> &pinned)
{
    if (pinned) {
        return *pinned == fingerprint ? PrinterCertificateVerdict::accept
                                      : PrinterCertificateVerdict::refuse;
    }
    if (privateAddress) {
        return PrinterCertificateVerdict::pinAndAccept;
    }
    return platformTrusts ? PrinterCertificateVerdict::accept : PrinterCertificateVerdict::refuse;
}

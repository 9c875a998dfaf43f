#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class PreferencesStore;
class QSslCertificate;

// The one certificate each IPP printer may present. Printers on private networks carry
// self-signed certificates that no authority vouches for; instead of accepting any of them, the
// terminal remembers the SHA-256 fingerprint of the certificate a printer showed first (or the
// one configured for it) and from then on accepts only that certificate from that address.
class PrinterCertificatePins
{
public:
    // Pins live in the preferences under "printer_certificate:" + address.
    explicit PrinterCertificatePins(std::shared_ptr<PreferencesStore> store);

    // Lower-case hexadecimal SHA-256 of the certificate's DER form.
    static QByteArray fingerprintOf(const QSslCertificate &certificate);

    std::optional<QByteArray> pinned(const QString &address) const;
    // Sets the address's pin (configured, or first seen); false when the store refused it.
    bool pin(const QString &address, const QByteArray &fingerprint);

private:
    std::shared_ptr<PreferencesStore> m_store;
};

// What the terminal does with the certificate an IPP printer presents.
enum class PrinterCertificateVerdict {
    accept,
    pinAndAccept, // first sight of a private printer: remember it, then accept
    refuse,
};

// A pinned address accepts exactly its pinned certificate, whoever signed it. Without a pin, a
// certificate the platform trusts is accepted (and remembered for a private address); an
// untrusted one is accepted and remembered only for a private address.
PrinterCertificateVerdict judgePrinterCertificate(bool privateAddress, bool platformTrusts,
    const QByteArray &fingerprint, const std::optional<QByteArray> &pinned);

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
//
// A printer's certificate legitimately changes with a firmware update or a factory reset. The
// certificate a pinned printer offered instead is kept beside the pin, so that the printers tab
// can show both and a manager can trust the new one; nothing else replaces a pin.
class PrinterCertificatePins
{
public:
    // Pins live in the preferences under "printer_certificate:" + address, the certificate last
    // refused under "printer_certificate_offered:" + address.
    explicit PrinterCertificatePins(std::shared_ptr<PreferencesStore> store);

    // Lower-case hexadecimal SHA-256 of the certificate's DER form.
    static QByteArray fingerprintOf(const QSslCertificate &certificate);
    // The fingerprint as staff compare it with a printer's configuration page: upper-case, in
    // groups of four digits ("3F2A 9C01 ...").
    static QString grouped(const QByteArray &fingerprint);

    std::optional<QByteArray> pinned(const QString &address) const;
    // Sets the address's pin (configured, or first seen); false when the store refused it.
    bool pin(const QString &address, const QByteArray &fingerprint);

    // The certificate the pinned address presented instead of its pin, until it is trusted or
    // the printer shows its pinned certificate again.
    std::optional<QByteArray> offered(const QString &address) const;
    void noteOffered(const QString &address, const QByteArray &fingerprint);
    void forgetOffered(const QString &address);
    // Pins the offered certificate when it is still the one staff were shown (`expected`); false
    // when another one was offered since, none is waiting, or the store refused the write.
    bool trustOffered(const QString &address, const QByteArray &expected);

private:
    std::optional<QByteArray> read(const QString &key) const;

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

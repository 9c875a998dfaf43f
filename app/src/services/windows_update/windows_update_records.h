#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The updater's configuration, "windows_update.json" beside the program (the installer writes it).
struct WindowsUpdateConfig
{
    QUrl feed; // absolute, with a scheme
    qint64 build = 0; // the installed build
    QString updatesDir;
    // The release key (Ed25519, PEM or the base64 of its DER form); empty when none is set, and no
    // update is then trusted. Kept in the install's configuration so that an operator can rotate
    // it.
    QString publicKey;

    // None for anything but an object with "feed" (a text with a scheme), "build" (an integer, or a
    // text that is one), "updatesDir" (a text) and, when present, a text "publicKey".
    static std::optional<WindowsUpdateConfig> tryParse(const QString &text);
    // {"feed", "build", "updatesDir", "publicKey" (when set)}: what a newly installed release finds
    // beside its program.
    QByteArray toJson() const;
};

// The release feed's document.
struct WindowsUpdateFeed
{
    QString version; // "" when absent
    qint64 build = 0;
    QUrl file; // the package, resolved against the feed's address
    QString sha256; // 64 lower-case hexadecimal digits
    // base64 of the release key's signature over the release's statement (its build and the
    // package's digest); "" when absent
    QString signature;

    // None for no text and for anything but an object with an integer "build", a text "file", a
    // text "sha256" of exactly 64 hexadecimal digits (any case), an optional text "version" and an
    // optional text "signature".
    static std::optional<WindowsUpdateFeed> tryParse(
        const std::optional<QString> &text, const QUrl &feedUri);
};

// The ready marker "ready.json": a downloaded and verified package waiting to be installed. The
// digest is kept so the package is verified again just before it is installed.
struct ReadyUpdate
{
    qint64 build = 0;
    QString version;
    QString file;
    QString sha256;
    QString signature; // as the feed gave it

    // None for anything but an object with an integer "build", a text "file" and a "sha256" of 64
    // hexadecimal digits ("version" and "signature" may be absent).
    static std::optional<ReadyUpdate> tryParse(const QByteArray &text);
    // {"build", "version", "file", "sha256", "signature" (when set)} in that order.
    QByteArray toJson() const;
};

/*
 * Reads and writes the updater's JSON records: the install's config, the release feed and the
 * marker of a ready update. Each tryParse goes through parsedObject, checks the kinds of its
 * fields and gives none on a mismatch, so callers get a complete record or nothing. Optional texts
 * become empty strings, and toJson leaves out an empty key or signature, which reads back as
 * empty.
 */
#include "services/windows_update/windows_update_records.h"

#include "server/json/json_text_form.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"

#include <QRegularExpression>

namespace {

// Accepts both cases; the parsers lower the digest when they store it.
bool isSha256Hex(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return pattern.match(text).hasMatch();
}

// The document's root object, or none when the text is not JSON or not an object.
std::optional<ParsedJson> parsedObject(const QByteArray &bytes)
{
    // A parse error becomes none here, so a damaged file or feed looks the same to the callers as
    // one of the wrong shape.
    try {
        ParsedJson json = ParsedJson::parse(bytes);
        if (!json.root().isObject()) {
            return std::nullopt;
        }
        return json;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<WindowsUpdateConfig> WindowsUpdateConfig::tryParse(const QString &text)
{
    const std::optional<ParsedJson> json = parsedObject(text.toUtf8());
    if (!json) {
        return std::nullopt;
    }
    const JsonValue root = json->root();
    const JsonValue feed = root["feed"];
    const JsonValue build = root["build"];
    const JsonValue updatesDir = root["updatesDir"];
    const JsonValue publicKey = root["publicKey"];
    // The build only has to be present here, as its value is checked below. A missing feed passes
    // too, but the empty address made from it is not valid and is refused next.
    if (!(feed.isMissing() || feed.isText()) || build.isMissing() || !updatesDir.isText()
        || !(publicKey.isMissing() || publicKey.isText())) {
        return std::nullopt;
    }
    WindowsUpdateConfig config;
    config.feed = QUrl(feed.isText() ? feed.text() : QString(), QUrl::StrictMode);
    // QUrl accepts a relative address such as "feed.json" as valid, so the scheme is checked as
    // well.
    if (!config.feed.isValid() || config.feed.scheme().isEmpty()) {
        return std::nullopt;
    }
    bool isInteger = false;
    // The build is read through its text form, while the feed and the marker take a JSON integer
    // only. A fraction or a value beyond 64 bits fails the conversion.
    config.build = jsonTextForm(build).toLongLong(&isInteger);
    if (!isInteger) {
        return std::nullopt;
    }
    config.updatesDir = updatesDir.text();
    config.publicKey = publicKey.isText() ? publicKey.text() : QString();
    return config;
}

QByteArray WindowsUpdateConfig::toJson() const
{
    Json config = Json::object();
    config["feed"] = jsonText(feed.toString());
    config["build"] = build;
    config["updatesDir"] = jsonText(updatesDir);
    if (!publicKey.isEmpty()) {
        config["publicKey"] = jsonText(publicKey);
    }
    return QByteArray::fromStdString(config.dump());
}

std::optional<WindowsUpdateFeed> WindowsUpdateFeed::tryParse(
    const std::optional<QString> &text, const QUrl &feedUri)
{
    // No text at all is treated like an unusable feed.
    if (!text) {
        return std::nullopt;
    }
    const std::optional<ParsedJson> json = parsedObject(text->toUtf8());
    if (!json) {
        return std::nullopt;
    }
    const JsonValue root = json->root();
    const JsonValue version = root["version"];
    const JsonValue build = root["build"];
    const JsonValue file = root["file"];
    const JsonValue sha256 = root["sha256"];
    const JsonValue signature = root["signature"];
    // Version and signature may be missing, but one of the wrong kind rejects the whole feed.
    // Whether a missing signature is acceptable is not decided here; requireSignedRelease refuses
    // an empty one.
    if (!(version.isMissing() || version.isText()) || build.kind() != JsonKind::integer
        || !file.isText() || !sha256.isText() || !isSha256Hex(sha256.text())
        || !(signature.isMissing() || signature.isText())) {
        return std::nullopt;
    }
    const QUrl reference(file.text(), QUrl::StrictMode);
    if (!reference.isValid()) {
        return std::nullopt;
    }
    WindowsUpdateFeed feed;
    feed.version = version.isText() ? version.text() : QString();
    feed.build = build.toInt();
    // The file may be relative to the feed: "pkg.exe" beside "/win/feed.json" becomes
    // "/win/pkg.exe". An absolute address replaces the feed's, host included.
    feed.file = feedUri.resolved(reference);
    // Lower case is also the form in which downloadTo gives its digest, so the two can be compared
    // as text.
    feed.sha256 = sha256.text().toLower();
    feed.signature = signature.isText() ? signature.text() : QString();
    return feed;
}

std::optional<ReadyUpdate> ReadyUpdate::tryParse(const QByteArray &text)
{
    const std::optional<ParsedJson> json = parsedObject(text);
    if (!json) {
        return std::nullopt;
    }
    const JsonValue root = json->root();
    const JsonValue build = root["build"];
    const JsonValue version = root["version"];
    const JsonValue file = root["file"];
    const JsonValue sha256 = root["sha256"];
    const JsonValue signature = root["signature"];
    // The same field rules as in the feed, so a marker written from accepted feed values can be
    // read back.
    if (build.kind() != JsonKind::integer || !file.isText() || !sha256.isText()
        || !isSha256Hex(sha256.text()) || !(version.isMissing() || version.isText())
        || !(signature.isMissing() || signature.isText())) {
        return std::nullopt;
    }
    ReadyUpdate ready;
    ready.build = build.toInt();
    ready.version = version.isText() ? version.text() : QString();
    // Kept as plain text, without the address check and resolving that the feed's file gets.
    ready.file = file.text();
    ready.sha256 = sha256.text().toLower();
    ready.signature = signature.isText() ? signature.text() : QString();
    return ready;
}

QByteArray ReadyUpdate::toJson() const
{
    Json marker = Json::object();
    marker["build"] = build;
    marker["version"] = jsonText(version);
    marker["file"] = jsonText(file);
    marker["sha256"] = jsonText(sha256);
    // The version is written even when empty, but the signature only when there is one.
    if (!signature.isEmpty()) {
        marker["signature"] = jsonText(signature);
    }
    return QByteArray::fromStdString(marker.dump());
}

/*
 * Cleans report structures in place by walking them down to their strings. The scrub overloads
 * hand free text to scrubText and keyed data to scrubMap or scrubTextMap; scrubMap and scrubValue
 * call each other, so nested maps and lists are followed to the bottom. The key decides first: a
 * secret key loses its whole value, an address key loses its query, and what is left goes through
 * the text rules. Registered values live in m_secrets and affect only texts scrubbed after they
 * were added.
 */
#include "platform/crash_report_scrubber.h"

#include <QRegularExpression>

#include <algorithm>

namespace platform {

namespace {

// Shorter values are PIN-like or ordinary words; blanking them would garble every report.
constexpr qsizetype kMinSecretLength = 8;

// The patterns are never destroyed: log lines written while the process ends (by destructors of
// other statics) still pass through the scrubber, and must still be scrubbed.
const QRegularExpression &urlWithQuery()
{
    // Group 1 holds the address up to the question mark. The match stops before a #, so replacing
    // it with group 1 drops the query and keeps a fragment.
    static const auto *re = new QRegularExpression(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>]*)\?[^\s#"'<>]*)"));
    return *re;
}

// "pin": "1234", api_key=abc, X-API-Key: abc — a secret key followed by its value in free text.
// A value already filtered or masked ("***") is left as it is, so that filtering a filtered text
// changes nothing.
const QRegularExpression &secretAssignment()
{
    // The word boundary keeps spin=3 from matching as pin. [Filtered] has its own alternative
    // because the general one stops at ], which would capture [Filtered without its bracket and
    // give [Filtered]] on a second pass.
    static const auto *re = new QRegularExpression(
        QStringLiteral(
            R"((["']?)\b(api_key|client_secret|user_pin|x-api-key|pin)\1(\s*[:=]\s*)(["']?)(\[Filtered\]|[^"'\s,&;}\]]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return *re;
}

// A value its writer already filtered or masked ("***").
bool isMasked(const QString &value)
{
    if (value == ReportScrubber::kFiltered) {
        return true;
    }
    // all_of is true for an empty range, so the emptiness test is what makes pin="" count as
    // unmasked and come out as [Filtered].
    return !value.isEmpty()
        && std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c == u'*'; });
}

// Swaps only group 5, the value; key, separator and quotes are copied with the stretches between
// values. For "pin=1234, ok" the loop adds "pin=" and "[Filtered]", and the tail after the loop
// adds ", ok".
QString filterAssignments(const QString &text)
{
    QString out;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = secretAssignment().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString value = match.captured(5);
        out += QStringView(text).mid(done, match.capturedStart(5) - done);
        out += isMasked(value) ? value : ReportScrubber::kFiltered;
        done = match.capturedEnd(5);
    }
    out += QStringView(text).mid(done);
    return out;
}

bool isAddressKey(const QString &key)
{
    const QString k = key.toLower();
    return k == QLatin1String("url") || k == QLatin1String("uri") || k == QLatin1String("path")
        || k.endsWith(QLatin1String("_url"));
}

// Values under address keys may be relative, such as /orders?id=7, which the pattern in scrubText
// misses because it needs a scheme. Here that gives /orders; a fragment after the query goes too.
QString cutQuery(const QString &address)
{
    const qsizetype q = address.indexOf(QLatin1Char('?'));
    return q < 0 ? address : address.left(q);
}

} // namespace

// The whole key must match once trimmed and lowercased: API_KEY counts, api_key_id does not.
bool ReportScrubber::isSecretKey(const QString &key)
{
    static const QStringList keys { QStringLiteral("api_key"), QStringLiteral("client_secret"),
        QStringLiteral("pin"), QStringLiteral("user_pin"), QStringLiteral("x-api-key") };
    return keys.contains(key.trimmed().toLower());
}

void ReportScrubber::addSecretValue(const QString &secret)
{
    // The length test also keeps out an empty secret, whose replacement would insert the marker
    // throughout the text. Seven characters are ignored, eight are kept.
    if (secret.size() >= kMinSecretLength && !m_secrets.contains(secret)) {
        m_secrets.append(secret);
    }
}

QString ReportScrubber::scrubText(const QString &text) const
{
    if (text.isEmpty()) {
        return text;
    }
    QString out = text;
    for (const QString &secret : m_secrets) {
        out.replace(secret, kFiltered);
    }
    // Queries go before assignments are filtered, so ?pin=1234 on an address disappears whole
    // instead of staying as ?pin=[Filtered].
    out.replace(urlWithQuery(), QStringLiteral("\\1"));
    return filterAssignments(out);
}

// Containers and texts come back normalised: a hash becomes a map, a string list a variant list,
// and byte arrays and URLs become strings. Numbers and other types pass unchanged unless their key
// is secret.
QVariant ReportScrubber::scrubValue(const QString &key, const QVariant &value) const
{
    if (isSecretKey(key)) {
        return kFiltered;
    }
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return scrubMap(value.toMap());
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
            map.insert(it.key(), it.value());
        }
        return scrubMap(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QVariantList out;
        for (const QVariant &element : value.toList()) {
            // Elements have no key of their own, so strings here get only the text rules; a map
            // inside the list is still checked by its own keys.
            out.append(scrubValue(QString(), element));
        }
        return out;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QUrl: {
        const QString text = value.toString();
        return scrubText(isAddressKey(key) ? cutQuery(text) : text);
    }
    default:
        return value;
    }
}

QVariantMap ReportScrubber::scrubMap(const QVariantMap &map) const
{
    QVariantMap out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        out.insert(it.key(), scrubValue(it.key(), it.value()));
    }
    return out;
}

QMap<QString, QString> ReportScrubber::scrubTextMap(const QMap<QString, QString> &map) const
{
    QMap<QString, QString> out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Same order as in scrubValue: secret key, then query, then text rules.
        out.insert(it.key(),
            isSecretKey(it.key())
                ? kFiltered
                : scrubText(isAddressKey(it.key()) ? cutQuery(it.value()) : it.value()));
    }
    return out;
}

void ReportScrubber::scrub(Breadcrumb &crumb) const
{
    crumb.message = scrubText(crumb.message);
    crumb.data = scrubMap(crumb.data);
}

void ReportScrubber::scrub(LogRecord &record) const
{
    record.body = scrubText(record.body);
    record.attributes = scrubTextMap(record.attributes);
}

void ReportScrubber::scrub(ReportEvent &event) const
{
    event.message = scrubText(event.message);
    for (ReportException &e : event.exceptions) {
        e.value = scrubText(e.value);
        e.stackTrace = scrubText(e.stackTrace);
    }
    event.tags = scrubTextMap(event.tags);
    for (auto it = event.contexts.begin(); it != event.contexts.end(); ++it) {
        it.value() = scrubMap(it.value());
    }
    for (QString &part : event.fingerprint) {
        part = scrubText(part);
    }
    event.extra = scrubMap(event.extra);
    for (Breadcrumb &crumb : event.breadcrumbs) {
        scrub(crumb);
    }
    event.hint = scrubMap(event.hint);
}

} // namespace platform

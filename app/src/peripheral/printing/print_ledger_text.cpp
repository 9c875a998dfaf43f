/*
 * Turns lists of print records into one JSON text and back, and recovers records from text or raw
 * bytes that no longer parse. read() first parses the whole text and otherwise cuts it at each
 * record start; both ways feed one Reader, which checks ledger and identity and gathers the
 * result. scan() cuts raw bytes in the same manner but without a Reader, so it has to learn the
 * ledger from each record itself. What cannot be read whole but is still named becomes an
 * uncertain copy through copyOfUnknownState().
 */
#include "peripheral/printing/print_ledger_text.h"

#include "peripheral/printing/print_delivery_store.h"
#include "server/json/parsed_json.h"
#include "utils/clock.h"

#include <QRegularExpression>
#include <QSet>

namespace print_ledger_text {

namespace {

// Marks where a record begins, so a record's JSON has to open with its scope and without spaces. A
// text value inside a record cannot imitate it, because JSON escapes the quotes there.
const QString kRecordStart = QStringLiteral("{\"scope\":");
// A stored ledger never held a record longer than its whole byte budget.
constexpr qsizetype kLongestRecord = 0x200000;
// Where the identifying members of a record too long to read are looked for: at its two ends.
constexpr qsizetype kMemberWindow = 8192;

// A JSON text member of a fragment that may be cut short anywhere after it.
std::optional<QString> textMember(const QString &fragment, QLatin1String key)
{
    // A value matches only with its closing quote, and an escaped quote does not end it. From
    // "job":"a\"b","dest the key job gives a"b, while a value cut before its closing quote gives
    // nothing.
    static const QString pattern = QStringLiteral("\"%1\":(\"(?:[^\"\\\\]|\\\\.)*\")");
    const QRegularExpressionMatch match
        = QRegularExpression(pattern.arg(QRegularExpression::escape(key))).match(fragment);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The captured text still has its quotes and escapes; parsing it as a JSON value of its own
    // undoes them.
    try {
        const QByteArray quoted = match.captured(1).toUtf8();
        const ParsedJson json = ParsedJson::parse(quoted);
        if (json.root().isText()) {
            return json.root().text();
        }
    } catch (const std::exception &) { }
    return std::nullopt;
}

// Here `member` looks up a text member by name, in parsed JSON or in a fragment. Only the job and
// destination have to be known beforehand; a missing or empty document gets a placeholder, and the
// other members may stay unset.
template<class Member>
PrintDeliveryRecord copyOfUnknownState(
    const QString &storageKey, const QString &job, const QString &destination, const Member &member)
{
    PrintDeliveryRecord r;
    r.scope = PrintDeliveryStore::scopeOfKey(storageKey);
    r.job = job;
    r.destination = destination;
    const std::optional<QString> document = member("document");
    r.document = document && !document->isEmpty() ? *document : QStringLiteral("Unknown");
    r.order = member("order");
    r.target = member("target");
    r.printerName = member("printerName");
    r.status = PrintDeliveryStatus::uncertain;
    // The real count and time are not recovered: one attempt and the present moment stand in for
    // them.
    r.attempts = 1;
    r.updated = Clock::instance().now().toUTC();
    r.stateLost = true;
    return r;
}

class Reader
{
public:
    explicit Reader(const QString &storageKey)
        : m_key(storageKey)
    { }

    // Keeps the first record of an id. A later one with the same id, or one that belongs to
    // another ledger, is dropped and marks the reading as damaged.
    void add(PrintDeliveryRecord record)
    {
        if (PrintDeliveryStore::storageKey(record.scope) != m_key) {
            m_reading.damaged = true;
            return;
        }
        if (m_ids.contains(record.id())) {
            m_reading.damaged = true;
            return;
        }
        // The id has to be taken before the record is moved into the list.
        m_ids.insert(record.id());
        m_reading.records.append(std::move(record));
    }

    // A record that could not be read whole: kept, when it names its copy, as one whose state
    // nobody knows.
    template<class Member> void salvage(const Member &member)
    {
        // Set before the names are looked at, so that a record lost altogether still shows in the
        // reading.
        m_reading.damaged = true;
        const std::optional<QString> job = member("job");
        const std::optional<QString> destination = member("destination");
        if (!job || job->isEmpty() || !destination || destination->isEmpty()) {
            return;
        }
        add(copyOfUnknownState(m_key, *job, *destination, member));
    }

    // A fragment runs from one record start up to the next, so it also carries the separators or
    // closing brackets that follow its record.
    void readFragment(QString fragment)
    {
        if (fragment.size() > kLongestRecord) {
            // Far longer than any record the ledger admits: only its ends are worth reading.
            fragment = fragment.left(kMemberWindow) + fragment.right(kMemberWindow);
            salvage(
                [&fragment](const char *key) { return textMember(fragment, QLatin1String(key)); });
            return;
        }
        // The last record's fragment ends in }]}: parsing fails with ]} and then with ] still
        // attached, and succeeds at the record's own brace. A fragment that ends in none of these
        // characters was cut inside the record and goes straight to salvage.
        while (fragment.endsWith(QLatin1Char(',')) || fragment.endsWith(QLatin1Char(']'))
            || fragment.endsWith(QLatin1Char('}')) || fragment.endsWith(QLatin1Char(' '))) {
            // Try the longest closed form first: the record may end in its own brace.
            try {
                const QByteArray bytes = fragment.toUtf8();
                const ParsedJson json = ParsedJson::parse(bytes);
                add(PrintDeliveryRecord::fromJson(json.root()));
                return;
            } catch (const std::exception &) { }
            fragment.chop(1);
        }
        salvage([&fragment](const char *key) { return textMember(fragment, QLatin1String(key)); });
    }

    // Moves the result out, so this has to be the last call on a Reader.
    Reading finish() { return std::move(m_reading); }
    void markDamaged() { m_reading.damaged = true; }

private:
    QString m_key;
    QSet<QString> m_ids;
    Reading m_reading;
};

} // namespace

QByteArray encode(const QList<PrintDeliveryRecord> &records)
{
    QByteArray out = QByteArrayLiteral("{\"version\":1,\"records\":[");
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += records[i].toJson();
    }
    out += "]}";
    return out;
}

Reading read(const QString &text, const QString &storageKey)
{
    Reader reader(storageKey);
    try {
        const QByteArray bytes = text.toUtf8();
        const ParsedJson json = ParsedJson::parse(bytes);
        const JsonValue root = json.root();
        // Any other version or shape goes to the record-by-record reading below, and is then
        // reported as damaged even when each of its records reads well.
        if (root.isObject() && root["version"].isInteger() && root["version"].toInt() == 1
            && root["records"].isArray()) {
            for (const JsonValue v : root["records"].elements()) {
                try {
                    reader.add(PrintDeliveryRecord::fromJson(v));
                } catch (const std::exception &) {
                    // One bad entry in a sound list costs only itself; its names are taken from
                    // the JSON already parsed.
                    reader.salvage([&v](const char *key) -> std::optional<QString> {
                        const JsonValue member = v.isObject() ? v[key] : JsonValue();
                        return member.isText() ? std::optional<QString>(member.text())
                                               : std::nullopt;
                    });
                }
            }
            return reader.finish();
        }
    } catch (const std::exception &) { }
    // Not a whole ledger (cut short, overwritten, another version): read record by record.
    reader.markDamaged();
    for (qsizetype at = text.indexOf(kRecordStart); at >= 0;) {
        const qsizetype next = text.indexOf(kRecordStart, at + kRecordStart.size());
        // In an encoded ledger the first record starts at 24. With the next one at 300, 276
        // characters are taken, the comma between them included; a length of -1 takes the rest of
        // the text.
        reader.readFragment(text.mid(at, next < 0 ? -1 : next - at));
        at = next;
    }
    return reader.finish();
}

// Each form found gives an entry of its own, with no check for duplicates, so choosing among
// versions is left to the caller.
QList<Found> scan(const QByteArray &bytes)
{
    static const QByteArray start = kRecordStart.toUtf8();
    static const QByteArray updated = QByteArrayLiteral("\"updated\":\"");
    QList<Found> found;
    for (qsizetype at = bytes.indexOf(start); at >= 0;) {
        const qsizetype next = bytes.indexOf(start, at + start.size());
        const qsizetype end = next < 0 ? bytes.size() : next;
        // A record's last member is its time: the form ends at the quote and brace after it.
        const qsizetype time = bytes.indexOf(updated, at);
        // The searches for the time and for its end can both run on into a later record. Checking
        // them against `end` keeps two records from being joined into one form.
        const qsizetype close = time >= 0 && time < end ? bytes.indexOf("\"}", time) : -1;
        bool whole = false;
        if (close >= 0 && close < end) {
            try {
                // The 2 takes in the closing quote and brace: a record at 100 whose closing quote
                // is at 480 gives 382 bytes.
                const QByteArray form = bytes.mid(at, close + 2 - at);
                const ParsedJson json = ParsedJson::parse(form);
                Found f;
                f.record = PrintDeliveryRecord::fromJson(json.root());
                f.storageKey = PrintDeliveryStore::storageKey(f.record.scope);
                f.whole = true;
                if (StoredPrintLedger::isDepartedForm(json.root())) {
                    f.departedForm = form;
                }
                found.append(std::move(f));
                whole = true;
            } catch (const std::exception &) { }
        }
        if (!whole) {
            // Cut by the end of its page, or run on into other bytes: what it still names.
            const QString fragment
                = QString::fromUtf8(bytes.mid(at, std::min(end - at, kMemberWindow)));
            const auto member
                = [&fragment](const char *key) { return textMember(fragment, QLatin1String(key)); };
            const std::optional<QString> scope = member("scope");
            const std::optional<QString> job = member("job");
            const std::optional<QString> destination = member("destination");
            // The scope is required here besides the job and destination, because nothing else
            // tells which ledger the bytes belong to.
            if (scope && !scope->isEmpty() && job && !job->isEmpty() && destination
                && !destination->isEmpty()) {
                Found f;
                f.storageKey = PrintDeliveryStore::storageKey(*scope);
                f.record = copyOfUnknownState(f.storageKey, *job, *destination, member);
                found.append(std::move(f));
            }
        }
        at = next;
    }
    return found;
}

// The job and destination come from the caller, so even a fragment that names nothing yields a
// copy. The fragment is searched at its full length.
PrintDeliveryRecord unknownCopy(const QString &storageKey, const QString &job,
    const QString &destination, const QString &fragment)
{
    return copyOfUnknownState(storageKey, job, destination,
        [&fragment](const char *key) { return textMember(fragment, QLatin1String(key)); });
}

} // namespace print_ledger_text

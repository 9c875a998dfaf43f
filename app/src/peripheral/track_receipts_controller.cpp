/*
 * Keeps in memory which documents of each order were printed, along with the owed and the
 * unfinished ones, and mirrors them as JSON texts in the preferences. A load runs once, in a later
 * turn of the event loop: it reads the records, then the two lists, settles whom they belong to
 * and emits loadFinished, which ready() waits for. The methods that mark, owe, settle, begin or
 * finish change memory only, and their changes reach storage at the next saveToStorage. A save
 * does not check the load state, so ready() must come first, or this run's few records replace the
 * stored ones.
 */
#include "peripheral/track_receipts_controller.h"

#include "config/preferences_store.h"
#include "server/json/json_write.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QCoroSignal>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The types typeFromText can recognise. A new PrintType must be added here too, or its stored text
// would be read back as Kitchen.
constexpr PrintType kTypes[]
    = { PrintType::Kitchen, PrintType::Dispatch, PrintType::Customer, PrintType::Label };
// Likewise for sourceFromText: a source left out here would be read back as Auto.
constexpr PrintSource kSources[] = { PrintSource::Auto, PrintSource::Manual, PrintSource::KDS };

// Unknown texts read as the first value, as older records expect.
PrintType typeFromText(const QString &text)
{
    for (const PrintType type : kTypes) {
        if (printTypeText(type) == text) {
            return type;
        }
    }
    return PrintType::Kitchen;
}

PrintSource sourceFromText(const QString &text)
{
    for (const PrintSource source : kSources) {
        if (printSourceText(source) == text) {
            return source;
        }
    }
    return PrintSource::Auto;
}

// Milliseconds since the epoch, the unit of Owed::since, m_recordedAt and kKeepMs.
qint64 nowMs()
{
    return Clock::instance().now().toMSecsSinceEpoch();
}

QString qtext(const std::string &text)
{
    return QString::fromStdString(text);
}

using Documents = QList<TrackReceiptsController::Owed>;

// Adds the document to the order's entry (made, dated `since`, when the order has none); false
// when it was there already.
bool addDocument(Documents &list, const QString &orderId, PrintType type, qint64 since)
{
    for (TrackReceiptsController::Owed &entry : list) {
        if (entry.orderId == orderId) {
            if (entry.types.contains(type)) {
                return false;
            }
            // `since` is not used here: the entry keeps the date of its first document. With
            // Kitchen added at 1000 and Label at 5000, both expire together, counted from 1000.
            entry.types.append(type);
            return true;
        }
    }
    list.append({ orderId, { type }, since });
    return true;
}

void removeDocument(Documents &list, const QString &orderId, PrintType type)
{
    for (TrackReceiptsController::Owed &entry : list) {
        if (entry.orderId == orderId) {
            entry.types.removeAll(type);
        }
    }
    // An entry without types must not stay, or the order would still be listed with nothing to
    // print. A document added later starts a new entry with a new date. Removing what is not
    // listed changes nothing.
    list.removeIf([](const TrackReceiptsController::Owed &entry) { return entry.types.isEmpty(); });
}

// {"<order id>": {"types": ["PrintType.Kitchen", ...], "since": <ms>}, ...}, as the JSON writer
// writes it. Written out directly: building the JSON document of a busy evening's list to write
// it cost more than the write. An order met again replaces its entry where it first stood.
std::string documentsText(const Documents &list)
{
    std::vector<std::string> entries;
    entries.reserve(std::size_t(list.size()));
    // Maps an order id to its place in `entries`, so that no key is written twice: a list of A, B
    // and A again gives the second A's text first, then B's.
    QHash<QString, std::size_t> at;
    for (const TrackReceiptsController::Owed &entry : list) {
        // The id is free text, so the JSON writer quotes and escapes it. The type texts below are
        // fixed plain names and need only the quotes.
        std::string text = dumpJson(Json(entry.orderId.toStdString())).toStdString();
        text += R"(:{"types":[)";
        for (qsizetype i = 0; i < entry.types.size(); ++i) {
            if (i > 0) {
                text += ',';
            }
            text += '"';
            text += printTypeText(entry.types.at(i)).toStdString();
            text += '"';
        }
        text += R"(],"since":)";
        text += std::to_string(entry.since);
        text += '}';
        const auto found = at.constFind(entry.orderId);
        if (found != at.constEnd()) {
            entries[*found] = std::move(text);
        } else {
            at.insert(entry.orderId, entries.size());
            entries.push_back(std::move(text));
        }
    }
    std::string text = "{";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += entries[i];
    }
    text += '}';
    return text;
}

} // namespace

// The names the values are stored under. Changing one would leave what earlier runs stored under
// it unread.
const QString TrackReceiptsController::kRecordsKey = QStringLiteral("printedReceipts");
const QString TrackReceiptsController::kRecordedAtKey = QStringLiteral("printedReceiptsRecordedAt");
const QString TrackReceiptsController::kOwedKey = QStringLiteral("kitchenTicketsOwed");
const QString TrackReceiptsController::kOwnerKey = QStringLiteral("printedReceiptsOwner");
const QString TrackReceiptsController::kUnfinishedKey = QStringLiteral("automaticPrintsUnfinished");

QString printTypeName(PrintType type)
{
    switch (type) {
    case PrintType::Kitchen:
        return QStringLiteral("Kitchen");
    case PrintType::Dispatch:
        return QStringLiteral("Dispatch");
    case PrintType::Customer:
        return QStringLiteral("Customer");
    case PrintType::Label:
        return QStringLiteral("Label");
    }
    return QString();
}

// This is the stored form, which typeFromText compares against. If a text changed, records already
// stored with the old one would read as Kitchen.
QString printTypeText(PrintType type)
{
    return QStringLiteral("PrintType.") + printTypeName(type);
}

QString printSourceText(PrintSource source)
{
    switch (source) {
    case PrintSource::Auto:
        return QStringLiteral("PrintSource.Auto");
    case PrintSource::Manual:
        return QStringLiteral("PrintSource.Manual");
    case PrintSource::KDS:
        return QStringLiteral("PrintSource.KDS");
    }
    return QString();
}

bool PrintedDocuments::has(PrintType type, PrintSource source) const
{
    for (const auto &[t, sources] : types) {
        if (t == type) {
            // A type has one entry at most, which add() and the load both see to, so the first
            // match decides.
            return sources.contains(source);
        }
    }
    return false;
}

bool PrintedDocuments::hasType(PrintType type) const
{
    for (const auto &[t, sources] : types) {
        // A stored type can have an empty source list, as in {"PrintType.Label": []}; it does not
        // count as printed.
        if (t == type && !sources.isEmpty()) {
            return true;
        }
    }
    return false;
}

void PrintedDocuments::add(PrintType type, PrintSource source)
{
    for (auto &[t, sources] : types) {
        if (t == type) {
            // A repeated print leaves the lists as they are, so types and sources keep the order
            // in which they were first recorded.
            if (!sources.contains(source)) {
                sources.append(source);
            }
            return;
        }
    }
    types.append({ type, { source } });
}

// Nothing is read here; the load starts with onInit() or ready(). Without an owner function the
// terminal counts as unpaired, and claimOwner() then does nothing.
TrackReceiptsController::TrackReceiptsController(
    std::shared_ptr<PreferencesStore> prefs, OwnerKey owner)
    : m_prefs(std::move(prefs))
    , m_ownerKey(std::move(owner))
{ }

void TrackReceiptsController::startLoad()
{
    // Later calls return here, whether the load is running or done, so the records are read and
    // loadFinished is emitted only once.
    if (m_loadState != LoadState::notStarted) {
        return;
    }
    m_loadState = LoadState::loading;
    // Loads after the current step, like a read from disk would, so callers never see a load
    // finish inside the call that started it.
    QTimer::singleShot(0, this, [this] {
        // Must run before the lists: it refreshes the preferences they are read from and finds out
        // whether the stored values are another owner's, in which case the lists are skipped as
        // well.
        loadFromStorage();
        if (!m_storedForAnother) {
            loadDocumentList(kOwedKey, m_owed);
            loadDocumentList(kUnfinishedKey, m_unfinished);
        }
        // Set before claimOwner(), which does nothing until the load counts as done.
        m_loadState = LoadState::loaded;
        claimOwner();
        // Comes last, so that whoever waits in ready() resumes with the records read and their
        // owner settled.
        emit loadFinished();
    });
}

QCoro::Task<void> TrackReceiptsController::ready()
{
    startLoad();
    // Once loaded, the signal does not come again, so waiting for it would never end. While
    // loading it cannot be missed, since startLoad() never emits it within the call.
    if (m_loadState != LoadState::loaded) {
        co_await qCoro(this, &TrackReceiptsController::loadFinished);
    }
}

void TrackReceiptsController::mark(const QString &orderId, PrintType type, PrintSource source)
{
    // The hash has no order of its own, so m_orderIds holds it. The test must come before the line
    // that creates the record, or a new order would never be listed. The order gets its time at
    // the next prune.
    if (!m_records.contains(orderId)) {
        m_orderIds.append(orderId);
    }
    m_records[orderId].add(type, source);
    // The cached text no longer matches the documents; if it stayed, the next save would write the
    // order without this print.
    m_entryTexts.remove(orderId);
}

bool TrackReceiptsController::has(const QString &orderId, PrintType type, PrintSource source) const
{
    // Looks up without inserting: operator[] would create a record for an order that is missing
    // from m_orderIds.
    const auto found = m_records.constFind(orderId);
    return found != m_records.constEnd() && found->has(type, source);
}

bool TrackReceiptsController::hasAny(const QString &orderId, PrintType type) const
{
    const auto found = m_records.constFind(orderId);
    return found != m_records.constEnd() && found->hasType(type);
}

void TrackReceiptsController::owe(const QString &orderId, PrintType type)
{
    // Owing a document again changes nothing, its date included.
    addDocument(m_owed, orderId, type, nowMs());
}

void TrackReceiptsController::settle(const QString &orderId, PrintType type)
{
    removeDocument(m_owed, orderId, type);
}

bool TrackReceiptsController::begin(const QString &orderId, PrintType type)
{
    return addDocument(m_unfinished, orderId, type, nowMs());
}

void TrackReceiptsController::finish(const QString &orderId, PrintType type)
{
    removeDocument(m_unfinished, orderId, type);
}

void TrackReceiptsController::forgive(const QString &orderId)
{
    // Touches the owed list only; the order's printed records and its unfinished prints stay.
    m_owed.removeIf([&orderId](const Owed &entry) { return entry.orderId == orderId; });
}

bool TrackReceiptsController::owes(const QString &orderId, PrintType type) const
{
    return std::any_of(m_owed.cbegin(), m_owed.cend(),
        [&](const Owed &entry) { return entry.orderId == orderId && entry.types.contains(type); });
}

std::optional<qint64> TrackReceiptsController::recordedAt(const QString &orderId) const
{
    // An order just marked has no time until a prune, at a load or a save, has dated it.
    const auto found = m_recordedAt.constFind(orderId);
    return found == m_recordedAt.constEnd() ? std::nullopt : std::optional<qint64>(*found);
}

// `ids` must name the orders in `records`, each once. Stored orders come first, then those only
// this run knows: stored A and B with B and C marked in this run give A, B, C, where B has the
// sources of both.
void TrackReceiptsController::replaceRecords(
    QStringList ids, QHash<QString, PrintedDocuments> records)
{
    // What this run marked before the stored records arrived is added to them, not dropped.
    for (const QString &id : std::as_const(m_orderIds)) {
        for (const auto &[type, sources] : m_records.value(id).types) {
            for (const PrintSource source : sources) {
                // Asked before records[id] below, which creates the missing entry and would make
                // the test false.
                if (!records.contains(id)) {
                    ids.append(id);
                }
                records[id].add(type, source);
            }
        }
    }
    m_orderIds = std::move(ids);
    m_records = std::move(records);
    // These texts were made from the records just replaced; a save must build them from the merged
    // ones.
    m_entryTexts.clear();
}

void TrackReceiptsController::loadFromStorage()
{
    // The stored records are gathered in local variables and taken over only once all of them were
    // read. A malformed entry therefore ends in the catch below with the marks of this run still
    // in place.
    try {
        m_prefs->reload();
        const QString storedOwner = m_prefs->value(kOwnerKey).toString();
        if (!storedOwner.isEmpty()) {
            // While unpaired there is nothing to compare with: the records are read and keep their
            // stored owner, and claimOwner() decides once the terminal is paired.
            const std::optional<QString> now = m_ownerKey ? m_ownerKey() : std::nullopt;
            if (now && *now != storedOwner) {
                // m_owner stays unset on this path. claimOwner() then keeps what this run marked
                // and saves it over the other owner's values.
                m_storedForAnother = true;
                qCInfo(lcTrackReceipts,
                    "The printed-receipt records belonged to another terminal or server: "
                    "emptying them");
                return;
            }
            m_owner = storedOwner;
        }
        const QVariant stored = m_prefs->value(kRecordsKey);
        if (!stored.isValid() || stored.isNull()) {
            return;
        }
        const Json json = Json::parse(stored.toString().toStdString());
        if (!json.is_object()) {
            throw std::runtime_error("printed receipts are not an object");
        }
        QStringList ids;
        QHash<QString, PrintedDocuments> records;
        for (const auto &[orderId, types] : json.items()) {
            if (!types.is_object()) {
                throw std::runtime_error("an order's printed receipts are not an object");
            }
            PrintedDocuments documents;
            for (const auto &[typeText, sources] : types.items()) {
                if (!sources.is_array()) {
                    throw std::runtime_error("printed sources are not a list");
                }
                // Two keys can give the same type, since an unknown text reads as Kitchen just as
                // "PrintType.Kitchen" does. The list must still hold the type once.
                const PrintType type = typeFromText(qtext(typeText));
                // A later key naming the same type wins.
                documents.types.removeIf([type](const auto &entry) { return entry.first == type; });
                QList<PrintSource> set;
                for (const Json &source : sources) {
                    // A source that is not a string is treated like an unknown text and counts as
                    // Auto, so the document still reads as printed. Several of these collapse into
                    // one Auto through the test below.
                    const PrintSource s = sourceFromText(
                        source.is_string() ? qtext(source.get<std::string>()) : QString());
                    if (!set.contains(s)) {
                        set.append(s);
                    }
                }
                documents.types.append({ type, set });
            }
            const QString id = qtext(orderId);
            if (!records.contains(id)) {
                ids.append(id);
            }
            records.insert(id, documents);
        }
        QHash<QString, qint64> times;
        // Has its own try so that unreadable times do not cost the records: an error here stays
        // inside, while one in the outer block gives up the whole load.
        try {
            const QVariant storedTimes = m_prefs->value(kRecordedAtKey);
            if (storedTimes.isValid() && !storedTimes.isNull()) {
                const Json timesJson = Json::parse(storedTimes.toString().toStdString());
                if (!timesJson.is_object()) {
                    throw std::runtime_error("recorded times are not an object");
                }
                for (const auto &[orderId, time] : timesJson.items()) {
                    if (!time.is_number_integer()) {
                        throw std::runtime_error("a recorded time is not an integer");
                    }
                    times.insert(qtext(orderId), time.get<qint64>());
                }
            }
        } catch (const std::exception &) {
            // The records stay; they start a new seven-day period at the prune below.
            times.clear();
        }
        replaceRecords(std::move(ids), std::move(records));
        // The times must be in place before the prune. Without them it would date every stored
        // order now, and each restart would begin their seven days again. Orders marked only in
        // this run have no stored time and are dated by it.
        m_recordedAt = std::move(times);
        prune();
        qCInfo(lcTrackReceipts).noquote()
            << QStringLiteral("Loaded %1 orders from localStorage").arg(m_orderIds.size());
    } catch (const std::exception &error) {
        qCWarning(lcTrackReceipts).noquote()
            << QStringLiteral("Error loading from storage: ") + QString::fromUtf8(error.what());
    }
}

void TrackReceiptsController::loadDocumentList(const QString &key, QList<Owed> &list)
{
    try {
        const QVariant stored = m_prefs->value(key);
        if (!stored.isValid() || stored.isNull()) {
            return;
        }
        const Json json = Json::parse(stored.toString().toStdString());
        if (!json.is_object()) {
            throw std::runtime_error("the documents are not an object");
        }
        // What this run listed before the stored entries arrived is kept after them.
        const QList<Owed> thisRun = std::exchange(list, {});
        for (const auto &[orderId, entry] : json.items()) {
            // A missing key yields null, fails its type test and ends the load of this list. The
            // reads of entry["types"] and entry["since"] below depend on this check, as a const
            // JSON object must contain the key it is indexed with.
            if (!entry.is_object() || !entry.value("types", Json()).is_array()
                || !entry.value("since", Json()).is_number_integer()) {
                throw std::runtime_error("an order's documents are not readable");
            }
            // Entries that are not strings are skipped, and an order left without any type is not
            // listed at all.
            for (const Json &type : entry["types"]) {
                if (type.is_string()) {
                    addDocument(list, qtext(orderId), typeFromText(qtext(type.get<std::string>())),
                        entry["since"].get<qint64>());
                }
            }
        }
        // An order found in both keeps its stored date: Kitchen stored at 1000 and Label owed in
        // this run at 9000 become one entry with both types, since 1000.
        for (const Owed &entry : thisRun) {
            for (const PrintType type : entry.types) {
                addDocument(list, entry.orderId, type, entry.since);
            }
        }
        qCInfo(lcTrackReceipts).noquote()
            << QStringLiteral("Loaded %1 orders with documents under %2").arg(list.size()).arg(key);
    } catch (const std::exception &error) {
        qCWarning(lcTrackReceipts).noquote()
            << QStringLiteral("Error loading %1: ").arg(key) + QString::fromUtf8(error.what());
    }
}

void TrackReceiptsController::claimOwner()
{
    if (m_loadState != LoadState::loaded) {
        // The load ends by claiming them.
        return;
    }
    const std::optional<QString> now = m_ownerKey ? m_ownerKey() : std::nullopt;
    // Nothing to do while unpaired, or when the records are already this owner's; this also spares
    // a write at each load.
    if (!now || (now == m_owner && !m_storedForAnother)) {
        return;
    }
    // Only a known, different owner empties the records. With "A" in memory and "B" paired now
    // they are cleared and saved as B's; with no owner in memory they are kept and become B's.
    if (m_owner && *m_owner != *now) {
        qCInfo(lcTrackReceipts,
            "The printed-receipt records belonged to another terminal or server: emptying them");
        m_orderIds.clear();
        m_records.clear();
        m_entryTexts.clear();
        m_recordedAt.clear();
        m_owed.clear();
        m_unfinished.clear();
    }
    // Must be set before the save below, which stores the owner from it.
    m_owner = now;
    m_storedForAnother = false;
    // Another's stored records are replaced at once, not at the next print.
    saveToStorage();
}

// Afterwards m_orderIds, m_records and m_recordedAt name the same orders, which saveToStorage()
// relies on. The steps depend on their order: date the new orders, drop old times, then drop the
// orders left without one.
void TrackReceiptsController::prune()
{
    const qint64 now = nowMs();
    // An entry exactly seven days old stays, as the tests are strict. With now at 1000000000 the
    // cutoff is 395200000: a time of 395200000 is kept and 395199999 is dropped.
    const qint64 cutoff = now - kKeepMs;
    m_owed.removeIf([cutoff](const Owed &entry) { return entry.since < cutoff; });
    m_unfinished.removeIf([cutoff](const Owed &entry) { return entry.since < cutoff; });
    // Has to come before the removal below, which takes a missing time to mean that the order
    // expired; a freshly marked order would be lost otherwise.
    for (const QString &id : std::as_const(m_orderIds)) {
        if (!m_recordedAt.contains(id)) {
            m_recordedAt.insert(id, now);
        }
    }
    for (auto it = m_recordedAt.begin(); it != m_recordedAt.end();) {
        // A time whose order has no record goes too. erase() returns the next position, so the
        // iterator is advanced only when the entry stays.
        if (it.value() < cutoff || !m_records.contains(it.key())) {
            it = m_recordedAt.erase(it);
        } else {
            ++it;
        }
    }
    // Every order had a time after the first loop, so one without a time here has just expired.
    // Its record and cached text go with it, or they would stay in memory unlisted.
    m_orderIds.removeIf([this](const QString &id) {
        if (m_recordedAt.contains(id)) {
            return false;
        }
        m_records.remove(id);
        m_entryTexts.remove(id);
        return true;
    });
}

bool TrackReceiptsController::saveToStorage()
{
    try {
        // Also gives every order a time, so the lookup of m_recordedAt below finds one for each id
        // instead of falling back to 0.
        prune();
        // {"<order id>": {"PrintType.Kitchen": ["PrintSource.Auto", ...], ...}, ...} and
        // {"<order id>": <ms>, ...}, written as the JSON writer writes them, each entry's text
        // made again only once its order's documents changed.
        std::string records = "{";
        std::string times = "{";
        // Walking m_orderIds rather than the hash keeps the order the same from save to save.
        // Unchanged records then give the same text, and `change` below can leave them out.
        for (const QString &id : std::as_const(m_orderIds)) {
            auto entry = m_entryTexts.find(id);
            if (entry == m_entryTexts.end()) {
                Json types = Json::object();
                for (const auto &[type, sources] : m_records.value(id).types) {
                    Json list = Json::array();
                    for (const PrintSource source : sources) {
                        list.push_back(printSourceText(source).toStdString());
                    }
                    types[printTypeText(type).toStdString()] = list;
                }
                // The key is kept already quoted and escaped, because both the records and the
                // times use it.
                const QByteArray key = dumpJson(Json(id.toStdString()));
                const QByteArray documents = dumpJson(types);
                entry = m_entryTexts.insert(id, { key.toStdString(), documents.toStdString() });
            }
            // Longer than the opening brace means an entry was written before. The one test serves
            // both texts, as they gain their entries together.
            if (records.size() > 1) {
                records += ',';
                times += ',';
            }
            records += entry->key;
            records += ':';
            records += entry->documents;
            times += entry->key;
            times += ':';
            times += std::to_string(m_recordedAt.value(id));
        }
        records += '}';
        times += '}';
        // Only what changed is written, and all of it in one write: each write makes the whole
        // preferences file anew and flushes it to the disk, a file that grows with the records.
        QList<std::pair<QString, QVariant>> changed;
        const auto change = [this, &changed](const QString &key, const QString &text) {
            const QVariant current = m_prefs->value(key);
            // The type is tested as well as the text: a missing value, or one of another type that
            // merely converts to the same text, is written anew as a string.
            if (current.typeId() != QMetaType::QString || current.toString() != text) {
                changed.append({ key, text });
            }
        };
        // A list that is empty and was never stored is not written.
        const auto changeList = [this, &change](const QString &key, const QList<Owed> &list) {
            // A stored list that has since become empty is still written, as "{}". If it were
            // skipped, documents already settled or finished would return at the next load.
            if (!list.isEmpty() || m_prefs->contains(key)) {
                change(key, QString::fromStdString(documentsText(list)));
            }
        };
        changeList(kOwedKey, m_owed);
        changeList(kUnfinishedKey, m_unfinished);
        // Without an owner, the stored owner key is left as it is.
        if (m_owner) {
            change(kOwnerKey, *m_owner);
        }
        change(kRecordsKey, QString::fromStdString(records));
        change(kRecordedAtKey, QString::fromStdString(times));
        if (!m_prefs->setValues(changed)) {
            // Leads to the catch below, which logs the failure and returns false; the records in
            // memory stay for a later save.
            throw std::runtime_error("the preferences could not be written");
        }
        qCInfo(lcTrackReceipts).noquote()
            << QStringLiteral("Saved %1 orders to localStorage").arg(m_orderIds.size());
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcTrackReceipts).noquote()
            << QStringLiteral("Error saving to storage: ") + QString::fromUtf8(error.what());
        return false;
    }
}

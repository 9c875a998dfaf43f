/*
 * Keeps the terminal's registration, printer, brand and card reader settings in memory and saves
 * them in the preferences store, with the API key held apart in the credential store. Registering
 * makes a document without the key from the server's envelope, the last document or the record
 * itself, stores it, then the key, and only then replaces the record in memory and announces it.
 * Unregistering clears memory first and the stores after. The printer, brand selection and card
 * reader setters save through writeOrThrow, so a refused write reaches their caller as
 * PreferenceWriteError.
 */
#include "config/app_config.h"

#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "server/dto/terminal_details.h"
#include "server/dto/user.h"
#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"
#include "services/terminal_settings_safety.h"
#include "utils/log_categories.h"

#include "platform/credential_store.h"

#include <algorithm>

// These texts name the values in the stores. Changing one leaves what a terminal has already saved
// under the old name unread.
const QString AppConfig::kRegisteredTerminal = QStringLiteral("registeredTerminal");
const QString AppConfig::kKitchenPrinterIps = QStringLiteral("kitchenPrinterIps");
const QString AppConfig::kDispatchPrinterIp = QStringLiteral("dispatchPrinterIp");
const QString AppConfig::kCustomerPrinterIp = QStringLiteral("customerPrinterIp");
const QString AppConfig::kLabelPrinterIp = QStringLiteral("labelPrinterIp");
const QString AppConfig::kLabelPrinterIpById = QStringLiteral("labelPrinterIpById");
const QString AppConfig::kSilentPrinters = QStringLiteral("silentPrinters");
const QString AppConfig::kCurrencySymbol = QStringLiteral("currencySymbol");
const QString AppConfig::kCurrencyCode = QStringLiteral("currencyCode");
const QString AppConfig::kCompanyWhiteLabel = QStringLiteral("companyWhiteLabel");
const QString AppConfig::kCompanyHasLogo = QStringLiteral("companyHasLogo");
const QString AppConfig::kSelectedVirtualBrandId = QStringLiteral("selectedVirtualBrandId");
const QString AppConfig::kCardReaderSelection = QStringLiteral("cardReaderSelection");
// Names an entry in the credential store, unlike the preference keys above.
const QString AppConfig::kApiKeyCredential = QStringLiteral("terminal_api_key");

namespace {

// Thrown both when the document is refused and when the key is, so a caller cannot tell the two
// apart by the message.
const QString kPersistenceFailed = QStringLiteral("terminal_settings_persistence_failed");

// A printer whose address was cleared keeps its key in the object, so the saved text still names
// it.
QString mapJson(const PrinterAddressMap &map)
{
    Json json = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        json[it.key().toStdString()] = jsonText(it.value());
    }
    return QString::fromUtf8(dumpJson(json));
}

QString addressJson(const std::optional<QString> &address)
{
    return QString::fromUtf8(dumpJson(jsonText(address)));
}

} // namespace

// Drops "api_key" from the attributes of "data" when that is a single resource, and of each
// resource in "included". Parts that are missing or of another shape are passed over. Returns
// whether a key was found.
bool AppConfig::stripApiKeys(Json &document)
{
    bool removed = false;
    const auto strip = [&removed](Json &resource) {
        if (!resource.is_object()) {
            return;
        }
        auto attributes = resource.find("attributes");
        if (attributes != resource.end() && attributes->is_object()) {
            // The erase stands before the "||" so that it still runs once an earlier resource has
            // set removed; the other way round, short-circuiting would leave later keys in place.
            removed = attributes->erase("api_key") > 0 || removed;
        }
    };
    auto data = document.find("data");
    if (data != document.end()) {
        strip(*data);
    }
    auto included = document.find("included");
    if (included != document.end() && included->is_array()) {
        for (Json &resource : *included) {
            strip(resource);
        }
    }
    return removed;
}

// The preferences and credentials sources are used without a null test and must be set;
// identitySink may be empty.
AppConfig::AppConfig(AppConfigSources sources)
    : m_sources(std::move(sources))
    , m_settingsSafety(new TerminalSettingsSafety(this))
{ }

AppConfig::~AppConfig() = default;

bool AppConfig::loggingEnabled(const TerminalDetails *terminal)
{
    return terminal && terminal->enableLogging.value_or(false);
}

// Comes from the record in memory, not from the credential store. Empty when no terminal is
// registered or its record has no key.
QString AppConfig::apiKey() const
{
    return m_terminalDetails ? m_terminalDetails->apiKey.value_or(QString()) : QString();
}

void AppConfig::setLastStatus(int code, std::optional<QString> message)
{
    m_lastStatusCode = code;
    m_lastStatusMessage = std::move(message);
}

// Must follow each change of m_terminalDetails, as it reads the id from there. With no terminal,
// or one without an id, the sink gets "unknown".
void AppConfig::syncSentryIdentity()
{
    if (!m_sources.identitySink) {
        return;
    }
    QString id = QStringLiteral("unknown");
    if (m_terminalDetails && m_terminalDetails->id) {
        id = *m_terminalDetails->id;
    }
    m_sources.identitySink(id);
}

void AppConfig::writeOrThrow(const QString &key, const QVariant &value)
{
    if (!m_sources.preferences->setValue(key, value)) {
        throw PreferenceWriteError(key);
    }
}

// Used when there is neither an envelope nor a kept document. Only the kitchen and label printers
// go into "included". The caller strips the API key from the result.
QByteArray AppConfig::buildTerminalDocument(const TerminalDetails &record) const
{
    Json included = Json::array();
    for (const KitchenPrinter &p : record.kitchenPrinters.value_or(QList<KitchenPrinter>())) {
        included.push_back(p.toJson());
    }
    for (const LabelPrinter &p : record.labelPrinters.value_or(QList<LabelPrinter>())) {
        included.push_back(p.toJson());
    }
    Json document = Json::object();
    document["data"] = record.toJson();
    document["included"] = std::move(included);
    return dumpJson(document);
}

QCoro::Task<void> AppConfig::registerTerminal(
    std::shared_ptr<TerminalDetails> record, std::optional<QByteArray> envelope)
{
    if (!record) {
        throw std::invalid_argument("registerTerminal needs a terminal record");
    }
    // Registering the very record already held, without an envelope, is a refresh: the kept
    // document stays the base, so whatever the server sent beyond the record's own fields
    // survives. The null test above keeps two null pointers from counting as a refresh.
    const bool refresh = !envelope && record == m_terminalDetails;
    std::optional<QByteArray> base = envelope;
    if (!base && refresh) {
        base = m_terminalDocument;
    }

    // Work on a copy of the base document (written and read back), or on one rebuilt from the
    // record. A base whose "data" is not a map fails here, before anything is written.
    Json document;
    {
        const ParsedJson parsed = ParsedJson::parse(base ? *base : buildTerminalDocument(*record));
        if (!parsed.root().isObject() || !parsed.root()["data"].isObject()) {
            throw JsonTypeError(QStringLiteral("registeredTerminal: \"data\" must be a map"));
        }
        document = toOrderedJson(parsed.root());
    }
    // Runs whichever base was chosen, since the document goes to the preferences as plain text.
    // The key is taken from the record further down.
    stripApiKeys(document);

    // A refresh carries only these four store settings from the record into the document; other
    // fields changed in the record are not written by it.
    if (refresh && record->store) {
        const Store &store = *record->store;
        auto included = document.find("included");
        if (included != document.end() && included->is_array()) {
            for (Json &resource : *included) {
                // The object test must come first, because value() throws on anything that is not
                // an object.
                if (!resource.is_object() || resource.value("type", Json()) != Json("store")
                    || resource.value("id", Json()) != jsonText(store.id)) {
                    continue;
                }
                // Indexing adds a null "attributes" when there is none, which the test below then
                // turns into an object.
                Json &attributes = resource["attributes"];
                if (!attributes.is_object()) {
                    attributes = Json::object();
                }
                attributes["collection_time_eta"] = jsonOptional(store.collectionTimeEta);
                attributes["delivery_time_eta"] = jsonOptional(store.deliveryTimeEta);
                attributes["collection_temp_disabled"] = jsonOptional(store.collectionTempDisabled);
                attributes["delivery_temp_disabled"] = jsonOptional(store.deliveryTempDisabled);
            }
        }
    }

    const QByteArray text = dumpJson(document);
    PreferencesStore &prefs = *m_sources.preferences;
    // Read before setText overwrites it, as the put-back further down needs the old value.
    const QVariant previousDocument = prefs.value(kRegisteredTerminal);
    if (!prefs.setText(kRegisteredTerminal, QString::fromUtf8(text))) {
        throw StateError(kPersistenceFailed.toStdString());
    }
    // The key goes to the credential store only once the document is stored; when the credential
    // store refuses it, the previous document is put back so that document and key still match.
    if (record->apiKey && !record->apiKey->isEmpty()) {
        try {
            // While this waits, the preferences already hold the new document but the members
            // still describe the previous terminal.
            co_await m_sources.credentials->write(kApiKeyCredential, *record->apiKey);
        } catch (const std::exception &e) {
            // An invalid value means nothing was stored before, as on a first registration, so
            // putting back means removing the entry. A catch handler cannot co_await, so only
            // direct preference calls are made here.
            const bool restored = previousDocument.isValid()
                ? prefs.setValue(kRegisteredTerminal, previousDocument)
                : prefs.remove(kRegisteredTerminal);
            // The refusal stays the failure the caller sees; a failed put-back is logged beside
            // it, with the refusal's reason.
            if (!restored) {
                qCWarning(lcConfig).noquote()
                    << QStringLiteral("The previous terminal document could not be put back after "
                                      "the credential store refused the key (%1)")
                           .arg(QString::fromUtf8(e.what()));
            }
            throw StateError(kPersistenceFailed.toStdString());
        }
    }

    // Reached only when the writes succeeded. The text becomes the base of the next refresh, and
    // the identity is set before the signal so that listeners find everything already changed.
    m_terminalDocument = text;
    m_terminalDetails = std::move(record);
    syncSentryIdentity();
    emit registeredTerminalChanged();
}

// Memory is cleared and the signal sent before either store is touched, so the terminal counts as
// unregistered even if a removal fails.
QCoro::Task<void> AppConfig::unregisterTerminal()
{
    m_terminalDocument.reset();
    m_terminalDetails.reset();
    syncSentryIdentity();
    emit registeredTerminalChanged();
    // The result is held back rather than thrown at once, so that a refused removal of the
    // document does not leave the key in the credential store.
    const bool removed = m_sources.preferences->remove(kRegisteredTerminal);
    co_await m_sources.credentials->remove(kApiKeyCredential);
    if (!removed) {
        throw PreferenceWriteError(kRegisteredTerminal);
    }
}

QCoro::Task<void> AppConfig::setKitchenPrinterIp(QString printerId, std::optional<QString> address)
{
    qCInfo(lcConfig).noquote() << QStringLiteral("Setting kitchen printer IP: printerId=%1, ip=%2")
                                      .arg(printerId, address.value_or(QStringLiteral("null")));
    // The map changes before the write, so the new address is in use even when the write is
    // refused and this throws. The whole map is saved each time, not just this printer's entry.
    m_kitchenPrinterIps.insert(printerId, address);
    const QString json = mapJson(m_kitchenPrinterIps);
    writeOrThrow(kKitchenPrinterIps, json);
    qCInfo(lcConfig).noquote() << QStringLiteral("Saved kitchen printer IPs: %1").arg(json);
    co_return;
}

QCoro::Task<void> AppConfig::setLabelPrinterIp(QString printerId, std::optional<QString> address)
{
    m_labelPrinterIpById.insert(printerId, address);
    writeOrThrow(kLabelPrinterIpById, mapJson(m_labelPrinterIpById));
    co_return;
}

QCoro::Task<void> AppConfig::setDispatchPrinter(std::optional<QString> address)
{
    m_dispatchPrinterIp = address;
    writeOrThrow(kDispatchPrinterIp, addressJson(address));
    co_return;
}

QCoro::Task<void> AppConfig::setCustomerPrinter(std::optional<QString> address)
{
    m_customerPrinterIp = address;
    writeOrThrow(kCustomerPrinterIp, addressJson(address));
    co_return;
}

QCoro::Task<void> AppConfig::setLabelPrinter(std::optional<QString> address)
{
    m_labelPrinterIp = address;
    writeOrThrow(kLabelPrinterIp, addressJson(address));
    co_return;
}

bool AppConfig::printerBeeps(const QString &printerKey) const
{
    // Only silenced printers are recorded, so a printer never configured beeps.
    return !m_silentPrinters.contains(printerKey);
}

QCoro::Task<void> AppConfig::setPrinterBeeps(QString printerKey, bool beeps)
{
    if (beeps) {
        m_silentPrinters.remove(printerKey);
    } else {
        m_silentPrinters.insert(printerKey);
    }
    QStringList sorted(m_silentPrinters.begin(), m_silentPrinters.end());
    // A QSet has no fixed order; sorting makes the same set always save as the same list.
    std::sort(sorted.begin(), sorted.end());
    writeOrThrow(kSilentPrinters, sorted);
    co_return;
}

QCoro::Task<void> AppConfig::setSelectedVirtualBrand(QString brandId)
{
    m_selectedVirtualBrandId = brandId;
    writeOrThrow(kSelectedVirtualBrandId, brandId);
    co_return;
}

// Looks the saved id up in the current list, so a brand no longer in it gives none, as does a list
// not yet set. The caller gets a copy.
std::optional<VirtualBrand> AppConfig::selectedVirtualBrand() const
{
    if (!m_selectedVirtualBrandId || !m_virtualBrands) {
        return std::nullopt;
    }
    for (const VirtualBrand &brand : *m_virtualBrands) {
        if (brand.id == *m_selectedVirtualBrandId) {
            return brand;
        }
    }
    return std::nullopt;
}

bool AppConfig::hasMultipleBrands() const
{
    return m_virtualBrands && m_virtualBrands->size() > 1;
}

QCoro::Task<void> AppConfig::setCompanyBranding(bool hasLogo, bool whiteLabel)
{
    m_companyHasLogo = hasLogo;
    m_companyWhiteLabel = whiteLabel;
    // Both writes are tried; the first refused key is reported.
    const bool whiteLabelSaved = m_sources.preferences->setFlag(kCompanyWhiteLabel, whiteLabel);
    const bool logoSaved = m_sources.preferences->setFlag(kCompanyHasLogo, hasLogo);
    // When both writes were refused, the white-label key is the one named. The members keep the
    // new values either way.
    if (!whiteLabelSaved) {
        throw PreferenceWriteError(kCompanyWhiteLabel);
    }
    if (!logoSaved) {
        throw PreferenceWriteError(kCompanyHasLogo);
    }
    co_return;
}

QCoro::Task<void> AppConfig::setCardReaderSelection(CardReaderSelection selection)
{
    const QString json = QString::fromUtf8(dumpJson(selection.toJson()));
    // A refused write keeps the previous choice: the till pays where it says it pays.
    writeOrThrow(kCardReaderSelection, json);
    // The JSON was made above, before the move empties the parameter.
    m_cardReaderSelection = std::move(selection);
    co_return;
}

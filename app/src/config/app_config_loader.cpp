// Building the configuration store: the configuration asset, then the preferences, each damaged
// preference dropped with a warning so that start-up goes on.
#include "config/api_urls.h"
#include "config/app_config.h"
#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "server/dto/terminal_details.h"
#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"
#include "services/terminal_settings_safety.h"
#include "utils/log_categories.h"

#include "platform/credential_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// The asset's values after checking. sentryDsn stays none when the asset has no such key or only
// blanks under it.
struct Asset
{
    QString apiUrl;
    bool useWebSockets = false;
    std::optional<QString> sentryDsn;
};

// An empty file is not refused here; it goes on to the parser as no bytes. The error carries the
// path in the platform's own spelling and the reason QFile gives.
QByteArray readAssetBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ConfigAssetError(QStringLiteral("The configuration asset %1 cannot be read: %2")
                                   .arg(QDir::toNativeSeparators(path), file.errorString())
                                   .toStdString());
    }
    return file.readAll();
}

// The noreturn mark lets readAsset go straight on after each check, knowing the value has the
// right kind. With "apiUrl" and "a text" the message ends: "apiUrl" must be a text.
[[noreturn]] void assetKeyError(const QString &path, const char *key, const char *wanted)
{
    throw ConfigAssetError(
        QStringLiteral("The configuration asset %1: \"%2\" must be %3.")
            .arg(QDir::toNativeSeparators(path), QLatin1String(key), QLatin1String(wanted))
            .toStdString());
}

// Checks run from the outside in: readable, valid JSON, an object, then key by key. The first one
// that fails throws, so a caller gets a complete Asset or none at all.
Asset readAsset(const QString &path)
{
    const QByteArray bytes = readAssetBytes(path);
    // The lambda is called on the spot so that json can be initialised from inside a try block and
    // still live until the end of the function.
    ParsedJson json = [&] {
        try {
            return ParsedJson::parse(bytes);
        } catch (const JsonReadError &e) {
            throw ConfigAssetError(
                QStringLiteral("The configuration asset %1 is not valid JSON: %2")
                    .arg(QDir::toNativeSeparators(path), e.message())
                    .toStdString());
        }
    }();
    const JsonValue root = json.root();
    if (!root.isObject()) {
        throw ConfigAssetError(QStringLiteral("The configuration asset %1 must hold a JSON object.")
                                   .arg(QDir::toNativeSeparators(path))
                                   .toStdString());
    }
    Asset asset;
    // Only the kind is checked here, so an empty text passes; forEnvironment hands the address on
    // to the URL functions.
    if (!root["apiUrl"].isText()) {
        assetKeyError(path, "apiUrl", "a text");
    }
    asset.apiUrl = root["apiUrl"].text();
    if (!root["useWebSockets"].isBool()) {
        assetKeyError(path, "useWebSockets", "true or false");
    }
    asset.useWebSockets = root["useWebSockets"].toBool();
    const JsonValue dsn = root["sentryDsn"];
    // A missing key and a blank text both mean no crash reporting, while a value such as 5 is an
    // error. Surrounding blanks are cut, so "  abc " is kept as "abc".
    if (dsn.isText()) {
        if (!dsn.text().trimmed().isEmpty()) {
            asset.sentryDsn = dsn.text().trimmed();
        }
    } else if (!dsn.isAbsent()) {
        assetKeyError(path, "sentryDsn", "a text");
    }
    return asset;
}

} // namespace

// Reads the preferences into a new AppConfig; each reader drops a damaged value with a warning.
class AppConfig::Loader
{
public:
    // Both members are references: the preferences pointer must not be null, which forEnvironment
    // checks first, and the config must outlive the loader.
    explicit Loader(AppConfig &config)
        : c(config)
        , prefs(*config.m_sources.preferences)
    { }

    // The problem continues the sentence after the key, so "has the wrong form" reads: The stored
    // preference "x" has the wrong form; it is ignored. The same line goes to loadWarnings() and
    // to the log.
    void warn(const QString &key, const QString &problem)
    {
        const QString line
            = QStringLiteral("The stored preference \"%1\" %2; it is ignored.").arg(key, problem);
        c.m_loadWarnings.append(line);
        qCWarning(lcConfig).noquote() << line;
    }

    // The key serves only for the warning; the callable names the preference it reads itself. A
    // throw comes before the callable's assignment, so the target keeps its default. Exceptions
    // other than these two kinds pass through and end the load.
    template<typename F> void guarded(const QString &key, F read)
    {
        try {
            read();
        } catch (const PreferenceFormatError &e) {
            Q_UNUSED(e);
            warn(key, QStringLiteral("has the wrong form"));
        } catch (const JsonReadError &e) {
            warn(key, QStringLiteral("cannot be read (%1)").arg(e.message()));
        }
    }

    // A JSON document stored as text.
    std::optional<ParsedJson> storedJson(const QString &key)
    {
        const std::optional<QString> text = prefs.text(key);
        if (!text) {
            return std::nullopt;
        }
        // A parse error is left to the caller, so this must be called inside guarded.
        return ParsedJson::parse(text->toUtf8());
    }

    // A stored {"p1":"host","p2":null} gives p1 its address and keeps p2 as an entry without one.
    // A missing preference gives an empty map and no warning.
    PrinterAddressMap printerMap(const QString &key)
    {
        PrinterAddressMap map;
        guarded(key, [&] {
            const std::optional<ParsedJson> json = storedJson(key);
            if (!json) {
                return;
            }
            if (!json->root().isObject()) {
                throw JsonTypeError(QStringLiteral("not a map of printer addresses"));
            }
            // Filled apart and moved out only after the last member, so one bad address drops the
            // whole map instead of leaving half of it.
            PrinterAddressMap read;
            for (const JsonMember &m : json->root().members()) {
                if (m.value.isNull()) {
                    read.insert(m.keyText(), std::nullopt);
                } else if (m.value.isText()) {
                    read.insert(m.keyText(), m.value.text());
                } else {
                    throw JsonTypeError(
                        QStringLiteral("the address of printer %1 is not a text").arg(m.keyText()));
                }
            }
            map = std::move(read);
        });
        return map;
    }

    // The address is stored as a JSON text, quotes included. A missing preference and a stored
    // null both mean no address and give no warning.
    std::optional<QString> printerAddress(const QString &key)
    {
        std::optional<QString> address;
        guarded(key, [&] {
            const std::optional<ParsedJson> json = storedJson(key);
            if (!json || json->root().isNull()) {
                return;
            }
            if (!json->root().isText()) {
                throw JsonTypeError(QStringLiteral("the address is not a text"));
            }
            address = json->root().text();
        });
        return address;
    }

    // Runs in three stages: fetch the text, build the record, settle the API key. The callable
    // given to guarded is an ordinary lambda and cannot await, so the credential store calls stand
    // outside it with their own try blocks.
    QCoro::Task<void> terminal()
    {
        std::optional<QString> text;
        guarded(kRegisteredTerminal, [&] { text = prefs.text(kRegisteredTerminal); });
        if (!text) {
            co_return;
        }
        std::shared_ptr<TerminalDetails> record;
        bool legacyKey = false;
        QByteArray stripped;
        guarded(kRegisteredTerminal, [&] {
            const ServerDocument doc = ServerDocument::parse(text->toUtf8());
            if (!doc.data().isObject()) {
                throw JsonTypeError(QStringLiteral("its \"data\" is not a map"));
            }
            record = std::make_shared<TerminalDetails>(
                TerminalDetails::fromJson(doc.resource(), doc.included()));
            // Keys are removed from a copy, after the record was built from the full document.
            // stripped is filled only if a key was removed; legacyKey is set only for the
            // terminal's own key, not for one found in an included resource.
            Json copy = toOrderedJson(doc.root());
            if (stripApiKeys(copy)) {
                legacyKey = !doc.data()["attributes"]["api_key"].isAbsent();
                stripped = dumpJson(copy);
            }
        });
        // An unreadable document means no registered terminal, but the stored text and the
        // credential store entry stay as they are.
        if (!record) {
            co_return;
        }
        QByteArray document = text->toUtf8();
        // An empty key is not moved, since it would overwrite the credential store's entry; it
        // takes the other branch, which reads that entry.
        if (legacyKey && record->apiKey && !record->apiKey->isEmpty()) {
            // An older document kept the key in the preferences: move it to the credential store,
            // and drop it from the document only once the credential store holds it.
            try {
                co_await c.m_sources.credentials->write(kApiKeyCredential, *record->apiKey);
                if (prefs.setText(kRegisteredTerminal, QString::fromUtf8(stripped))) {
                    // The copy in memory changes only once the preferences took the cleaned text,
                    // so both hold the same document.
                    document = stripped;
                } else {
                    warn(kRegisteredTerminal,
                        QStringLiteral("still holds the API key (the preferences refused the "
                                       "cleaned document)"));
                }
            } catch (const std::exception &) {
                warn(kRegisteredTerminal,
                    QStringLiteral("still holds the API key (the credential "
                                   "store refused it)"));
            }
        } else {
            try {
                record->apiKey = co_await c.m_sources.credentials->read(kApiKeyCredential);
            } catch (const std::exception &e) {
                qCWarning(lcConfig).noquote() << "The API key cannot be read:" << e.what();
                // The terminal stays registered without a key, and apiKey() then gives "". This
                // goes to the log only, not to loadWarnings().
                record->apiKey.reset();
            }
            // Keys of included resources (a store's) are not kept either.
            if (!stripped.isEmpty()
                && prefs.setText(kRegisteredTerminal, QString::fromUtf8(stripped))) {
                document = stripped;
            }
        }
        // Set together and last, when the key is settled. No change signal is needed, as nobody
        // holds the config yet.
        c.m_terminalDetails = record;
        c.m_terminalDocument = document;
        qCInfo(lcConfig).noquote()
            << QStringLiteral("Loaded terminal: id=%1, kitchen=%2, autoFireWebOrders=%3")
                   .arg(record->id.value_or(QStringLiteral("null")), boolText(record->kitchen),
                       boolText(record->autoFireWebOrders));
    }

    static QString boolText(const std::optional<bool> &b)
    {
        return b ? (*b ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
    }

    // Each preference is guarded on its own, so a damaged one costs only itself. Missing flags
    // become false and a missing list of silent printers an empty set.
    void rest()
    {
        c.m_kitchenPrinterIps = printerMap(kKitchenPrinterIps);
        qCInfo(lcConfig).noquote() << QStringLiteral("Loaded kitchen printer IPs: %1")
                                          .arg(printerMapText(c.m_kitchenPrinterIps));
        c.m_dispatchPrinterIp = printerAddress(kDispatchPrinterIp);
        c.m_customerPrinterIp = printerAddress(kCustomerPrinterIp);
        c.m_labelPrinterIp = printerAddress(kLabelPrinterIp);
        c.m_labelPrinterIpById = printerMap(kLabelPrinterIpById);
        guarded(kSilentPrinters, [&] {
            const QStringList list = prefs.textList(kSilentPrinters).value_or(QStringList());
            // Duplicates fall together here: a, b, a becomes two entries.
            c.m_silentPrinters = QSet<QString>(list.begin(), list.end());
        });
        guarded(kCurrencySymbol, [&] { c.m_currencySymbol = prefs.text(kCurrencySymbol); });
        guarded(kCurrencyCode, [&] { c.m_currencyCode = prefs.text(kCurrencyCode); });
        guarded(kCompanyWhiteLabel,
            [&] { c.m_companyWhiteLabel = prefs.flag(kCompanyWhiteLabel).value_or(false); });
        guarded(kCompanyHasLogo,
            [&] { c.m_companyHasLogo = prefs.flag(kCompanyHasLogo).value_or(false); });
        guarded(kSelectedVirtualBrandId,
            [&] { c.m_selectedVirtualBrandId = prefs.text(kSelectedVirtualBrandId); });
        guarded(kCardReaderSelection, [&] {
            const std::optional<ParsedJson> json = storedJson(kCardReaderSelection);
            // A stored null counts as no selection; fromJson would reject it as a non-map.
            if (json && !json->root().isNull()) {
                c.m_cardReaderSelection = CardReaderSelection::fromJson(json->root());
            }
        });
    }

    // For the log line only: a printer without an address shows as null.
    static QString printerMapText(const PrinterAddressMap &map)
    {
        Json json = Json::object();
        for (auto it = map.begin(); it != map.end(); ++it) {
            json[it.key().toStdString()] = jsonText(it.value());
        }
        return QString::fromUtf8(dumpJson(json));
    }

private:
    AppConfig &c;
    PreferencesStore &prefs;
};

// Relative to the program's folder, so the working directory at start does not matter.
QString AppConfig::defaultAssetPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("data/assets/config/production.json"));
}

// The whole asset is checked on the way, so a wrong "apiUrl" also gives none, even beside a usable
// "sentryDsn".
QCoro::Task<std::optional<QString>> AppConfig::loadSentryDsn(QString assetPath)
{
    try {
        co_return readAsset(assetPath).sentryDsn;
    } catch (const std::exception &) {
        // The configuration load reports the asset's problem; crash reporting just stays off.
        co_return std::nullopt;
    }
}

QCoro::Task<std::shared_ptr<AppConfig>> AppConfig::forEnvironment(AppConfigSources sources)
{
    if (!sources.preferences || !sources.credentials) {
        // As this is a coroutine, the exception reaches the caller when the task is awaited.
        throw std::invalid_argument("AppConfig needs a preferences store and a credential store");
    }
    // The asset is checked first, so that a bad deployment changes nothing stored.
    const Asset asset = readAsset(sources.assetPath);
    // Derived even when web sockets are switched off. A throw from either call comes before the
    // AppConfig exists.
    const QString webSocketUrl = webSocketUrlFromApiUrl(asset.apiUrl);
    requireSecureApiUrl(asset.apiUrl);

    // The constructor is private, so std::make_shared cannot reach it. sources is moved from here
    // and must not be used below.
    std::shared_ptr<AppConfig> config(new AppConfig(std::move(sources)));
    config->m_apiUrl = asset.apiUrl;
    config->m_useWebSockets = asset.useWebSockets;
    config->m_webSocketUrl = webSocketUrl;

    // The terminal must be loaded before syncSentryIdentity, which takes its id for the
    // crash-report tag.
    Loader loader(*config);
    co_await loader.terminal();
    loader.rest();
    config->syncSentryIdentity();
    co_return config;
}

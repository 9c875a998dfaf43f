#pragma once

#include "config/card_reader_selection.h"
#include "server/dto/discount_template.h"
#include "server/dto/virtual_brand.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class CredentialStore;
}
class PreferencesStore;
class TerminalDetails;
class TerminalSettingsSafety;
class User;

// The application's version and build number.
struct PackageInfo
{
    QString version;
    QString buildNumber;
};

// Where the configuration store reads from and writes to.
struct AppConfigSources
{
    QString assetPath; // the configuration asset (JSON)
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<platform::CredentialStore> credentials;
    // Receives the crash-report tag "terminal_id" whenever the registered terminal changes.
    std::function<void(const QString &terminalId)> identitySink;
};

// Printer id to address (an address may be none).
using PrinterAddressMap = QMap<QString, std::optional<QString>>;

// The terminal's one configuration and run-time state object: the deployment configuration from
// the asset, the registered terminal (its API key in the credential store), the terminal's local
// choices in the preferences store, and a few run-time values. One per process; UI thread only.
class AppConfig : public QObject
{
    Q_OBJECT

public:
    // Preference keys.
    static const QString kRegisteredTerminal;
    static const QString kKitchenPrinterIps;
    static const QString kDispatchPrinterIp;
    static const QString kCustomerPrinterIp;
    static const QString kLabelPrinterIp;
    static const QString kLabelPrinterIpById;
    static const QString kSilentPrinters;
    static const QString kCurrencySymbol;
    static const QString kCurrencyCode;
    static const QString kCompanyWhiteLabel;
    static const QString kCompanyHasLogo;
    static const QString kSelectedVirtualBrandId;
    static const QString kCardReaderSelection;
    // The credential-store entry of the terminal's API key.
    static const QString kApiKeyCredential;

    // The configuration asset beside the program: data/assets/config/production.json.
    static QString defaultAssetPath();

    // Builds the configuration store. A missing or malformed asset, or an asset value of the wrong
    // kind, fails with ConfigAssetError / ArgumentError naming the key. A stored preference of the
    // wrong form is dropped with a warning naming the key (see loadWarnings()); nothing stored is
    // overwritten because of it.
    static QCoro::Task<std::shared_ptr<AppConfig>> forEnvironment(AppConfigSources sources);

    // The crash-report address of the asset; none when the asset has none (the terminal then
    // runs without crash reporting) or cannot be read (the load that follows says why).
    static QCoro::Task<std::optional<QString>> loadSentryDsn(QString assetPath);

    ~AppConfig() override;

    TerminalSettingsSafety &settingsSafety() const { return *m_settingsSafety; }
    // The preferences store, for the few services that keep local choices of their own.
    const std::shared_ptr<PreferencesStore> &preferences() const { return m_sources.preferences; }

    // Deployment configuration.
    const QString &apiUrl() const { return m_apiUrl; }
    bool useWebSockets() const { return m_useWebSockets; }
    const QString &webSocketUrl() const { return m_webSocketUrl; }

    // The registered terminal and the document it was read from (its JSON, without the API key).
    const std::shared_ptr<TerminalDetails> &terminalDetails() const { return m_terminalDetails; }
    const std::optional<QByteArray> &terminalDocument() const { return m_terminalDocument; }
    // The registered terminal's API key, or "" when there is none.
    QString apiKey() const;
    // The registered terminal's "enable_logging": whether failures are reported to the
    // crash-report service. Off without a terminal or the flag.
    bool loggingEnabled() const { return loggingEnabled(m_terminalDetails.get()); }
    // The same switch for a terminal record held by the caller.
    static bool loggingEnabled(const TerminalDetails *terminal);

    // Stores the terminal and makes it current. Without an envelope and with the very record held
    // now, it is a refresh of the stored document: only the store's four settable attributes are
    // patched. Throws StateError "terminal_settings_persistence_failed" when the preferences or
    // the credential store refuse the write; nothing has changed then.
    QCoro::Task<void> registerTerminal(
        std::shared_ptr<TerminalDetails> record, std::optional<QByteArray> envelope = std::nullopt);
    // Forgets the terminal and its API key. Throws PreferenceWriteError when the stored document
    // could not be removed (memory is cleared regardless).
    QCoro::Task<void> unregisterTerminal();
    // Sets the crash-report tag "terminal_id" to the terminal's id, or "unknown".
    void syncSentryIdentity();

    // Run-time state.
    const std::shared_ptr<const User> &user() const { return m_user; }
    void setUser(std::shared_ptr<const User> user) { m_user = std::move(user); }
    int lastStatusCode() const { return m_lastStatusCode; }
    const std::optional<QString> &lastStatusMessage() const { return m_lastStatusMessage; }
    void setLastStatus(int code, std::optional<QString> message);
    const std::optional<PackageInfo> &packageInfo() const { return m_packageInfo; }
    void setPackageInfo(PackageInfo info) { m_packageInfo = std::move(info); }

    // Printers. Every setter changes memory first, then writes the preferences store, and throws
    // PreferenceWriteError naming the key when the write was refused.
    const PrinterAddressMap &kitchenPrinterIps() const { return m_kitchenPrinterIps; }
    QCoro::Task<void> setKitchenPrinterIp(QString printerId, std::optional<QString> address);
    const PrinterAddressMap &labelPrinterIpById() const { return m_labelPrinterIpById; }
    QCoro::Task<void> setLabelPrinterIp(QString printerId, std::optional<QString> address);
    const std::optional<QString> &dispatchPrinterIp() const { return m_dispatchPrinterIp; }
    QCoro::Task<void> setDispatchPrinter(std::optional<QString> address);
    const std::optional<QString> &customerPrinterIp() const { return m_customerPrinterIp; }
    QCoro::Task<void> setCustomerPrinter(std::optional<QString> address);
    const std::optional<QString> &labelPrinterIp() const { return m_labelPrinterIp; }
    QCoro::Task<void> setLabelPrinter(std::optional<QString> address);
    const QSet<QString> &silentPrinters() const { return m_silentPrinters; }
    bool printerBeeps(const QString &printerKey) const;
    QCoro::Task<void> setPrinterBeeps(QString printerKey, bool beeps);

    // Currency (in memory only; read from the preferences at start).
    const std::optional<QString> &currencySymbol() const { return m_currencySymbol; }
    void setCurrencySymbol(std::optional<QString> symbol) { m_currencySymbol = std::move(symbol); }
    const std::optional<QString> &currencyCode() const { return m_currencyCode; }
    void setCurrencyCode(std::optional<QString> code) { m_currencyCode = std::move(code); }

    // Brands.
    const std::optional<QString> &selectedVirtualBrandId() const
    {
        return m_selectedVirtualBrandId;
    }
    QCoro::Task<void> setSelectedVirtualBrand(QString brandId);
    const std::optional<QList<VirtualBrand>> &virtualBrands() const { return m_virtualBrands; }
    void setVirtualBrands(QList<VirtualBrand> brands) { m_virtualBrands = std::move(brands); }
    std::optional<VirtualBrand> selectedVirtualBrand() const;
    bool hasMultipleBrands() const;

    // Customer display and branding.
    const QStringList &idleImageUrls() const { return m_idleImageUrls; }
    void setIdleImageUrls(QStringList urls) { m_idleImageUrls = std::move(urls); }
    int idleIntervalSeconds() const { return m_idleIntervalSeconds; }
    void setIdleIntervalSeconds(int seconds) { m_idleIntervalSeconds = seconds; }
    const std::optional<QString> &storeName() const { return m_storeName; }
    void setStoreName(std::optional<QString> name) { m_storeName = std::move(name); }
    const QList<DiscountTemplate> &discountTemplates() const { return m_discountTemplates; }
    void setDiscountTemplates(QList<DiscountTemplate> t) { m_discountTemplates = std::move(t); }
    // The company's brand colour (ARGB); none until the company is read, so that nothing is
    // painted in a transparent colour before.
    std::optional<quint32> primaryColorValue() const { return m_primaryColorValue; }
    void setPrimaryColorValue(quint32 argb) { m_primaryColorValue = argb; }
    bool companyWhiteLabel() const { return m_companyWhiteLabel; }
    bool companyHasLogo() const { return m_companyHasLogo; }
    QCoro::Task<void> setCompanyBranding(bool hasLogo, bool whiteLabel);

    // Card payments.
    const std::optional<CardReaderSelection> &cardReaderSelection() const
    {
        return m_cardReaderSelection;
    }
    QCoro::Task<void> setCardReaderSelection(CardReaderSelection selection);

    // Warnings of the load: one sentence per dropped preference, naming its key.
    const QStringList &loadWarnings() const { return m_loadWarnings; }

signals:
    // The registered terminal was stored (paired, or its record applied) or forgotten.
    void registeredTerminalChanged();

private:
    explicit AppConfig(AppConfigSources sources);
    class Loader;
    friend class Loader;

    void writeOrThrow(const QString &key, const QVariant &value);
    // Removes every "api_key" attribute (the terminal's and any included resource's); true when
    // there was one.
    static bool stripApiKeys(Json &document);
    // The stored form rebuilt from a record: its resource form, then its kitchen and label
    // printers.
    QByteArray buildTerminalDocument(const TerminalDetails &record) const;

    AppConfigSources m_sources;
    TerminalSettingsSafety *m_settingsSafety;

    QString m_apiUrl;
    bool m_useWebSockets = false;
    QString m_webSocketUrl;

    std::shared_ptr<TerminalDetails> m_terminalDetails;
    std::optional<QByteArray> m_terminalDocument;

    std::shared_ptr<const User> m_user;
    int m_lastStatusCode = 0;
    std::optional<QString> m_lastStatusMessage;
    std::optional<PackageInfo> m_packageInfo;

    PrinterAddressMap m_kitchenPrinterIps;
    PrinterAddressMap m_labelPrinterIpById;
    std::optional<QString> m_dispatchPrinterIp;
    std::optional<QString> m_customerPrinterIp;
    std::optional<QString> m_labelPrinterIp;
    QSet<QString> m_silentPrinters;

    std::optional<QString> m_currencySymbol;
    std::optional<QString> m_currencyCode;
    std::optional<QString> m_selectedVirtualBrandId;
    std::optional<QList<VirtualBrand>> m_virtualBrands;

    QStringList m_idleImageUrls;
    int m_idleIntervalSeconds = 5;
    std::optional<QString> m_storeName;
    QList<DiscountTemplate> m_discountTemplates;
    std::optional<quint32> m_primaryColorValue;
    bool m_companyWhiteLabel = false;
    bool m_companyHasLogo = false;
    std::optional<CardReaderSelection> m_cardReaderSelection;

    QStringList m_loadWarnings;
};

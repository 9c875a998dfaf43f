#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "server/dto/terminal_details.h"

#include "platform/credential_store.h"

#include "await.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace testing_support {

// Writes the configuration asset `json` to `path`; throws when it cannot.
inline void writeConfigAsset(const QString &path, const QByteArray &json)
{
    QFile asset(path);
    if (!asset.open(QIODevice::WriteOnly) || asset.write(json) != json.size()) {
        throw std::runtime_error("cannot write the configuration asset " + path.toStdString());
    }
}

// Writes the configuration asset `json` to `path` and reads the configuration from it as the
// terminal does at start, over the given stores (fresh in-memory ones where none is given).
inline std::shared_ptr<AppConfig> configFromAsset(const QString &path, const QByteArray &json,
    std::shared_ptr<PreferencesStore> prefs = nullptr,
    std::shared_ptr<platform::CredentialStore> credentials = nullptr)
{
    writeConfigAsset(path, json);
    if (!prefs) {
        prefs = std::make_shared<MemoryPreferencesStore>();
    }
    if (!credentials) {
        credentials = std::make_shared<platform::InMemoryCredentialStore>();
    }
    return awaitTask(AppConfig::forEnvironment(
        AppConfigSources { path, std::move(prefs), std::move(credentials), {} }));
}

// Registers terminal 31 (API key "key") with the settings the caller sets on it.
inline void registerTestTerminal(
    AppConfig &config, const std::function<void(TerminalDetails &)> &settings = {})
{
    auto terminal = std::make_shared<TerminalDetails>();
    terminal->id = QStringLiteral("31");
    terminal->apiKey = QStringLiteral("key");
    if (settings) {
        settings(*terminal);
    }
    awaitTask(config.registerTerminal(terminal));
}

} // namespace testing_support

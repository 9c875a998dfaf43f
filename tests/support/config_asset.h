#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"

#include "platform/credential_store.h"

#include "await.h"

#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace testing_support

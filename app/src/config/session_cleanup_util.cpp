/*
 * Clears the stored sign-in values key by key, then the signed-in user held in the configuration.
 * The overload without a store opens the default preferences file for the length of the call and
 * passes it to the other one, which does the work.
 */
#include "config/session_cleanup_util.h"

#include "config/app_config.h"
#include "config/config_errors.h"
#include "config/preferences_store.h"

#include <optional>

const QStringList SessionCleanupUtil::kAuthenticationKeys {
    QStringLiteral("userToken"),
    QStringLiteral("authToken"),
    QStringLiteral("sessionToken"),
    QStringLiteral("cachedUser"),
    QStringLiteral("lastLoginTime"),
    QStringLiteral("currentShift"),
};

QCoro::Task<void> SessionCleanupUtil::clearAuthenticationData(std::shared_ptr<AppConfig> config)
{
    SettingsPreferencesStore store(SettingsPreferencesStore::defaultFilePath());
    clearAuthenticationData(store, config.get());
    co_return;
}

void SessionCleanupUtil::clearAuthenticationData(PreferencesStore &store, AppConfig *config)
{
    std::optional<QString> refused;
    for (const QString &key : kAuthenticationKeys) {
        // A refusal does not end the loop; the first refused key is kept for the exception thrown
        // at the end.
        if (store.contains(key) && !store.remove(key) && !refused) {
            refused = key;
        }
    }
    if (config) {
        config->setUser(nullptr);
    }
    if (refused) {
        throw PreferenceWriteError(*refused);
    }
}

#include "services/diagnostics/prefs_diag_store.h"

#include "config/config_errors.h"
#include "config/preferences_store.h"

const QString PrefsDiagStore::kSessionOpenKey = QStringLiteral("diag.sessionOpen");

PrefsDiagStore::PrefsDiagStore(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{ }

QCoro::Task<void> PrefsDiagStore::markCleanShutdown()
{
    // Held for the write: the store may be let go of by its owner meanwhile.
    const std::shared_ptr<PreferencesStore> preferences = m_preferences;
    if (preferences && !preferences->setFlag(kSessionOpenKey, false)) {
        throw PreferenceWriteError(kSessionOpenKey);
    }
    co_return;
}

#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

class PreferencesStore;

// The diagnostic records kept in the preferences store. So far only the session marker: it is
// set while the program runs and cleared when staff close it on purpose, so that the next start
// can tell a clean exit from one that was not.
class PrefsDiagStore
{
public:
    static const QString kSessionOpenKey; // "diag.sessionOpen"

    // Without a preferences store nothing is kept and every mark completes at once.
    PrefsDiagStore() = default;
    explicit PrefsDiagStore(std::shared_ptr<PreferencesStore> preferences);

    // Clears the session marker. Throws PreferenceWriteError when the store refuses the write.
    QCoro::Task<void> markCleanShutdown();

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

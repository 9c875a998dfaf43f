#pragma once

#include <QCoroTask>
#include <QStringList>

#include <memory>

class AppConfig;
class PreferencesStore;

// Forgets who was signed in, after a Z read has ended the shift.
class SessionCleanupUtil
{
public:
    // The sign-in leftovers removed from the preferences, in this order.
    static const QStringList kAuthenticationKeys;

    // Opens the terminal's preferences store and clears it as below.
    static QCoro::Task<void> clearAuthenticationData(std::shared_ptr<AppConfig> config = {});

    // Removes each key the store holds, then clears the signed-in user when a configuration is
    // given. A removal the store refuses throws PreferenceWriteError naming the first such key,
    // after the other keys and the user were cleared.
    static void clearAuthenticationData(PreferencesStore &store, AppConfig *config);
};

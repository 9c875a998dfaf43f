#pragma once

#include <QString>

#include <memory>

class PreferencesStore;

// The mark left while a Viva sale or refund is in the hands of the Viva app: the preference
// "viva_app_pending_sale" holds terminal id + "|" + session id. Writing never fails the caller.
class VivaPendingAppSale
{
public:
    static inline const QString kKey = QStringLiteral("viva_app_pending_sale");

    explicit VivaPendingAppSale(std::shared_ptr<PreferencesStore> preferences)
        : m_preferences(std::move(preferences))
    { }

    // A failed write is logged ("[Viva] could not save the sale in progress: ...") and ignored.
    void save(const QString &terminalId, const QString &sessionId);
    // Removes the mark; every failure is ignored.
    void clear();

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

/*
 * Writes and removes a single preference that marks a sale or refund as being with the Viva app; a
 * second save() replaces the first.
 */
#include "services/viva_pending_app_sale.h"

#include "config/preferences_store.h"
#include "utils/log_categories.h"

void VivaPendingAppSale::save(const QString &terminalId, const QString &sessionId)
{
    // Holds the reason for failures that come without an exception, so both share the log line
    // after the try block.
    const char *failure = nullptr;
    try {
        if (!m_preferences) {
            failure = "no preferences";
        } else if (!m_preferences->setText(kKey, terminalId + QLatin1Char('|') + sessionId)) {
            failure = "the preference was not written";
        }
    } catch (const std::exception &e) {
        qCWarning(lcCardReader) << "[Viva] could not save the sale in progress:" << e.what();
        return;
    }
    if (failure) {
        qCWarning(lcCardReader) << "[Viva] could not save the sale in progress:" << failure;
    }
}

void VivaPendingAppSale::clear()
{
    try {
        if (m_preferences) {
            m_preferences->remove(kKey);
        }
    } catch (...) {
        // Nothing reads the mark; a stale one does no harm.
    }
}

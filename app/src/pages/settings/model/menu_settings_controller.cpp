/*
 * Rebuilds the offline menu cache on request and keeps the outcome for the view. refresh emits
 * changed once when it starts and once when its result is stored, then raises a notice.
 */
#include "pages/settings/model/menu_settings_controller.h"

#include "cache/cached_menu_service.h"
#include "cache/menu_sync_service.h"
#include "pages/settings/model/settings_ui_port.h"
#include "server/error_texts.h"

#include <QPointer>

MenuSettingsController::MenuSettingsController(Services services, SettingsUi &ui, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_ui(ui)
{ }

QCoro::Task<void> MenuSettingsController::refresh()
{
    if (m_refreshing) {
        co_return;
    }
    m_refreshing = true;
    m_message.reset();
    m_failed = false;
    emit changed();
    const QPointer<MenuSettingsController> self(this);
    // The services and the outcome live in locals during the wait, so the rebuild can finish
    // without the controller; members are written only after the self test.
    const Services services = m_services;
    std::optional<QString> message;
    bool failed = false;
    try {
        // A menu service of another type, or none, gives a null cast and the "not enabled"
        // message, which counts as no failure and raises no toast.
        const auto cached = std::dynamic_pointer_cast<CachedMenuService>(services.menu());
        if (cached) {
            const std::shared_ptr<MenuSyncService> sync
                = services.menuSync ? services.menuSync() : nullptr;
            if (sync) {
                co_await sync->refreshAll();
            } else {
                co_await cached->reloadCache();
            }
            message = kRefreshed;
        } else {
            message = kNotCaching;
        }
    } catch (...) {
        message = kFailed + humanizeError(std::current_exception());
        failed = true;
    }
    if (!self) {
        co_return;
    }
    m_message = message;
    m_failed = failed;
    // Cleared before the signal, so listeners already see the rebuild as over.
    m_refreshing = false;
    emit changed();
    if (failed) {
        m_ui.toast({ ScreenNotice::Tone::error, *message, kFailureShownFor });
    } else if (message == kRefreshed) {
        m_ui.toast({ ScreenNotice::Tone::success, kCacheRefreshed, kRefreshedShownFor });
    }
}

/*
 * Ties the snooze flows to a real screen. hostFor wraps a widget in callbacks that show sheets and
 * toasts and start tasks; sheetsFor then binds that host and the service into the callbacks the
 * menu panel calls. The screen is held only through a guarded pointer, so these callbacks may
 * outlive it.
 */
#include "shared/components/menu/pos_snooze_sheets.h"
#include "shared/components/design/pos_action_sheet.h"
#include "shared/components/design/pos_toast.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace PosSnoozeSheets {

namespace {

// Tasks run to their end whatever happens to the screen; what they show is checked on the way.
void runDetached(QCoro::Task<void> task)
{
    // The application object is the context because a screen may be gone before the task ends; the
    // empty callback means nobody waits for the finish.
    QCoro::connect(std::move(task), QCoreApplication::instance(), [] {});
}

} // namespace

SnoozeSheetHost hostFor(QWidget *context, UserId userId)
{
    const QPointer<QWidget> screen(context);
    SnoozeSheetHost host;
    host.isShown = [screen] { return screen && screen->isVisible(); };
    host.showSheet = [screen](QString title, QString subtitle, QList<PosActionSheetItem> rows) {
        // This stops only for a destroyed screen. A hidden one still passes, so a flow learns
        // about that from isShown.
        if (!screen) {
            return;
        }
        PosActionSheetOptions options;
        options.subtitle = std::move(subtitle);
        runDetached(PosActionSheet::show(screen, std::move(rows), std::move(title), options));
    };
    host.toast = [screen](SnoozeSheetHost::Toast kind, QString text) {
        if (!screen) {
            return;
        }
        switch (kind) {
        case SnoozeSheetHost::Toast::success:
            PosToast::success(screen, text);
            break;
        case SnoozeSheetHost::Toast::error:
            PosToast::error(screen, text);
            break;
        case SnoozeSheetHost::Toast::information:
            PosToast::show(screen, text, PosToastKind::info);
            break;
        }
    };
    host.run = [](QCoro::Task<void> task) { runDetached(std::move(task)); };
    host.userId = std::move(userId);
    return host;
}

MenuSnoozeSheets sheetsFor(
    QWidget *context, std::shared_ptr<MenuSnoozeService> service, UserId userId)
{
    MenuSnoozeSheets sheets;
    if (!service) {
        return sheets;
    }
    const SnoozeSheetHost host = hostFor(context, std::move(userId));
    // The captured shared pointer keeps the service alive for as long as the panel holds the
    // callback.
    sheets.showSnoozeSheet = [host, service](const MenuItem &item) {
        runDetached(snooze_sheets::showSnoozeSheet(host, service, item));
    };
    sheets.showBringBackSheet = [host, service](const MenuItem &item) {
        // Called directly, unlike its two neighbours, whose tasks have to be handed to
        // runDetached.
        snooze_sheets::showBringBackSheet(host, service, item);
    };
    sheets.showSnoozedListSheet
        = [host, service] { runDetached(snooze_sheets::showSnoozedListSheet(host, service)); };
    return sheets;
}

} // namespace PosSnoozeSheets

#pragma once

#include "services/menu_snooze_service.h"
#include "shared/components/menu/models/menu_item.h"
#include "shared/pos_action_sheet_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where the snooze sheets show: the widget side fills it (PosSnoozeSheets), tests fill it with
// recorders. Every member may be none.
struct SnoozeSheetHost
{
    enum class Toast { information, success, error };

    // The screen is still on show: answers that arrive later show nothing.
    std::function<bool()> isShown;
    std::function<void(QString title, QString subtitle, QList<PosActionSheetItem> rows)> showSheet;
    std::function<void(Toast kind, QString text)> toast;
    // Runs a task the sheet started (an action chosen on a sheet).
    std::function<void(QCoro::Task<void> task)> run;
    // The signed-in user's id; none when nobody is signed in.
    std::function<std::optional<QString>()> userId;

    bool shown() const { return !isShown || isShown(); }
};

// The operator's side of snoozing: switching a product, a size or an option value off for a
// while (and back on) from the till. The snooze state, its server calls and its labels are the
// snooze service's; these sheets ask what to do and say how it went. With no service every sheet
// is silently skipped.
namespace snooze_sheets {

inline const QString kCannotSnooze
    = QStringLiteral("This store can't snooze from the till. Switch items off in Back Office, Menu "
                     "> Quick Changes.");
inline const QString kUnreachable
    = QStringLiteral("Can't reach the back office. Check the connection and try again.");
inline const QString kSnoozeSubtitle
    = QStringLiteral("Stops it selling on the till, website, apps, kiosks and Delivery Platforms. "
                     "The same item in meals is snoozed too.");
inline const QString kNothingSnoozed
    = QStringLiteral("Nothing is snoozed. Press and hold (or right-click) an item to snooze it.");
inline const QString kListSubtitle
    = QStringLiteral("Bringing one back brings back the same item in meals. To snooze another, "
                     "press and hold (or right-click) it on the menu.");
inline const QString kStaysOff = QStringLiteral("It stays off until someone brings it back.");

// The lengths offered, in order.
QList<SnoozeLength> lengths();
QString lengthLabel(SnoozeLength length);
// " (and 2 in meals)": the items the back office changed beyond those sent; "" when none.
QString extrasSuffix(int changed, int sent);
// "<name> snoozed…" / "<name> is back on…".
QString appliedText(const QString &name, bool available, int changed, int sent);

// Whether the store can snooze from the till; tells staff why not.
QCoro::Task<bool> supported(SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service);
// Sends the change and says how it went.
QCoro::Task<void> apply(SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service,
    QList<MenuItemRef> items, QString name, bool available,
    SnoozeLength length = SnoozeLength::untilBack);

// A hold on a tile: the lengths to snooze it for (the bring-back sheet when it is snoozed).
QCoro::Task<void> showSnoozeSheet(
    SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service, MenuItem item);
// A tap (or a hold) on a snoozed tile.
void showBringBackSheet(const SnoozeSheetHost &host,
    const std::shared_ptr<MenuSnoozeService> &service, const MenuItem &item);
// The menu's snoozed button: every snoozed item, read from the server each time.
QCoro::Task<void> showSnoozedListSheet(
    SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service);

} // namespace snooze_sheets

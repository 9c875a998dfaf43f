/*
 * Asks the operator how long to switch an item off, or whether to bring it back, and reports the
 * result. Each sheet is a list of rows whose onTap starts apply through the host's runner; apply
 * sends the change to the service and shows one toast. The coroutines take host and service by
 * value, since a caller's objects may be gone when an awaited answer arrives. After a wait,
 * nothing is shown unless the screen is still on show.
 */
#include "shared/components/menu/models/snooze_sheets.h"

#include "server/error_texts.h"

namespace snooze_sheets {

namespace {

void toast(const SnoozeSheetHost &host, SnoozeSheetHost::Toast kind, const QString &text)
{
    if (host.toast) {
        host.toast(kind, text);
    }
}

void run(const SnoozeSheetHost &host, QCoro::Task<void> task)
{
    if (host.run) {
        host.run(std::move(task));
    }
}

} // namespace

QList<SnoozeLength> lengths()
{
    return { SnoozeLength::thirtyMinutes, SnoozeLength::oneHour, SnoozeLength::restOfToday,
        SnoozeLength::untilBack };
}

QString lengthLabel(SnoozeLength length)
{
    switch (length) {
    case SnoozeLength::thirtyMinutes:
        return QStringLiteral("30 minutes");
    case SnoozeLength::oneHour:
        return QStringLiteral("1 hour");
    case SnoozeLength::restOfToday:
        return QStringLiteral("Rest of today");
    // Shares the final return, which also gives a label to a value outside the enum.
    case SnoozeLength::untilBack:
        break;
    }
    return QStringLiteral("Until I bring it back");
}

QString extrasSuffix(int changed, int sent)
{
    // The changed count includes the items sent, so only the excess is mentioned: 3 changed for 1
    // sent gives 2 and "meals", 2 for 1 gives 1 and "meal". A count at or below the number sent
    // gives no suffix.
    const int extra = changed - sent;
    if (extra < 1) {
        return {};
    }
    return QStringLiteral(" (and %1 in meal%2)")
        .arg(extra)
        .arg(extra > 1 ? QStringLiteral("s") : QString());
}

QString appliedText(const QString &name, bool available, int changed, int sent)
{
    return name + (available ? QStringLiteral(" is back on") : QStringLiteral(" snoozed"))
        + extrasSuffix(changed, sent);
}

QCoro::Task<bool> supported(SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service)
{
    // Needs a service that is not null; showSnoozeSheet checks that first. A state already loaded
    // is not fetched again, and one still not loaded after the refresh leads to the connection
    // text instead of the one about the store.
    if (!service->loaded()) {
        co_await service->refresh();
    }
    if (service->supported()) {
        co_return true;
    }
    if (host.shown()) {
        toast(host, SnoozeSheetHost::Toast::information,
            service->loaded() ? kCannotSnooze : kUnreachable);
    }
    co_return false;
}

QCoro::Task<void> apply(SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service,
    QList<MenuItemRef> items, QString name, bool available, SnoozeLength length)
{
    // Counted before the list is moved into the service call, as it cannot be relied on
    // afterwards.
    const int sent = int(items.size());
    const std::optional<QString> user = host.userId ? host.userId() : std::nullopt;
    std::exception_ptr failure;
    int changed = 0;
    try {
        changed = co_await service->setAvailability(std::move(items), available, length, user);
    } catch (...) {
        // Kept rather than reported here, so that the check for a closed screen below covers
        // failure and success alike. A closed screen only skips the toast; the change has been
        // sent by then.
        failure = std::current_exception();
    }
    if (!host.shown()) {
        co_return;
    }
    if (failure) {
        toast(host, SnoozeSheetHost::Toast::error, humanizeError(failure));
        co_return;
    }
    toast(host, SnoozeSheetHost::Toast::success, appliedText(name, available, changed, sent));
}

QCoro::Task<void> showSnoozeSheet(
    SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service, MenuItem item)
{
    const std::optional<MenuItemRef> ref = item.snoozeRef();
    if (!service || !ref) {
        co_return;
    }
    // Comes before the support check, so a snoozed item gets its bring-back sheet at once, with no
    // refresh to wait for.
    if (item.isSnoozed(service.get())) {
        showBringBackSheet(host, service, item);
        co_return;
    }
    const bool canSnooze = co_await supported(host, service);
    if (!canSnooze || !host.shown() || !host.showSheet) {
        co_return;
    }
    QList<PosActionSheetItem> rows;
    for (const SnoozeLength length : lengths()) {
        PosActionSheetItem row;
        row.label = lengthLabel(length);
        row.icon = length == SnoozeLength::untilBack ? PosIcon::power : PosIcon::schedule;
        const MenuItemRef target = *ref;
        const QString name = item.name;
        // The row can be tapped after this coroutine has ended, so it holds its own copies; the
        // shared pointer keeps the service alive until then.
        row.onTap = [host, service, target, name, length] {
            run(host, apply(host, service, { target }, name, false, length));
        };
        rows.append(std::move(row));
    }
    host.showSheet(QStringLiteral("Snooze ") + item.name, kSnoozeSubtitle, std::move(rows));
}

void showBringBackSheet(const SnoozeSheetHost &host,
    const std::shared_ptr<MenuSnoozeService> &service, const MenuItem &item)
{
    const std::optional<MenuItemRef> ref = item.snoozeRef();
    if (!service || !ref || !host.showSheet) {
        return;
    }
    const SnoozeState state = item.snoozeState(service.get());
    // A snooze without an end time has nothing to label, so it gets the fixed text.
    const QString subtitle
        = state.snoozedUntil ? service->label(state.snoozedUntil) + QLatin1Char('.') : kStaysOff;
    PosActionSheetItem row;
    row.label = QStringLiteral("Bring back now");
    row.icon = PosIcon::refresh;
    const MenuItemRef target = *ref;
    const QString name = item.name;
    row.onTap = [host, service, target, name] {
        run(host, apply(host, service, { target }, name, true));
    };
    host.showSheet(item.name + QStringLiteral(" is snoozed"), subtitle, { row });
}

QCoro::Task<void> showSnoozedListSheet(
    SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service)
{
    if (!service) {
        co_return;
    }
    co_await service->refresh();
    if (!host.shown()) {
        co_return;
    }
    const QList<SnoozedItem> snoozed = service->snoozedItems();
    // Answered with a toast before the sheet is considered, so this works even when the host has
    // no showSheet.
    if (snoozed.isEmpty()) {
        toast(host, SnoozeSheetHost::Toast::information, kNothingSnoozed);
        co_return;
    }
    if (!host.showSheet) {
        co_return;
    }
    QList<PosActionSheetItem> rows;
    for (const SnoozedItem &entry : snoozed) {
        PosActionSheetItem row;
        row.label = entry.name;
        row.subtitle = service->label(entry.snoozedUntil);
        row.detail = QStringLiteral("Bring back");
        const MenuItemRef target { entry.type, entry.id };
        const QString name = entry.name;
        row.onTap = [host, service, target, name] {
            run(host, apply(host, service, { target }, name, true));
        };
        rows.append(std::move(row));
    }
    host.showSheet(
        QStringLiteral("Snoozed (%1)").arg(snoozed.size()), kListSubtitle, std::move(rows));
}

} // namespace snooze_sheets

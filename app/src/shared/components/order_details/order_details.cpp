/*
 * Builds the model of the order panel from the order's data and the screen's environment. build
 * maps the order to lines, totals and pay state, overlays quantities still pending, and then hands
 * the model to the create-mode or the read-only part, which adds header, labels and callbacks. The
 * line key map ties it together: the mapper fills it and the line actions look cart items up in it
 * later. The callbacks can run long after build has returned, so they capture copies, and flows
 * that open a dialog hold the context widget through a QPointer and do nothing once it is gone.
 */
#include "shared/components/order_details/order_details.h"

#include "server/dto/store.h"
#include "shared/components/design/pos_action_sheet.h"
#include "shared/components/order_details/model/edit_order_flow.h"
#include "shared/components/order_details/model/order_details_texts.h"
#include "shared/components/order_details/model/table_choice.h"
#include "shared/components/order_details/order_details_flows.h"
#include "shared/components/order_panel/model/pos_order_mapper.h"

#include <QLocale>

namespace order_details {
namespace {

using namespace order_details_texts;

// A line action: the cart item behind the key, or nothing when the key is unknown.
PosOrderPanelModel::LineAction lineAction(
    std::shared_ptr<const PosLineKeyMap> keys, std::function<void(CartItem)> callback)
{
    if (!callback) {
        return {};
    }
    // The shared pointer keeps the map alive for as long as the panel holds the action; a key
    // missing from it is ignored.
    return [keys = std::move(keys), callback = std::move(callback)](const QString &key) {
        const auto found = keys->constFind(key);
        if (found != keys->constEnd()) {
            callback(*found);
        }
    };
}

// Runs a flow over the context, which must still be shown.
template<typename Flow> void runOver(const QPointer<QWidget> &context, Flow flow)
{
    // flow is called before this returns, so callers may pass lambdas that capture by reference.
    // The task it returns runs on, and its result is dropped.
    if (QWidget *widget = context.data()) {
        QCoro::connect(flow(widget), widget, [] {});
    }
}

// Blank parts are left out, so a lone last name gets no leading space; an empty result means there
// is no name to show.
QString customerName(const Customer *customer)
{
    if (!customer) {
        return {};
    }
    QStringList parts;
    for (const std::optional<QString> &part : { customer->firstName, customer->lastName }) {
        if (part && !part->isEmpty()) {
            parts << *part;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString timeLabel(const std::optional<QDateTime> &scheduled)
{
    // The C locale keeps the format the same whatever the system language.
    return scheduled
        ? QLocale::c().toString(scheduled->toLocalTime().time(), QStringLiteral("HH:mm"))
        : QStringLiteral("ASAP");
}

// The note dialog, then the callback with the saved text while the screen is still shown.
QCoro::Task<void> editNoteThen(QWidget *widget, QString title, std::optional<QString> note,
    std::function<void(QString)> onSaved)
{
    // The widget may be destroyed while the dialog is open, so it is checked again after the wait.
    const QPointer<QWidget> guard(widget);
    const std::optional<QString> saved
        = co_await order_details_flows::editNote(widget, std::move(title), std::move(note));
    // No value means nothing was saved; an empty text is a value and still reaches onSaved.
    if (saved && guard && onSaved) {
        onSaved(*saved);
    }
}

// The clear confirmation, then the callback when staff confirmed.
QCoro::Task<void> confirmClearThen(
    QWidget *widget, int count, QString name, std::function<void()> onClear)
{
    const QPointer<QWidget> guard(widget);
    const bool confirmed
        = co_await order_details_flows::confirmClear(widget, count, std::move(name));
    if (confirmed && guard && onClear) {
        onClear();
    }
}

std::function<void()> noteFlow(const QPointer<QWidget> &context, QString title,
    std::optional<QString> note, std::function<void(QString)> onSaved)
{
    // Nothing opens until the returned function is called; the dialog then starts from the note as
    // it was when the model was built.
    return [context, title, note, onSaved] {
        if (QWidget *widget = context.data()) {
            QCoro::connect(editNoteThen(widget, title, note, onSaved), widget, [] {});
        }
    };
}

bool anyLines(const QList<PosOrderGroup> &groups)
{
    return std::any_of(
        groups.cbegin(), groups.cend(), [](const PosOrderGroup &g) { return !g.lines.isEmpty(); });
}

// m.groups and keys must be filled before this runs: the send hint, the clear flow and the item
// count read them.
void addCreateModeParts(PosOrderPanelModel &m, const OrderDetails &d,
    const OrderDetailsEnvironment &env, const std::shared_ptr<const PosLineKeyMap> &keys)
{
    const Order *order = d.order ? &*d.order : nullptr;
    // The order's own customer wins over the one held beside it, which matters before the order
    // exists or has a customer.
    const Customer *customer = order && order->customer ? &*order->customer
        : d.customer                                    ? &*d.customer
                                                        : nullptr;
    const QString name = customerName(customer);
    const bool deliveryOrCollection
        = d.orderType == OrderType::delivery || d.orderType == OrderType::collection;
    const QString time = timeLabel(d.scheduledTime);
    const QString sourceLabel = orderSourceLabel(d.orderSourceName, d.orderSourceCode);

    m.header.title = PosOrderMapper::orderTypeLabel(d.orderType);
    if (!order) {
        m.header.subtitle = QStringLiteral("New order · ") + time;
    } else {
        // Order 42 reads "#42 · Web" for delivery or collection with a source named Web, and "#42
        // · ASAP" for another type without a time.
        m.header.subtitle = QStringLiteral("#") + QString::number(order->orderId)
            + QStringLiteral(" · ") + (deliveryOrCollection ? sourceLabel : time);
    }
    m.header.statusTone = PosStatusTone::attention;

    if (d.orderType == OrderType::tableOrder) {
        const TableContext table(env.tableAreas, d.tableAreaId, d.tableId);
        const order_details_flows::TableCallbacks callbacks { d.onAreaChanged, d.onTableChanged };
        const QSet<QString> open = env.openTables;
        const QPointer<QWidget> context = env.context;
        // The tap works on copies of the table context and the taken tables, so the picker shows
        // the state of this build.
        m.contextChips = table.chips([context, table, open, callbacks] {
            runOver(context, [&](QWidget *widget) {
                return order_details_flows::pickTable(widget, table, open, callbacks);
            });
        });
    } else if (deliveryOrCollection) {
        const DeliveryAvailability delivery = deliveryAvailability(env.store);
        OrderSourceDialogInputs inputs;
        inputs.order.orderDate = d.scheduledTime;
        inputs.order.isCollection = d.orderType == OrderType::collection;
        inputs.order.orderSourceCode = d.orderSourceCode;
        inputs.order.deliveryAvailable = delivery.available;
        inputs.order.deliveryUnavailableReason = delivery.reason;
        if (env.store) {
            if (env.store->collectionTimeEta) {
                inputs.collectionEtaMinutes = static_cast<int>(*env.store->collectionTimeEta);
            }
            if (env.store->deliveryTimeEta) {
                inputs.deliveryEtaMinutes = static_cast<int>(*env.store->deliveryTimeEta);
            }
        }
        inputs.onSubmit = d.onOrderSourceChanged;
        // Both chips open the same dialog, since it covers the order type, the time and the
        // source.
        const auto open
            = [context = env.context, inputs, customers = env.customers, picker = env.picker] {
                  runOver(context, [&](QWidget *widget) {
                      return order_details_flows::chooseTiming(widget, inputs, customers, picker);
                  });
              };
        PosContextChip when;
        when.label = (d.orderType == OrderType::collection ? QStringLiteral("Collection")
                                                           : QStringLiteral("Delivery"))
            + QStringLiteral(" · ") + time;
        when.icon = PosIcon::schedule;
        when.chevron = true;
        when.onTap = open;
        PosContextChip source;
        source.label = sourceLabel;
        source.icon = PosIcon::phone;
        source.chevron = true;
        source.onTap = open;
        m.contextChips = { when, source };

        PosContextChip person;
        // A customer with neither first nor last name also counts as missing here.
        if (name.isEmpty()) {
            person.label = QStringLiteral("Add customer");
            person.empty = true;
        } else {
            std::optional<QString> postcode;
            // Only a delivery passes a postcode on: the order's address comes first, then the
            // customer's first saved address.
            if (d.orderType == OrderType::delivery) {
                if (order && order->address && order->address->postCode) {
                    postcode = order->address->postCode;
                } else if (customer && customer->addresses && !customer->addresses->isEmpty()) {
                    postcode = customer->addresses->first().postCode;
                }
            }
            person.label = PosOrderMapper::customerChipLabel(name, postcode);
        }
        person.icon = PosIcon::person;
        person.onTap = d.onCustomerTap;
        m.customerChip = person;
    }

    m.primaryLabel = QStringLiteral("Send");
    m.sendDisabledHint = PosOrderMapper::sendDisabledHint(order, anyLines(m.groups), customer);
    m.hintAlert = true;
    if (d.onOrderNoteChanged) {
        m.onNote = noteFlow(env.context, kOrderNoteTitle, order ? order->notes : std::nullopt,
            d.onOrderNoteChanged);
    }
    m.onDiscount = d.onDiscount;
    if (order && d.onClear) {
        const int count = static_cast<int>(PosOrderMapper::itemCount(*keys));
        const std::function<void()> onClear = d.onClear;
        const bool hasLines = anyLines(m.groups);
        m.onClear = [context = env.context, count, name, onClear, hasLines] {
            // With no lines there is nothing to confirm, so the callback runs at once, for example
            // when the cart holds only a customer.
            if (!hasLines) {
                onClear();
                return;
            }
            if (QWidget *widget = context.data()) {
                QCoro::connect(confirmClearThen(widget, count, name, onClear), widget, [] {});
            }
        };
    }
    m.onIncrement = lineAction(keys, d.onIncrement);
    m.onDecrement = lineAction(keys, d.onDecrement);
    m.onRemove = lineAction(keys, d.onDelete);
    m.onEditOptions = lineAction(keys, d.onEditCartItem);
    if (d.onItemNoteChanged) {
        const auto onItemNote = d.onItemNoteChanged;
        // lineAction hands over a copy of the cart item, so the callback can pass it back with the
        // text once the dialog closes.
        m.onItemNote = lineAction(keys, [context = env.context, onItemNote](CartItem item) {
            // The note shown is that of the first order product; an item without products starts
            // with none.
            const std::optional<QString> note
                = item.orderProducts.isEmpty() ? std::nullopt : item.orderProducts.first().note;
            // noteFlow only returns a function; the call at the end opens the dialog at once.
            noteFlow(context, lineNoteTitle(item.name), note,
                [item, onItemNote](QString text) { onItemNote(item, text); })();
        });
    }
    m.prioritiseLabel = QStringLiteral("Prioritise");
    m.emptyTitle = QStringLiteral("Your cart is empty");
    m.emptySubtitle = QStringLiteral("Start by selecting items from the menu");
}

bool prioritisable(std::optional<OrderStatus> status)
{
    return status == OrderStatus::toPrepare || status == OrderStatus::inKitchen;
}

void addReadOnlyParts(
    PosOrderPanelModel &m, const OrderDetails &d, const OrderDetailsEnvironment &env)
{
    const Order *order = d.order ? &*d.order : nullptr;
    m.header = PosOrderMapper::readOnlyHeader(order);
    m.primaryLabel = readOnlyPrimaryLabel(order);
    m.hintAlert = false;
    m.emptyTitle = QStringLiteral("Select an order to show details");
    m.prioritiseLabel = order && order->boostedAt ? QStringLiteral("Remove priority")
                                                  : QStringLiteral("Prioritise");
    // Without an order the panel keeps the header, the labels and the empty text set above; the
    // actions below all read the order.
    if (!order) {
        return;
    }
    const std::optional<OrderStatus> status = shownStatus(order);
    const std::optional<PaymentStatus> payment = knownValue(order->paymentStatus);
    const QString orderNumber = QString::number(order->orderId);

    std::function<void()> edit;
    // Without an order service edit stays empty, and that empty function is what the edit button
    // and the menu receive.
    if (env.orders) {
        edit_order_flow::Services services { env.orders, env.bus, env.loggingEnabled };
        // Only the id is copied: order points into d, which may be gone when staff tap.
        const QString id = order->id;
        edit = [context = env.context, services, id] {
            runOver(context, [&](QWidget *) { return edit_order_flow::editOrder(services, id); });
        };
    }
    const std::function<void()> prioritise
        = prioritisable(status) ? d.onPrioritise : std::function<void()>();

    // The list is fixed at build time; the tap is set even when it is empty and then does nothing.
    const QList<PosActionSheetItem> prints
        = order_details_footer::printActionItems(env.actions, d.onPrint, order->id);
    m.onPrint = [context = env.context, prints, orderNumber] {
        if (prints.isEmpty()) {
            return;
        }
        runOver(context, [&](QWidget *widget) {
            PosActionSheetOptions options;
            options.subtitle = QStringLiteral("printers come from Back Office › Terminal");
            return PosActionSheet::show(
                widget, prints, QStringLiteral("Print order #") + orderNumber, options);
        });
    };
    // The button follows the status and payment here, while moreActionItems gets edit ungated
    // along with both values.
    if (order_details_footer::canEditOrderStatus(status, payment)) {
        m.onEditOrder = edit;
    }
    m.onPrioritise = prioritise;
    if (order_details_footer::canFailStatus(status)) {
        m.onFail = d.onFail;
    }
    const QList<PosActionSheetItem> more = order_details_footer::moreActionItems(env.actions, edit,
        order->boostedAt.has_value(), payment, d.onPrint, prioritise, d.onRefund, status);
    m.onMoreActions = [context = env.context, more, orderNumber] {
        if (more.isEmpty()) {
            return;
        }
        runOver(context, [&](QWidget *widget) {
            PosActionSheetOptions options;
            options.grid = true;
            return PosActionSheet::show(
                widget, more, QStringLiteral("Order #") + orderNumber, options);
        });
    };
}

} // namespace

std::optional<OrderStatus> shownStatus(const Order *order)
{
    if (!order || !order->currentStatus) {
        return std::nullopt;
    }
    return order->currentStatus->status;
}

bool isCart(const Order *order)
{
    // No order and an order without a status both count as a cart, which is why canAdvance accepts
    // them without a next status.
    return !order || !order->currentStatus || order->currentStatus->status == OrderStatus::cart;
}

bool canAdvance(const Order *order)
{
    return (order && order->nextStatus) || isCart(order);
}

QString readOnlyPrimaryLabel(const Order *order)
{
    if (isCart(order)) {
        return QStringLiteral("Send");
    }
    // Past the isCart check both order and currentStatus are set, so the dereferences below hold.
    // The first non-empty text wins: button name, next status name, current status name.
    const auto nonEmpty
        = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    if (nonEmpty(order->currentStatus->buttonName)) {
        return *order->currentStatus->buttonName;
    }
    if (order->nextStatus && nonEmpty(order->nextStatus->statusName)) {
        return *order->nextStatus->statusName;
    }
    if (nonEmpty(order->currentStatus->statusName)) {
        return *order->currentStatus->statusName;
    }
    return QStringLiteral("N/A");
}

PosOrderPanelModel build(const OrderDetails &d, const OrderDetailsEnvironment &env)
{
    const Order *order = d.order ? &*d.order : nullptr;
    auto keys = std::make_shared<PosLineKeyMap>();
    PosOrderPanelModel m;
    m.layout = env.layout;
    m.mode = d.readOnly ? PosOrderPanelMode::readOnly : PosOrderPanelMode::create;
    // groups also fills keys, so it has to come before the pending loop and the line actions.
    m.groups = PosOrderMapper::groups(order, env.currencySymbol, !d.readOnly, *keys);
    // A quantity tapped shows at once, marked as pending, so nobody taps again and overshoots.
    for (PosOrderGroup &group : m.groups) {
        for (PosOrderLine &line : group.lines) {
            // The lookup goes from line key to cart item to item id: a line of 2 with 4 pending
            // shows 4 and is marked.
            const auto item = keys->constFind(line.key);
            if (item == keys->constEnd()) {
                continue;
            }
            const auto pending = d.pendingQuantities.constFind(item->id);
            if (pending != d.pendingQuantities.constEnd()) {
                line.quantity = *pending;
                line.quantityPending = true;
            }
        }
    }
    // Totals come from the order alone, so they do not follow a pending quantity until the order
    // itself changes.
    m.totals = PosOrderMapper::totals(order, env.currencySymbol);
    const bool hasLines = anyLines(m.groups);
    std::tie(m.payLabel, m.payState) = PosOrderMapper::pay(order, env.currencySymbol, hasLines);
    m.orderNote = order ? order->notes : std::nullopt;
    // Sending needs a line, a status to move to or a cart, and no send already running.
    m.primaryEnabled = hasLines && canAdvance(order) && !d.primaryBusy;
    m.primaryBusy = d.primaryBusy;
    m.onPrimary = d.onPrimary;
    m.onPay = d.onPay;
    if (d.readOnly) {
        addReadOnlyParts(m, d, env);
    } else {
        addCreateModeParts(m, d, env, keys);
    }
    return m;
}

} // namespace order_details

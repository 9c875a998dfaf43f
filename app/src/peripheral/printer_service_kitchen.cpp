// The printer service's back-of-shop documents: kitchen tickets for every routed station and the
// dispatch slip.
#include "peripheral/printer_service.h"

#include "config/app_config.h"
#include "peripheral/escpos/customer_receipt.h"
#include "peripheral/escpos/kitchen_ticket.h"
#include "peripheral/printing/print_delivery_store.h"
#include "server/dto/order.h"
#include "server/dto/terminal_details.h"
#include "utils/logging.h"

namespace {

// Every station named on any product, once, in the order first named; a later mention of a
// station replaces its record in that place.
QList<KitchenPrinter> routedStations(const Order &order)
{
    QList<KitchenPrinter> stations;
    for (const CartItem &line : order.cartItems.value_or(QList<CartItem>())) {
        for (const OrderProduct &product : line.orderProducts) {
            for (const KitchenPrinter &printer :
                product.kitchenPrinters.value_or(QList<KitchenPrinter>())) {
                const auto same = std::find_if(stations.begin(), stations.end(),
                    [&printer](const KitchenPrinter &p) { return p.id == printer.id; });
                if (same == stations.end()) {
                    stations.append(printer);
                } else {
                    *same = printer;
                }
            }
        }
    }
    return stations;
}

} // namespace

QCoro::Task<KitchenPrintResult> PrinterService::printKitchenWithResult(
    Order order, PrintContext context)
{
    const auto &terminal = m_config->terminalDetails();
    if (!terminal || !terminal->kitchen.value_or(false)) {
        co_return KitchenPrintResult();
    }
    const QList<KitchenPrinter> stations = routedStations(order);
    const QString job = jobFor(context);
    const QString scope = scopeFor(context);
    const auto addresses = m_config->kitchenPrinterIps();

    // A station without a printer on this terminal is another terminal's to print: it leaves no
    // record here (one would stay open for good), and the log names it.
    QList<KitchenPrinter> addressed;
    QStringList unaddressedNames;
    QStringList unaddressedIds;
    for (const KitchenPrinter &station : stations) {
        if (!addresses.value(station.id).value_or(QString()).isEmpty()) {
            addressed.append(station);
        } else {
            unaddressedNames.append(QLatin1Char('"') + station.name + QLatin1Char('"'));
            unaddressedIds.append(station.id);
        }
    }
    if (!unaddressedIds.isEmpty()) {
        utils::logWarning(QStringLiteral("Kitchen ticket skipped: no device printer selected for ")
                + unaddressedNames.join(QStringLiteral(", ")),
            { { QStringLiteral("order_id"), QString::number(order.orderId) },
                { QStringLiteral("receipt_type"), QStringLiteral("kitchen") },
                { QStringLiteral("kitchen_printer_ids"), unaddressedIds.join(QLatin1Char(',')) },
                { QStringLiteral("terminal_id"), terminal->id.value_or(QStringLiteral("unknown")) },
                { QStringLiteral("reason"), QStringLiteral("no_printer_configured") } });
    }

    // Printed again by staff (no job given) after the ledger let copies of this ticket go to make
    // room before they printed, and told staff so: only those copies go again, so that a station
    // that printed the ticket does not get it twice.
    const QString orderLabel = QString::number(order.orderId);
    const QSet<QString> lost = context.job
        ? QSet<QString>()
        : m_ledger->lostForRoom(scope, orderLabel, QStringLiteral("Kitchen"));
    QList<QList<PrintCopyBytes>> made;
    bool onlyLost = false;
    for (const KitchenPrinter &station : addressed) {
        auto make = kitchenCopies(
            order, station, job, scope, addresses.value(station.id).value_or(QString()));
        made.append(co_await std::move(make));
        for (const PrintCopyBytes &copy : std::as_const(made.last())) {
            onlyLost = onlyLost || lost.contains(copy.request.destination);
        }
    }

    // Every station is recorded before any is sent, in one run: when the order comes round
    // again, a copy the ledger let go once its station printed is not made anew.
    QList<PrintCopyBytes> copies;
    QList<qsizetype> stationStarts;
    QList<KitchenPrinter> printing;
    for (qsizetype i = 0; i < addressed.size(); ++i) {
        QList<PrintCopyBytes> &station = made[i];
        if (onlyLost) {
            station.removeIf([&lost](const PrintCopyBytes &copy) {
                return !lost.contains(copy.request.destination);
            });
        }
        if (station.isEmpty()) {
            continue;
        }
        printing.append(addressed.at(i));
        stationStarts.append(copies.size());
        copies.append(std::move(station));
    }
    stationStarts.append(copies.size());
    auto prepare = prepareDeliveries(std::move(copies));
    const QList<PrintDeliveryRecord> prepared = co_await std::move(prepare);
    if (!lost.isEmpty()) {
        // Recorded again: whatever becomes of them now shows in Print history.
        m_ledger->forgetLostForRoom(scope, orderLabel, QStringLiteral("Kitchen"));
    }
    int dispatched = 0;
    QList<KitchenPrinter> unconfirmed;
    for (qsizetype i = 0; i < printing.size(); ++i) {
        auto batch = dispatchBatch(
            prepared.mid(stationStarts.at(i), stationStarts.at(i + 1) - stationStarts.at(i)));
        const bool sent = co_await std::move(batch);
        if (sent) {
            ++dispatched;
        } else {
            unconfirmed.append(printing.at(i));
        }
    }
    co_return KitchenPrintResult(dispatched, unconfirmed);
}

QCoro::Task<bool> PrinterService::printKitchen(Order order, PrintContext context)
{
    auto run = printKitchenWithResult(std::move(order), std::move(context));
    const KitchenPrintResult result = co_await std::move(run);
    co_return result.allDispatched();
}

QCoro::Task<QList<PrintCopyBytes>> PrinterService::kitchenCopies(
    Order order, KitchenPrinter printer, QString jobId, QString scope, QString address)
{
    const int columns = co_await columnsFor(address);
    const QByteArray bytes = co_await generateKitchenReceiptBytes(order, printer, columns);
    QList<PrintCopyBytes> copies;
    for (int i = 0; i < (printer.duplicate ? 2 : 1); ++i) {
        PrintDeliveryRequest request;
        request.destination = QStringLiteral("kitchen:%1:%2").arg(printer.id).arg(i);
        request.document = QStringLiteral("Kitchen");
        request.job = jobId;
        request.order = QString::number(order.orderId);
        request.printerName
            = printer.name + QStringLiteral(" \u2014 copy ") + QString::number(i + 1);
        request.scope = scope;
        request.target = address;
        copies.append({ bytes, std::move(request) });
    }
    co_return copies;
}

QCoro::Task<QByteArray> PrinterService::generateKitchenReceiptBytes(
    Order order, KitchenPrinter printer, int columns)
{
    co_return escpos::KitchenTicket(receiptSettings()).generateBytes(order, printer, columns);
}

QCoro::Task<bool> PrinterService::printDispatch(Order order, PrintContext context)
{
    const auto &terminal = m_config->terminalDetails();
    if (!terminal || !terminal->dispatchPrinter.value_or(false)) {
        co_return false;
    }
    QString address = m_config->dispatchPrinterIp().value_or(QString());
    auto print = printDispatchToIp(std::move(order), std::move(address), std::move(context));
    co_return co_await std::move(print);
}

QCoro::Task<bool> PrinterService::printDispatchToIp(
    Order order, QString address, PrintContext context)
{
    const qint64 number = order.orderId;
    return printReceiptToIp(number, customerLayout(std::move(order)), std::move(address),
        QStringLiteral("dispatch"), QStringLiteral("Dispatch"), QStringLiteral("Dispatch receipt"),
        std::move(context));
}

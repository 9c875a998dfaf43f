// The printer service's label printing: one ZPL sticker per unit, grouped by label printer.
#include "peripheral/printer_service.h"

#include "config/app_config.h"
#include "config/config_errors.h"
#include "peripheral/labels/zpl_label_generator.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_transports.h"
#include "server/dto/order.h"
#include "server/dto/terminal_details.h"
#include "utils/clock.h"
#include "utils/money.h"

#include <algorithm>
#include <utility>

namespace {

const QString kLegacyLabelGroup = QStringLiteral("__legacy__");
// What a label's record holds besides its bytes in base64, at most: ids, names, status, time.
constexpr qint64 kRecordBytes = 600;

struct LabelGroup
{
    QString id;
    QList<const OrderProduct *> products;
};

// Products by the label printer they go to, printers in the order first met; products without
// a label printer go to the single label address.
QList<LabelGroup> labelGroups(const Order &order)
{
    QList<LabelGroup> groups;
    const auto add = [&groups](const QString &id, const OrderProduct *product) {
        auto group = std::find_if(
            groups.begin(), groups.end(), [&id](const LabelGroup &g) { return g.id == id; });
        if (group == groups.end()) {
            groups.append({ id, {} });
            group = groups.end() - 1;
        }
        if (!group->products.contains(product)) {
            group->products.append(product);
        }
    };
    for (const CartItem &item : order.cartItems.value_or(QList<CartItem>())) {
        for (const OrderProduct &product : item.orderProducts) {
            const QList<LabelPrinter> printers
                = product.labelPrinters.value_or(QList<LabelPrinter>());
            if (printers.isEmpty()) {
                add(kLegacyLabelGroup, &product);
            }
            for (const LabelPrinter &printer : printers) {
                add(printer.id, &product);
            }
        }
    }
    return groups;
}

} // namespace

QCoro::Task<bool> PrinterService::printLabel(Order order, PrintContext context)
{
    const auto &terminal = m_config->terminalDetails();
    if (!terminal || !terminal->labelPrinter.value_or(false)) {
        co_return false;
    }
    const QString job = jobFor(context);
    const QString scope = scopeFor(context);
    const auto addresses = m_config->labelPrinterIpById();
    const QString symbol = money::symbolOr(m_config->currencySymbol());
    const QList<LabelPrinter> known = terminal->labelPrinters.value_or(QList<LabelPrinter>());

    QList<PrintCopyBytes> copies;
    // Where each printer's copies start in `copies`.
    QList<qsizetype> groupStarts;
    for (const LabelGroup &group : labelGroups(order)) {
        groupStarts.append(copies.size());
        const auto record = std::find_if(known.begin(), known.end(),
            [&group](const LabelPrinter &p) { return p.id == group.id; });
        const QString target = group.id == kLegacyLabelGroup
            ? m_config->labelPrinterIp().value_or(QString())
            : addresses.value(group.id).value_or(QString());
        const QList<const OrderProduct *> members = group.products;
        const QStringList labels = labels::ZplLabelGenerator::buildLabelSequence(
            symbol, order, [&members](const OrderProduct &p) { return members.contains(&p); });
        const int copyCount = record != known.end() && record->duplicate ? 2 : 1;
        const QString name = record != known.end() ? record->name : QStringLiteral("Label printer");
        for (int c = 0; c < copyCount; ++c) {
            for (qsizetype i = 0; i < labels.size(); ++i) {
                PrintDeliveryRequest request;
                request.destination = QStringLiteral("label:%1:%2:%3").arg(group.id).arg(c).arg(i);
                request.document = QStringLiteral("Label");
                request.job = job;
                request.order = QString::number(order.orderId);
                request.printerName
                    = name + QStringLiteral(" \u2014 label %1, copy %2").arg(i + 1).arg(c + 1);
                request.scope = scope;
                request.target = target;
                copies.append({ labels.at(i).toUtf8(), std::move(request) });
            }
        }
    }
    if (copies.isEmpty()) {
        co_return false;
    }
    // Printed again by staff (no job given) after the ledger let labels of this order go to make
    // room before they printed, and told staff so: only those labels go again.
    const QString orderLabel = QString::number(order.orderId);
    const QSet<QString> lost = context.job
        ? QSet<QString>()
        : m_ledger->lostForRoom(scope, orderLabel, QStringLiteral("Label"));
    if (std::any_of(copies.cbegin(), copies.cend(), [&lost](const PrintCopyBytes &copy) {
            return lost.contains(copy.request.destination);
        })) {
        QList<PrintCopyBytes> kept;
        QList<qsizetype> keptStarts;
        for (qsizetype g = 0; g < groupStarts.size(); ++g) {
            const qsizetype end
                = g + 1 < groupStarts.size() ? groupStarts.at(g + 1) : copies.size();
            const qsizetype start = kept.size();
            for (qsizetype i = groupStarts.at(g); i < end; ++i) {
                if (lost.contains(copies.at(i).request.destination)) {
                    kept.append(copies.at(i));
                }
            }
            if (kept.size() > start) {
                keptStarts.append(start);
            }
        }
        copies = std::move(kept);
        groupStarts = std::move(keptStarts);
    }
    bool forgetLost = !lost.isEmpty();
    // Every label of a run is recorded before the first is sent, so Print history shows each
    // one, printed or not, whatever stops the run. A job too large for the ledger's bytes at once
    // goes in runs that fit; the labels of a run that printed make room for the next. Within a
    // run each printer gets its own send: one that fails holds up no other, and a copy in doubt
    // holds up only itself.
    const qint64 runBytes = m_ledger->limits().bytes / 2;
    bool allSent = true;
    qsizetype from = 0;
    while (from < copies.size()) {
        qsizetype to = from;
        for (qint64 bytes = 0; to < copies.size(); ++to) {
            bytes += kRecordBytes + (copies.at(to).bytes.size() + 2) / 3 * 4;
            if (bytes > runBytes && to > from) {
                break;
            }
        }
        auto prepare = prepareDeliveries(copies.mid(from, to - from));
        const QList<PrintDeliveryRecord> records = co_await std::move(prepare);
        if (std::exchange(forgetLost, false)) {
            // Recorded again: whatever becomes of them now shows in Print history.
            m_ledger->forgetLostForRoom(scope, orderLabel, QStringLiteral("Label"));
        }
        // The run's records by printer, in the order of the job.
        qsizetype at = 0;
        while (at < records.size()) {
            const qsizetype copy = from + at;
            const auto group = std::upper_bound(groupStarts.begin(), groupStarts.end(), copy);
            const qsizetype end
                = std::min<qsizetype>(group == groupStarts.end() ? copies.size() : *group, to)
                - from;
            auto dispatch = dispatchBatch(records.mid(at, end - at));
            const bool sent = co_await std::move(dispatch);
            allSent = allSent && sent;
            at = end;
        }
        from = to;
    }
    co_return allSent;
}

QCoro::Task<void> PrinterService::printTestLabel(std::optional<QString> address)
{
    const QString target = address ? *address : m_config->labelPrinterIp().value_or(QString());
    if (target.isEmpty()) {
        showSnackBar(QStringLiteral("Please select a Label Printer in Settings"));
        co_return;
    }
    if (m_transports->isEscPosPrinterIp(target)) {
        throw PrinterProtocolMismatchException(QStringLiteral(
            "This IP is configured as an ESC/POS receipt printer, not a label printer."));
    }
    const QByteArray bytes
        = labels::ZplLabelGenerator::buildTestLabel(Clock::instance().now()).toUtf8();
    co_await m_transports->sendRawToPrinter(target, bytes);
}

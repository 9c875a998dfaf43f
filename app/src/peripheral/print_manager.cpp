#include "peripheral/print_manager.h"

#include "config/app_config.h"
#include "config/config_errors.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/finish_within.h"
#include "peripheral/printing/print_delivery_store.h"
#include "server/dto/order.h"
#include "server/dto/terminal_details.h"
#include "server/json/json_value.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "server/order_service.h"
#include "utils/log_categories.h"
#include "utils/log_record.h"
#include "utils/logging.h"

#include <QDateTime>

namespace {

// The keys every record of an automatic print carries.
utils::LogRecord printRecord(const QString &orderId, const QString &receiptType,
    const QString &printSource, const QString &terminalId)
{
    utils::LogRecord record;
    record.order(orderId)
        .with(QStringLiteral("receipt_type"), receiptType)
        .with(QStringLiteral("print_source"), printSource)
        .with(QStringLiteral("terminal_id"), terminalId);
    return record;
}

// The outcome of an automatic print: a success, or a warning that it was not confirmed complete.
void logPrintOutcome(
    utils::LogRecord record, bool printed, const QString &success, const QString &unconfirmed)
{
    record.now(QStringLiteral("print_time"));
    if (printed) {
        record.success(success);
        return;
    }
    record.with(QStringLiteral("reason"), QStringLiteral("not_confirmed_complete"))
        .warning(unconfirmed);
}

// The customer receipt, holding on to its printer service: it may run on after its caller stopped
// waiting.
QCoro::Task<bool> printCustomerKeepingPrinter(
    std::shared_ptr<PrinterService> printer, Order order, PrintContext context)
{
    auto print = printer->printCustomer(std::move(order), std::move(context));
    co_return co_await std::move(print);
}

// The print, which notes its printer dead again when it ends after its caller stopped waiting
// (`late`): a copy taken only after the limit, or not at all, does not make the printer one to
// wait for again.
QCoro::Task<bool> noteWhenEndedLate(
    QCoro::Task<bool> print, std::shared_ptr<bool> late, QString address)
{
    std::exception_ptr failure;
    bool printed = false;
    try {
        printed = co_await std::move(print);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*late) {
        PrinterService::notePrinterUnanswered(address);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return printed;
}

} // namespace

PrintManager::PrintManager(std::shared_ptr<PrinterService> printer,
    std::shared_ptr<OrderService> orders, std::shared_ptr<AppConfig> config, RecordsLookup records,
    PrintManagerOptions options)
    : m_printer(std::move(printer))
    , m_orders(std::move(orders))
    , m_config(std::move(config))
    , m_records(std::move(records))
    , m_options(options)
{ }

QString PrintManager::printJobId(const QString &orderId, PrintType type)
{
    const Json id
        = Json::array({ "receipt", jsonText(orderId), jsonText(printTypeName(type)), "Auto" });
    return QString::fromUtf8(dumpJson(id));
}

std::optional<std::pair<QString, PrintType>> PrintManager::automaticPrintOfJob(const QString &job)
{
    try {
        const QByteArray bytes = job.toUtf8();
        const ParsedJson json = ParsedJson::parse(bytes);
        const JsonValue id = json.root();
        if (!id.isArray() || id.size() != 4) {
            return std::nullopt;
        }
        for (const PrintType type :
            { PrintType::Kitchen, PrintType::Dispatch, PrintType::Customer, PrintType::Label }) {
            const QString orderId = id.at(1).text();
            if (printJobId(orderId, type) == job) {
                return std::pair { orderId, type };
            }
        }
    } catch (const std::exception &) { }
    return std::nullopt;
}

QString PrintManager::printScope() const
{
    const auto &terminal = m_config->terminalDetails();
    const Json scope = Json::array(
        { jsonText(m_config->apiUrl()), terminal ? jsonText(terminal->storeId) : Json(nullptr),
            terminal ? jsonText(terminal->id) : Json(nullptr) });
    return QString::fromUtf8(dumpJson(scope));
}

bool PrintManager::hasBeenPrinted(const QString &orderId, PrintType type) const
{
    const std::shared_ptr<TrackReceiptsController> records = m_records();
    return records && records->has(orderId, type, PrintSource::Auto);
}

QString PrintManager::terminalId() const
{
    const auto &terminal = m_config->terminalDetails();
    return terminal && terminal->id ? *terminal->id : QStringLiteral("unknown");
}

QCoro::Task<bool> PrintManager::reserve(QString orderId, PrintType type, Body body, bool byRecords)
{
    const std::shared_ptr<TrackReceiptsController> records = m_records();
    if (!records) {
        throw StateError("Printed-receipt records are not available.");
    }
    const TrackReceiptsController::InFlightKey key { orderId, type, PrintSource::Auto };
    if (records->isInFlight(key)) {
        co_return false;
    }
    records->addInFlight(key);
    try {
        const QString scope = printScope();
        co_await records->ready();
        if (m_printer->ledger().takeRebuiltFromDamage()) {
            try {
                co_await holdCopiesLostWithTheLedger(records);
            } catch (...) {
                utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
            }
        }
        if (byRecords && hasBeenPrinted(orderId, type)) {
            records->removeInFlight(key);
            co_return false;
        }
        const QString job = printJobId(orderId, type);
        switch (m_printer->jobStanding(job)) {
        case PrintJobStanding::sending:
            // Its outcome decides what is left to do.
            records->removeInFlight(key);
            co_return false;
        case PrintJobStanding::waitsForStaff:
            // A copy in doubt is reprinted only by staff, from Print history: never by a timer.
            // Nothing is left for the automatic print, which says so in its records: the
            // ledger may let the job's printed copies go, and the job must not print anew then.
            trackPrint(orderId, type);
            records->removeInFlight(key);
            co_return false;
        case PrintJobStanding::done:
            // Every copy printed or was closed by staff.
            trackPrint(orderId, type);
            records->removeInFlight(key);
            co_return false;
        case PrintJobStanding::none:
        case PrintJobStanding::unfinished:
            break;
        }
        // Stored before any copy goes: should the ledger be damaged, this print is still known.
        if (records->begin(orderId, type)) {
            saveRecords(*records);
        }
        const bool result = co_await body(job, scope);
        // A job whose copies the damaged ledger lost, fetched only now, names them here.
        m_printer->tellOfCopiesInDoubt();
        forgetDroppedPrints(*records);
        // Only a print the printer confirmed counts as done, or one whose copies left unprinted
        // wait for staff (see above); any other stays retriable.
        const PrintJobStanding standing = m_printer->jobStanding(job);
        if (result || standing == PrintJobStanding::waitsForStaff) {
            trackPrint(orderId, type);
        } else if (standing == PrintJobStanding::none) {
            // Nothing of it to print here: nothing of it can be lost here either.
            records->finish(orderId, type);
        }
        records->removeInFlight(key);
        co_return result;
    } catch (...) {
        records->removeInFlight(key);
        throw;
    }
}

void PrintManager::trackPrint(const QString &orderId, PrintType type)
{
    const std::shared_ptr<TrackReceiptsController> records = m_records();
    if (records) {
        records->mark(orderId, type, PrintSource::Auto);
        records->settle(orderId, type);
        // A copy waiting for staff keeps it begun.
        if (m_printer->jobStanding(printJobId(orderId, type)) == PrintJobStanding::done) {
            records->finish(orderId, type);
        }
        saveRecords(*records);
    }
}

void PrintManager::forgetDroppedPrints(TrackReceiptsController &records)
{
    // Staff were told of the copies the ledger dropped for room: a print left with nothing else
    // waiting is no print that a damaged ledger could lose any more. One with a copy still
    // waiting stays begun, so that a damaged ledger that loses that copy names it.
    const QSet<QString> dropped = m_printer->ledger().takeDroppedJobs();
    if (dropped.isEmpty()) {
        return;
    }
    QList<std::pair<QString, PrintType>> gone;
    for (const TrackReceiptsController::Owed &entry : records.unfinished()) {
        for (const PrintType type : entry.types) {
            // Asked of the ledger only for a dropped job: an evening of prints waiting for staff
            // keeps many unfinished, and each question reads the whole ledger.
            const QString job = printJobId(entry.orderId, type);
            if (!dropped.contains(job)) {
                continue;
            }
            const PrintJobStanding standing = m_printer->jobStanding(job);
            if (standing == PrintJobStanding::none || standing == PrintJobStanding::done) {
                gone.append({ entry.orderId, type });
            }
        }
    }
    for (const auto &[orderId, type] : std::as_const(gone)) {
        records.finish(orderId, type);
    }
    if (!gone.isEmpty()) {
        saveRecords(records);
    }
}

QCoro::Task<void> PrintManager::holdCopiesLostWithTheLedger(
    std::shared_ptr<TrackReceiptsController> records)
{
    // Every unfinished print may have lost copies to the damage: a copy the ledger no longer
    // holds comes back in doubt, unless the ledger let it go itself (to make room, having
    // printed or been told to staff), which it still knows while the print keeps a copy there.
    QList<std::pair<QString, PrintType>> lost;
    QSet<QString> jobs;
    const auto add = [&lost, &jobs](const QString &orderId, PrintType type) {
        if (!jobs.contains(printJobId(orderId, type))) {
            lost.append({ orderId, type });
            jobs.insert(printJobId(orderId, type));
        }
    };
    for (const TrackReceiptsController::Owed &entry : records->unfinished()) {
        for (const PrintType type : entry.types) {
            add(entry.orderId, type);
        }
    }
    // A copy the damage left without its details (whose, for which printer), of one of this
    // till's automatic prints, however that print stands in the records: made again, it takes
    // them back, and staff are told of it by its order.
    const QList<PrintDeliveryRecord> held = m_printer->ledger().listNow(m_printer->deliveryScope());
    for (const PrintDeliveryRecord &r : held) {
        if (r.status == PrintDeliveryStatus::uncertain && !r.payload) {
            if (const auto print = automaticPrintOfJob(r.job)) {
                add(print->first, print->second);
            }
        }
    }
    if (jobs.isEmpty()) {
        m_printer->tellOfCopiesInDoubt(true);
        co_return;
    }
    // Held before the first fetch: no print running meanwhile sends a lost copy either.
    m_printer->ledger().holdMissingCopiesOf(jobs);
    qCWarning(lcPrinter).noquote()
        << QStringLiteral("The print ledger was damaged: making %1 prints again, their "
                          "lost copies in doubt")
               .arg(jobs.size());
    // Begun again in the records while they are made: a copy of one that now waits for staff
    // keeps it so, should the ledger be damaged once more.
    bool begun = false;
    for (const auto &[orderId, type] : std::as_const(lost)) {
        begun = records->begin(orderId, type) || begun;
    }
    if (begun) {
        saveRecords(*records);
    }
    const QString scope = printScope();
    for (const std::pair<QString, PrintType> &one : std::as_const(lost)) {
        const QString job = printJobId(one.first, one.second);
        try {
            const Order order = co_await m_orders->getReceipt(one.first);
            co_await executePrint(order, one.second, job, scope);
        } catch (...) {
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
        if (m_printer->jobStanding(job) == PrintJobStanding::done) {
            records->finish(one.first, one.second);
        }
    }
    saveRecords(*records);
    m_printer->tellOfCopiesInDoubt(true);
}

void PrintManager::saveRecords(TrackReceiptsController &records)
{
    if (!records.saveToStorage()) {
        m_printer->showSnackBar(QStringLiteral("Print records could not be saved on this "
                                               "terminal. Free disk space, then restart it."));
    }
}

QCoro::Task<void> PrintManager::owe(QString orderId, QList<PrintType> types)
{
    const std::shared_ptr<TrackReceiptsController> records = m_records();
    if (!records || types.isEmpty()) {
        co_return;
    }
    co_await records->ready();
    for (const PrintType type : std::as_const(types)) {
        records->owe(orderId, type);
    }
    saveRecords(*records);
}

bool PrintManager::settleIfDone(const QString &orderId, PrintType type)
{
    const std::shared_ptr<TrackReceiptsController> records = m_records();
    if (!records || !records->owes(orderId, type)) {
        return true;
    }
    // Only copies that did not print and may be sent again keep it owed: none prepared means
    // there was nothing to print here.
    const bool done = hasBeenPrinted(orderId, type)
        || m_printer->jobStanding(printJobId(orderId, type)) != PrintJobStanding::unfinished;
    if (done) {
        records->settle(orderId, type);
        saveRecords(*records);
    }
    return done;
}

void PrintManager::forgive(const QString &orderId)
{
    const std::shared_ptr<TrackReceiptsController> records = m_records();
    if (records) {
        records->forgive(orderId);
        saveRecords(*records);
    }
}

bool PrintManager::printedNothingHere(const QString &orderId, PrintType type)
{
    return m_printer->jobStanding(printJobId(orderId, type)) == PrintJobStanding::none;
}

QList<TrackReceiptsController::Owed> PrintManager::owed() const
{
    const std::shared_ptr<TrackReceiptsController> records = m_records();
    return records ? records->owed() : QList<TrackReceiptsController::Owed>();
}

QCoro::Task<bool> PrintManager::executePrint(
    Order order, PrintType type, QString job, QString scope)
{
    PrintContext context { std::move(job), std::move(scope) };
    std::optional<QCoro::Task<bool>> print;
    switch (type) {
    case PrintType::Kitchen:
        print = m_printer->printKitchen(std::move(order), std::move(context));
        break;
    case PrintType::Dispatch:
        print = m_printer->printDispatch(std::move(order), std::move(context));
        break;
    case PrintType::Customer:
        print = m_printer->printCustomer(std::move(order), std::move(context));
        break;
    case PrintType::Label:
        print = m_printer->printLabel(std::move(order), std::move(context));
        break;
    }
    if (print) {
        co_return co_await std::move(*print);
    }
    co_return false;
}

QVariantMap PrintManager::printContext(const QString &initiatedBy, const Order &order,
    PrintType type, const std::optional<QString> &displayOrderId) const
{
    utils::LogRecord record = printRecord(displayOrderId.value_or(order.id), printTypeText(type),
        printSourceText(PrintSource::Auto), terminalId());
    record.with(QStringLiteral("force"), false)
        .with(QStringLiteral("initiated_by"), initiatedBy)
        .with(QStringLiteral("is_web_order"),
            order.isWeborder ? QVariant(*order.isWeborder) : QVariant())
        .with(QStringLiteral("order_status"),
            order.orderStatus ? QStringLiteral("OrderStatus.") + order.orderStatus->code()
                              : QVariant())
        .with(QStringLiteral("order_source"),
            order.orderSource ? QVariant(order.orderSource->code) : QVariant())
        .with(QStringLiteral("has_been_printed_before"), hasBeenPrinted(order.id, type));
    return record.attributes();
}

QCoro::Task<bool> PrintManager::printReceipt(QString orderId, PrintType type)
{
    co_return co_await printFetched(std::move(orderId), type, true);
}

QCoro::Task<bool> PrintManager::printPaymentReceipt(QString orderId)
{
    co_return co_await printFetched(std::move(orderId), PrintType::Customer, false);
}

QCoro::Task<bool> PrintManager::printFetched(QString orderId, PrintType type, bool byRecords)
{
    const Body body = [this, orderId, type](QString job, QString scope) -> QCoro::Task<bool> {
        const Order order = co_await m_orders->getReceipt(orderId);
        const QString typeText = printTypeText(type);
        const QString sourceText = printSourceText(PrintSource::Auto);
        if (m_config->loggingEnabled()) {
            co_await utils::capturePrinterMessage(
                QStringLiteral("Auto-printing %1 receipt for order %2 (source: %3, initiated by: "
                               "System)")
                    .arg(typeText, orderId, sourceText),
                printContext(QStringLiteral("System"), order, type));
        }
        std::exception_ptr failure;
        try {
            const bool printed = co_await executePrint(order, type, job, scope);
            logPrintOutcome(
                printRecord(orderId, typeText.toLower(), QStringLiteral("auto"), terminalId()),
                printed,
                QStringLiteral("Successfully auto-printed %1 receipt for order %2")
                    .arg(typeText, orderId),
                QStringLiteral("Auto-print not confirmed complete: %1 receipt for "
                               "order %2 (may be skipped or partially dispatched)")
                    .arg(typeText, orderId));
            co_return printed;
        } catch (...) {
            failure = std::current_exception();
        }
        qCWarning(lcPrinter).noquote()
            << QStringLiteral("Failed printed %1 receipt for order %2 (source: %3)")
                   .arg(typeText, orderId, sourceText);
        if (m_config->loggingEnabled()) {
            utils::PrinterReportOptions options;
            options.tags = QMap<QString, QString> { { QStringLiteral("order_id"), orderId },
                { QStringLiteral("receipt_type"), typeText },
                { QStringLiteral("print_source"), sourceText } };
            options.fingerprint = QStringList { QStringLiteral("print-receipt-failed"), typeText };
            QVariantMap context { { QStringLiteral("location"), QStringLiteral("printReceipt") } };
            context.insert(printContext(QStringLiteral("System"), order, type));
            options.contexts = context;
            co_await utils::capturePrinterException(failure, QString(), options);
        }
        std::rethrow_exception(failure);
    };
    co_return co_await reserve(std::move(orderId), type, body, byRecords);
}

QCoro::Task<bool> PrintManager::printReceiptFromCachedOrder(Order order)
{
    static constexpr PrintType type = PrintType::Customer;
    const Body body = [this, order](QString job, QString scope) -> QCoro::Task<bool> {
        const QString number = QString::number(order.orderId);
        const QString typeText = printTypeText(type);
        const QString sourceText = printSourceText(PrintSource::Auto);
        if (m_config->loggingEnabled()) {
            co_await utils::capturePrinterMessage(
                QStringLiteral("Printing %1 receipt for order %2 (source: %3, initiated by: "
                               "OrderProcessor)")
                    .arg(typeText, number, sourceText),
                printContext(QStringLiteral("OrderProcessor"), order, type, number));
        }
        std::exception_ptr failure;
        try {
            // Someone waits on this receipt: a printer known dead is not waited for again.
            PrintContext context { job, scope, true };
            // A printer that did not take a receipt within the limit stays known dead until
            // one is taken within it: the next receipts do not queue behind this one, nor wait
            // for it again once this one ends.
            const QString address = m_config->customerPrinterIp().value_or(QString());
            const auto late = std::make_shared<bool>(false);
            auto print = noteWhenEndedLate(
                printCustomerKeepingPrinter(m_printer, order, std::move(context)), late, address);
            const std::optional<bool> within = co_await printing::finishWithin(
                std::move(print), m_options.automaticReceiptLimit, m_options.timers);
            if (!within) {
                *late = true;
                PrinterService::notePrinterUnanswered(address);
            }
            const bool printed = within.value_or(false);
            utils::LogRecord record = printRecord(number, QStringLiteral("printtype.customer"),
                QStringLiteral("printsource.auto"), terminalId());
            record.with(QStringLiteral("initiated_by"), QStringLiteral("OrderProcessor"))
                .with(QStringLiteral("order_status"),
                    order.orderStatus ? QStringLiteral("OrderStatus.") + order.orderStatus->code()
                                      : QString());
            logPrintOutcome(std::move(record), printed,
                QStringLiteral("Successfully printed %1 receipt for order %2")
                    .arg(typeText, number),
                QStringLiteral("Print not confirmed complete: %1 receipt for order %2 "
                               "(may be skipped or partially dispatched)")
                    .arg(typeText, number));
            co_return printed;
        } catch (...) {
            failure = std::current_exception();
        }
        qCWarning(lcPrinter).noquote()
            << QStringLiteral("Failed printed %1 receipt for order %2 (source: %3)")
                   .arg(typeText, number, sourceText);
        utils::logError(failure);
        if (m_config->loggingEnabled()) {
            utils::PrinterReportOptions options;
            options.tags = QMap<QString, QString> { { QStringLiteral("order_id"), number },
                { QStringLiteral("receipt_type"), typeText },
                { QStringLiteral("print_source"), sourceText } };
            options.fingerprint = QStringList { QStringLiteral("print-receipt-failed"), typeText };
            QVariantMap context { { QStringLiteral("location"),
                QStringLiteral("printReceiptFromCachedOrder") } };
            context.insert(printContext(QStringLiteral("OrderProcessor"), order, type, number));
            options.contexts = context;
            co_await utils::capturePrinterException(failure, QString(), options);
        }
        std::rethrow_exception(failure);
    };
    co_return co_await reserve(order.id, type, body);
}

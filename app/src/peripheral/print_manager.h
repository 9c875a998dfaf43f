#pragma once

#include "peripheral/track_receipts_controller.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppConfig;
class Order;
class OrderService;
class PrinterService;

struct PrintManagerOptions
{
    // How long the automatic customer receipt may hold up its caller (the confirmation of a
    // pushed order). Past it the receipt goes on in the print ledger on its own: a printer that
    // does not answer never holds an order back longer.
    std::chrono::milliseconds automaticReceiptLimit { 4000 };
    // Where that limit is timed.
    std::shared_ptr<Timers> timers = Timers::eventLoop();
};

// Automatic printing of an order's documents: each document type at most once per order, also
// across restarts, and never twice at the same time. Keeps no state of its own: the records and
// the running prints live in the one TrackReceiptsController; made per lookup.
class PrintManager
{
public:
    using RecordsLookup = std::function<std::shared_ptr<TrackReceiptsController>()>;

    PrintManager(std::shared_ptr<PrinterService> printer, std::shared_ptr<OrderService> orders,
        std::shared_ptr<AppConfig> config, RecordsLookup records,
        PrintManagerOptions options = PrintManagerOptions());

    // Fetches the order's receipt and prints the document. False at once when it is already
    // printing or recorded; otherwise the printer's result (true when every copy reached its
    // printer). A failed fetch or print, or one the printer did not confirm, is not recorded.
    QCoro::Task<bool> printReceipt(QString orderId, PrintType type);
    // The customer receipt at the end of a payment taken on this terminal. The payment marked it
    // printed when it began (so that the automatic prints leave it to the payment); the ledger's
    // job, one per order, keeps it from printing twice. Otherwise as printReceipt.
    QCoro::Task<bool> printPaymentReceipt(QString orderId);
    // The customer receipt of an order the caller already holds, under the same guard; false
    // when the printer has not taken it within the options' limit (it goes on in the ledger).
    QCoro::Task<bool> printReceiptFromCachedOrder(Order order);
    // The records as they are in memory now; does not wait for them to load.
    bool hasBeenPrinted(const QString &orderId, PrintType type) const;

    // Documents owed to an order whose status is about to say they went to the kitchen: stored
    // before the status change, so that neither a failed print nor a crash in between loses
    // them. Staff are told when the record could not be stored; the firing goes on.
    QCoro::Task<void> owe(QString orderId, QList<PrintType> types);
    // After a print of the owed document: settles it unless copies of it did not print and may
    // be sent again (printed, waiting in the print ledger for staff, or nothing to print here);
    // true when nothing of that type is owed any more.
    bool settleIfDone(const QString &orderId, PrintType type);
    // The order's status change was refused: nothing is owed to it.
    void forgive(const QString &orderId);
    // No copy of the order's automatic document was recorded on this terminal: a print of it
    // that fetched the order found nothing to print here.
    bool printedNothingHere(const QString &orderId, PrintType type);
    // The orders owed documents now, first owed first.
    QList<TrackReceiptsController::Owed> owed() const;

    // ["receipt","<order id>","<type>","Auto"] as compact JSON: one document, one job.
    static QString printJobId(const QString &orderId, PrintType type);
    // [API base URL, store id, terminal id] as compact JSON, nulls without a terminal.
    QString printScope() const;

private:
    using Body = std::function<QCoro::Task<bool>(QString job, QString scope)>;

    // `byRecords`: a document the records call printed is not printed again.
    QCoro::Task<bool> reserve(QString orderId, PrintType type, Body body, bool byRecords = true);
    QCoro::Task<bool> printFetched(QString orderId, PrintType type, bool byRecords);
    void trackPrint(const QString &orderId, PrintType type);
    // After the print ledger was rebuilt from a damaged file: every automatic print begun before
    // and not done is made again, the copies the ledger lost recorded in doubt for staff instead
    // of sent, and staff are told which orders they belong to.
    QCoro::Task<void> holdCopiesLostWithTheLedger(std::shared_ptr<TrackReceiptsController> records);
    // The order and type of an automatic print of this till from its job id, if it is one.
    static std::optional<std::pair<QString, PrintType>> automaticPrintOfJob(const QString &job);
    // The prints whose copies the ledger dropped for room are begun no more.
    void forgetDroppedPrints(TrackReceiptsController &records);
    // Stores the records; staff see a failed write.
    void saveRecords(TrackReceiptsController &records);
    QCoro::Task<bool> executePrint(Order order, PrintType type, QString job, QString scope);
    QVariantMap printContext(const QString &initiatedBy, const Order &order, PrintType type,
        const std::optional<QString> &displayOrderId = std::nullopt) const;
    QString terminalId() const;

    std::shared_ptr<PrinterService> m_printer;
    std::shared_ptr<OrderService> m_orders;
    std::shared_ptr<AppConfig> m_config;
    RecordsLookup m_records;
    PrintManagerOptions m_options;
};

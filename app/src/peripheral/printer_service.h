#pragma once

#include "peripheral/discovery/printer_discovery.h"
#include "peripheral/kitchen_print_result.h"
#include "peripheral/printing/print_delivery_record.h"
#include "peripheral/printing/printing_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class Order;
class PrintDeliveryStore;
class PrinterSocket;
class PrinterTransports;
struct GuestBill;
struct RefundResult;
struct PrintDeliveryRequest;
struct PrintCopyBytes;
struct PrinterTransportSetup;

namespace escpos {
class PrinterColumns;
class ReceiptDelivery;
struct ReceiptDeliveryRequest;
struct ReceiptSettings;
} // namespace escpos

// What one print run carries down to every copy it prints: the job id shared by its copies and the
// terminal registration it was started under. Unset values fall back to a new job id and the
// current registration. Passed with each print, so prints running side by side never mix them.
struct PrintContext
{
    std::optional<QString> job;
    std::optional<QString> scope;
    // A printer known dead (printerKnownDead) is not tried: the copy is recorded and held in the
    // print ledger for staff (nothing sends it by itself), and staff get the printer notice. For
    // prints that someone waits on.
    bool skipKnownDeadPrinter = false;
};

// How the printing toast reaches the screen; installed by the root view. `available` answers
// whether a screen with a toast host is there to show it on.
struct PrintingToastPresenter
{
    std::function<bool()> available;
    std::function<void(const QString &message)> show;
};

// Where the copies of one print job stand in the ledger.
enum class PrintJobStanding {
    none, // no copy recorded
    unfinished, // copies that have not printed and may be sent again (prepared, not sent)
    sending, // a copy is being sent by this process now
    // Nothing to send again: the copies not printed are in doubt or held for a paused printer,
    // and only staff may send those again.
    waitsForStaff,
    done, // every copy printed or closed by staff
};

// Printing of every document; made per lookup.
class PrinterService
{
public:
    // Reaches printers directly, with certificate pins kept in the configuration's preferences.
    explicit PrinterService(std::shared_ptr<AppConfig> config);
    PrinterService(std::shared_ptr<AppConfig> config, PrinterTransportSetup setup);
    ~PrinterService();

    // Warns in the log about every document kind the terminal turns on without a printer chosen
    // for it on this terminal.
    void warnOnMisconfiguredPrinters();
    // At start: sends the copies recorded in the last day and never sent (a run the program
    // ended before it finished) from the ledger's own bytes, then tells staff how many copies an
    // earlier pairing of this terminal left waiting (set aside: they never print here) and when
    // saved print jobs still need attention. Never raises.
    QCoro::Task<void> warnOnPendingDeliveries();

    // The print ledger. Every document copy is prepared in the ledger before any copy of its
    // request is sent; sends to one printer address go one at a time, whichever instance queued
    // them, while different printers print side by side.
    // [API base URL, store id or null, terminal id] as compact JSON. Throws StateError when the
    // terminal is not registered.
    QString deliveryScope() const;
    // The run's registration (the current one when the context names none) and its job id (a
    // new one when the context names none).
    QString scopeFor(const PrintContext &context) const;
    static QString jobFor(const PrintContext &context);
    // The address configured now for a destination ("customer:refund", "kitchen:<id>:<c>", ...).
    std::optional<QString> configuredAddressFor(const QString &destination) const;

    // The copies of the job under the current registration; none without one.
    PrintJobStanding jobStanding(const QString &job);
    // Prepares one copy: `request.payload` is replaced by the bytes in base64.
    QCoro::Task<PrintDeliveryRecord> prepareDelivery(
        QByteArray bytes, PrintDeliveryRequest request);
    // Prepares several copies in one ledger step, each as prepareDelivery would.
    QCoro::Task<QList<PrintDeliveryRecord>> prepareDeliveries(QList<PrintCopyBytes> copies);
    // Sends prepared records one after another; true when every one ended dispatched or was
    // closed by staff. Copies in doubt are not sent again; staff are told when a copy sent now
    // did not print.
    QCoro::Task<bool> dispatchBatch(QList<PrintDeliveryRecord> records);
    QCoro::Task<PrintDeliveryRecord> dispatchPrepared(
        PrintDeliveryRecord record, bool operatorConfirmedReprint = false);
    QCoro::Task<PrintDispatchOutcome> sendRecord(PrintDeliveryRecord record);
    // Runs the job in the lane of the printer at `target` (shared by every printer service): after
    // every send and job queued there before it, and before any queued after it. Its failure
    // reaches the caller.
    QCoro::Task<void> inLane(QString target, std::function<QCoro::Task<void>()> job);
    QCoro::Task<PrintDeliveryRecord> retryPrintDelivery(
        PrintDeliveryRecord record, bool operatorConfirmedReprint = false);
    // Print history: the records of this registration, then the open copies earlier pairings of
    // this terminal set aside, without their bytes (they never print here). Staff may close
    // those too, one by one or with the rest.
    QCoro::Task<PrintDeliveryRecord> resolvePrintDelivery(PrintDeliveryRecord record);
    QCoro::Task<int> resolveAllPrintDeliveries();
    QCoro::Task<QList<PrintDeliveryRecord>> getPrintDeliveries();
    PrintDeliveryStore &ledger() { return *m_ledger; }

    // A printer is known dead while its last attempt failed less than kKnownDeadFor ago, on the
    // clock's elapsed time, when nothing reached it (notePrinterFailed); one that did not take a
    // copy within the time someone waited for it (notePrinterUnanswered) stays known dead until a
    // check in the background finds that it reads again (see skipsKnownDeadPrinter), so that no
    // receipt waits for it again to learn it. A copy it takes clears either. Shared by every
    // instance.
    static constexpr std::chrono::milliseconds kKnownDeadFor { 30'000 };
    static bool printerKnownDead(const QString &target);
    static void notePrinterFailed(const QString &target);
    static void notePrinterUnanswered(const QString &target);
    // A check in the background of whether the printer reads again runs now.
    static bool printerBeingChecked(const QString &target);
    // No printer known dead, as at the start of the process.
    static void forgetPrinterFailures();
    // Whether a print someone waits on skips the printer: true while it is known dead. A printer
    // that left a copy unanswered is checked in the background once kKnownDeadFor has passed
    // since, and again as long as it does not read; the print that finds it so does not wait for
    // the check.
    bool skipsKnownDeadPrinter(const QString &target);
    // Holds a recorded copy that was never sent for staff (PrintDeliveryStore::holdNow).
    PrintDeliveryRecord holdForStaff(const PrintDeliveryRecord &record);

    // The printing toast: at most one every 5 s across all instances, only where a screen can
    // show it.
    void showSnackBar(const QString &message);
    static void setPrintingToastPresenter(PrintingToastPresenter presenter);
    // Tells staff which orders' copies the ledger recorded in doubt because what it knew of them
    // was lost with a damaged file (see PrintDeliveryStore::holdMissingCopiesOf), at once. With
    // `afterDamage`, when it names none, says that the damaged file may have lost copies it can
    // no longer name.
    void tellOfCopiesInDoubt(bool afterDamage = false);

    // The built-in printer: the drawer kick and the test send; failures are logged, reported
    // and passed on.
    QCoro::Task<void> openSunmiCashDrawer();
    QCoro::Task<void> sendToSunmi(QByteArray bytes);

    // The customer receipt on the customer printer ("" when unset): true when it was handed
    // to the printer. Throws StateError for an unregistered terminal and EscPosEncodingError
    // for a text the printer cannot print; a printer failure is a false result.
    QCoro::Task<bool> printCustomer(Order order, PrintContext context = {});
    QCoro::Task<bool> printCustomerToIp(Order order, QString address, PrintContext context = {});
    // The receipt's bytes for a printer of that many columns, logo included when it loads.
    QCoro::Task<QByteArray> generateCustomerReceiptBytes(Order order, int columns);
    // The refund receipt on the customer printer, recorded in print history as "Refund". True
    // when it reached the printer; a printer failure is a false result, with the printer notice,
    // and stays in print history for a reprint. A receipt that cannot be prepared (unregistered
    // terminal, full print history, a text the printer cannot print) is logged, reported, shown
    // to staff in the printing toast and thrown.
    QCoro::Task<bool> printRefundReceipt(Order order, RefundResult result);
    QCoro::Task<bool> printRefundReceiptToIp(Order order, RefundResult result, QString address);
    QCoro::Task<QByteArray> generateRefundReceiptBytes(
        Order order, RefundResult result, int columns);
    // One bill per guest on the customer printer, each recorded in print history ("Guest 2
    // bill") before any is sent, then sent together. True only when every bill reached the
    // printer; a printer failure is a false result, with the printer notice, and the bills stay
    // in print history for a reprint. No bills: false, nothing recorded. A bill that cannot be
    // prepared (unregistered or changed terminal, full print history, a text the printer cannot
    // print) is thrown, and nothing is sent.
    QCoro::Task<bool> printGuestBills(Order order, QList<GuestBill> bills);
    QCoro::Task<QByteArray> generateGuestBillBytes(Order order, GuestBill bill, int columns);
    // Characters per line of a receipt printer (42 or 48); never fails.
    QCoro::Task<int> columnsFor(QString target);

    // Kitchen tickets: one ticket of the whole order for every station named on its products,
    // two copies where the station asks for them. Needs the terminal's kitchen flag; otherwise
    // the result has no destinations. Every copy is recorded before the first is sent.
    QCoro::Task<KitchenPrintResult> printKitchenWithResult(Order order, PrintContext context = {});
    QCoro::Task<bool> printKitchen(Order order, PrintContext context = {});
    // The station's copies of the ticket, not recorded yet.
    QCoro::Task<QList<PrintCopyBytes>> kitchenCopies(
        Order order, KitchenPrinter printer, QString jobId, QString scope, QString address);
    QCoro::Task<QByteArray> generateKitchenReceiptBytes(
        Order order, KitchenPrinter printer, int columns);
    // The customer receipt's layout on the dispatch printer; false at once, nothing rendered,
    // unless the terminal has its dispatch printer flag.
    QCoro::Task<bool> printDispatch(Order order, PrintContext context = {});
    QCoro::Task<bool> printDispatchToIp(Order order, QString address, PrintContext context = {});

    // One ZPL label per unit for every label printer the products go to, a delivery header
    // first on delivery orders; false at once without the terminal's label printer flag, else
    // true only when every label reached its printer.
    QCoro::Task<bool> printLabel(Order order, PrintContext context = {});
    // The sample label on the address (the label printer when none); without any address only
    // the printing toast. Throws PrinterProtocolMismatchException for a receipt printer.
    QCoro::Task<void> printTestLabel(std::optional<QString> address = std::nullopt);

    // Printers on the local network: every host of the private subnets of the machine's own
    // interfaces that accepts a connection on port 9100 or 631. The transports found are kept
    // for later sends of this instance. A failure to list the interfaces reaches the caller.
    QCoro::Task<QList<PlatformActiveHost>> discover();

    // The ESC/POS test page, sent once, outside the print ledger. Throws
    // PrinterProtocolMismatchException for a label printer's address (nothing is sent),
    // PrinterUnreachableException when nothing reached the printer and PrinterTestDropped when
    // the connection dropped while sending.
    QCoro::Task<void> testReceipt(QString address);
    // The built-in printer's test page; its failures pass to the caller.
    QCoro::Task<void> testSunmiReceipt();
    // The bytes of the test page.
    static QByteArray testReceiptBytes();

    // A finished receipt-layout document recorded in the print ledger, then sent as a one-record
    // batch. Throws StateError when the registration is no longer the request's scope.
    QCoro::Task<bool> deliverThroughLedger(
        escpos::ReceiptDeliveryRequest request, bool skipKnownDeadPrinter = false);
    // Where finished receipts go; the print ledger and the transports unless replaced.
    void setReceiptDelivery(std::shared_ptr<escpos::ReceiptDelivery> delivery);

    // The byte-level sends, port probes and printer kinds behind this service.
    PrinterTransports &transports() { return *m_transports; }

private:
    escpos::ReceiptSettings receiptSettings() const;
    // Renders a receipt-layout document for a printer of that many columns.
    using ReceiptRender = std::function<QCoro::Task<QByteArray>(int columns)>;
    // The customer receipt's layout (the customer receipt and the dispatch slip).
    ReceiptRender customerLayout(Order order);
    // A receipt-layout document through the ledger: scope and job id first, then render, record
    // and send.
    QCoro::Task<bool> printReceiptToIp(qint64 orderNumber, ReceiptRender render, QString address,
        QString destination, QString document, QString printerName, PrintContext context);

    std::shared_ptr<AppConfig> m_config;
    std::unique_ptr<PrinterTransports> m_transports;
    std::unique_ptr<escpos::PrinterColumns> m_columns;
    std::shared_ptr<escpos::ReceiptDelivery> m_delivery;
    std::unique_ptr<PrintDeliveryStore> m_ledger;
};

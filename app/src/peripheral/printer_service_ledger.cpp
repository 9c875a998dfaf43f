// The printer service's ledger operations: preparing copies, sending them through the per-printer
// lanes, retrying and closing them, and the printing toast.
#include "peripheral/printer_service.h"

#include "config/app_config.h"
#include "config/config_errors.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_transports.h"
#include "server/dto/terminal_details.h"
#include "server/json/json_write.h"
#include "utils/clock.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include "platform/process_teardown.h"

#include <QCoroSignal>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kToastThrottle { 5000 };
constexpr qint64 kPendingWarningSeconds = 24 * 60 * 60;

const QString kTerminalChanged = QStringLiteral("Terminal changed while preparing this print job.");
const QString kOtherTerminal = QStringLiteral("This print job belongs to another terminal.");
const QString kNearlyFull
    = QStringLiteral("Print history is nearly full of jobs that never printed. Open Settings > "
                     "Print history and close the ones you no longer need before printing "
                     "pauses.");

// The completion of the last send queued for each printer address ("" for none), shared by every
// printer service.
QHash<QString, std::shared_ptr<CompletionSignal>> &targetLanes()
{
    static QHash<QString, std::shared_ptr<CompletionSignal>> *lanes = [] {
        auto *made = new QHash<QString, std::shared_ptr<CompletionSignal>>;
        platform::releaseAtQuit([made] { made->clear(); });
        return made;
    }();
    return *lanes;
}

// One place in a printer's lane, queued when made: its turn comes once every place queued before
// it was given up, and it is given up when it goes (whatever ended the work it held).
class LaneTurn
{
public:
    explicit LaneTurn(QString lane)
        : m_lane(std::move(lane))
        , m_previous(targetLanes().value(m_lane))
        , m_mine(std::make_shared<CompletionSignal>())
    {
        targetLanes().insert(m_lane, m_mine);
    }
    ~LaneTurn()
    {
        m_mine->finish();
        auto &lanes = targetLanes();
        if (lanes.value(m_lane) == m_mine) {
            lanes.remove(m_lane);
        }
    }
    LaneTurn(const LaneTurn &) = delete;
    LaneTurn &operator=(const LaneTurn &) = delete;

    QCoro::Task<void> taken()
    {
        if (m_previous && !m_previous->finished()) {
            co_await qCoro(m_previous.get(), &CompletionSignal::done);
        }
    }

private:
    QString m_lane;
    std::shared_ptr<CompletionSignal> m_previous;
    std::shared_ptr<CompletionSignal> m_mine;
};

// How a printer address last failed (see printerKnownDead).
struct KnownPrinterFailure
{
    std::chrono::milliseconds at {}; // on the clock's elapsed time
    // It did not take a copy within the time someone waited for it: it is known dead until a
    // check finds that it reads again.
    bool unanswered = false;
    bool checking = false;
};

QHash<QString, KnownPrinterFailure> &printerFailures()
{
    static QHash<QString, KnownPrinterFailure> failures;
    return failures;
}

// Counts the forgetting of every failure: a check begun before it finds nothing to settle.
quint64 &printerFailuresEra()
{
    static quint64 era = 0;
    return era;
}

// Checks in the background whether the printer reads again, in its lane, and settles what is
// known of it: alive, or known dead for another while.
QCoro::Task<void> checkPrinterReads(
    std::shared_ptr<AppConfig> config, PrinterTransportSetup setup, QString target, quint64 era)
{
    bool reads = false;
    {
        PrinterTransports transports(std::move(config), std::move(setup));
        LaneTurn turn(target);
        co_await turn.taken();
        reads = co_await transports.printerReads(target);
    }
    auto failure = printerFailures().find(target);
    if (era != printerFailuresEra() || failure == printerFailures().end()) {
        co_return; // forgotten, or a copy it took meanwhile showed it alive
    }
    if (reads) {
        qCInfo(lcPrinter).noquote() << "The printer at" << target << "reads again";
        printerFailures().erase(failure);
        co_return;
    }
    failure->checking = false;
    failure->at = Clock::instance().elapsed();
}

struct ToastState
{
    PrintingToastPresenter presenter;
    std::optional<std::chrono::milliseconds> lastShown; // on the clock's elapsed time
    // What lost copies that never printed, not yet told to staff: said before any other notice.
    QStringList dropped;
    // What lost them since `droppedSince`: each notice of lost copies names all of them, so the
    // last one staff see names every loss of the last moments.
    QStringList droppedLately;
    std::optional<std::chrono::milliseconds> droppedSince;
};

// Names every order that lost a copy: staff print each of them again from its order, so one
// left as a count would be lost for good.
QString droppedNotice(const QStringList &named)
{
    const QString list = named.size() == 1
        ? named.first()
        : named.mid(0, named.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
            + named.last();
    return QStringLiteral("Print history ran out of room and lost copies that never printed: %1. "
                          "Print them again from the orders.")
        .arg(list);
}

QString setAsideNotice(qsizetype copies)
{
    return copies == 1
        ? QStringLiteral("1 print copy left waiting by an earlier pairing of this terminal was "
                         "set aside: it will not print here. Check it in Print history, then "
                         "close it.")
        : QStringLiteral("%1 print copies left waiting by an earlier pairing of this terminal "
                         "were set aside: they will not print here. Check them in Print "
                         "history, then close them.")
              .arg(copies);
}

// What a copy is, for staff: its order, or its document without one.
QString whatCopy(const PrintDeliveryRecord &r)
{
    return r.order ? QStringLiteral("order %1").arg(*r.order) : r.document;
}

ToastState &toastState()
{
    static ToastState state;
    return state;
}

// Logs every copy that had not printed which the ledger had to drop for room, and tells staff
// which orders lost them (where no screen can show it now, before the next printing notice).
void tellOfDroppedCopies(PrinterService &service)
{
    const QList<PrintDeliveryRecord> dropped = service.ledger().takeDroppedUnprinted();
    if (dropped.isEmpty()) {
        return;
    }
    ToastState &state = toastState();
    const std::chrono::milliseconds now = Clock::instance().elapsed();
    if (!state.droppedSince || now - *state.droppedSince >= kToastThrottle) {
        state.droppedLately.clear();
        state.droppedSince = now;
    }
    for (const PrintDeliveryRecord &r : dropped) {
        const QString what = whatCopy(r);
        qCWarning(lcPrinter).noquote()
            << QStringLiteral("Print history was full: the %1 copy of %2 for %3 (%4) was removed "
                              "before it printed")
                   .arg(r.document, what, r.printerName.value_or(r.target.value_or(QString())),
                       printDeliveryStatusName(r.status));
        if (!state.droppedLately.contains(what)) {
            state.droppedLately << what;
        }
        if (!state.dropped.contains(what)) {
            state.dropped << what;
        }
    }
    // Not held back by the other notices' pause: each loss is said at once.
    if (state.presenter.available && state.presenter.available()) {
        state.lastShown = now;
        state.dropped.clear();
        state.presenter.show(droppedNotice(state.droppedLately));
    }
}

// Tells of the copies the ledger dropped during a step when it goes, whatever ended the step: the
// ledger names only those a saved step removed, so a step the disk refused tells of none.
class DropsTold
{
public:
    explicit DropsTold(PrinterService &service)
        : m_service(service)
    { }
    ~DropsTold()
    {
        try {
            tellOfDroppedCopies(m_service);
        } catch (...) {
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
    }
    DropsTold(const DropsTold &) = delete;
    DropsTold &operator=(const DropsTold &) = delete;

private:
    PrinterService &m_service;
};

PrintDeliveryRequest requestOf(const PrintDeliveryRecord &r)
{
    PrintDeliveryRequest q;
    q.destination = r.destination;
    q.document = r.document;
    q.job = r.job;
    q.order = r.order;
    q.payload = r.payload;
    q.printerName = r.printerName;
    q.scope = r.scope;
    q.target = r.target;
    return q;
}

std::optional<QString> nonEmpty(const std::optional<QString> &address)
{
    if (address && !address->isEmpty()) {
        return address;
    }
    return std::nullopt;
}

// The copy bound to its destination's address as configured now, when it may still go elsewhere
// (it has none, or was never sent, or was not sent): a printer given a new address in Settings
// gets what it is owed there, whoever sends it. Unchanged when nothing is configured for it.
QCoro::Task<PrintDeliveryRecord> boundToAddressNow(
    PrinterService &service, PrintDeliveryRecord record)
{
    const bool mayMove = !record.hasTarget() || record.status == PrintDeliveryStatus::notSent
        || (record.status == PrintDeliveryStatus::prepared && record.attempts == 0);
    const std::optional<QString> address
        = mayMove ? service.configuredAddressFor(record.destination) : std::nullopt;
    if (!address || address == record.target) {
        co_return record;
    }
    auto rebind
        = service.ledger().bindTarget(record.destination, record.job, record.scope, *address);
    co_return co_await std::move(rebind);
}

// The same for a copy sent again by itself; one that changed meanwhile (sent, closed, let go for
// room) or belongs to another registration goes on as it was, for the run to find it so.
QCoro::Task<PrintDeliveryRecord> owedAtAddressNow(
    PrinterService &service, PrintDeliveryRecord record)
{
    try {
        if (record.scope != service.deliveryScope()) {
            co_return record;
        }
        auto bind = boundToAddressNow(service, record);
        co_return co_await std::move(bind);
    } catch (const StateError &) { }
    co_return record;
}

} // namespace

QString PrinterService::deliveryScope() const
{
    const auto &terminal = m_config->terminalDetails();
    if (!terminal || !terminal->id || terminal->id->isEmpty()) {
        throw StateError("Register this terminal before printing.");
    }
    const Json scope = Json::array(
        { jsonText(m_config->apiUrl()), jsonText(terminal->storeId), jsonText(*terminal->id) });
    return QString::fromUtf8(dumpJson(scope));
}

QString PrinterService::scopeFor(const PrintContext &context) const
{
    return context.scope ? *context.scope : deliveryScope();
}

QString PrinterService::jobFor(const PrintContext &context)
{
    return context.job ? *context.job : PrintDeliveryStore::newJobId();
}

std::optional<QString> PrinterService::configuredAddressFor(const QString &destination) const
{
    const QStringList parts = destination.split(QLatin1Char(':'));
    const QString first = parts.value(0);
    if (first == QLatin1String("customer")) {
        return nonEmpty(m_config->customerPrinterIp());
    }
    if (first == QLatin1String("dispatch")) {
        return nonEmpty(m_config->dispatchPrinterIp());
    }
    if (first == QLatin1String("kitchen")) {
        return nonEmpty(m_config->kitchenPrinterIps().value(parts.value(1)));
    }
    if (first == QLatin1String("label")) {
        if (parts.value(1) == QLatin1String("__legacy__")) {
            return nonEmpty(m_config->labelPrinterIp());
        }
        return nonEmpty(m_config->labelPrinterIpById().value(parts.value(1)));
    }
    return std::nullopt;
}

PrintJobStanding PrinterService::jobStanding(const QString &job)
{
    QString scope;
    try {
        scope = deliveryScope();
    } catch (const StateError &) {
        return PrintJobStanding::none;
    }
    bool any = false;
    bool unfinished = false;
    bool sending = false;
    bool forStaff = false;
    // Read as it is: a list the ledger shares, looped over as a changeable one, is copied whole.
    const QList<PrintDeliveryRecord> records = m_ledger->listNow(scope);
    for (const PrintDeliveryRecord &r : records) {
        if (r.job != job) {
            continue;
        }
        any = true;
        // A copy in doubt holds only itself: the job's other copies still go out.
        if (r.status == PrintDeliveryStatus::sending) {
            sending = true;
        } else if (r.status == PrintDeliveryStatus::uncertain || r.isHeld()) {
            forStaff = true;
        } else if (!isCompletedPrintDelivery(r.status)) {
            unfinished = true;
        }
    }
    if (!any) {
        return PrintJobStanding::none;
    }
    if (unfinished) {
        return PrintJobStanding::unfinished;
    }
    if (sending) {
        return PrintJobStanding::sending;
    }
    return forStaff ? PrintJobStanding::waitsForStaff : PrintJobStanding::done;
}

QCoro::Task<PrintDeliveryRecord> PrinterService::prepareDelivery(
    QByteArray bytes, PrintDeliveryRequest request)
{
    auto prepare = prepareDeliveries({ { std::move(bytes), std::move(request) } });
    co_return (co_await std::move(prepare)).first();
}

QCoro::Task<QList<PrintDeliveryRecord>> PrinterService::prepareDeliveries(
    QList<PrintCopyBytes> copies)
{
    QList<PrintDeliveryRequest> requests;
    requests.reserve(copies.size());
    for (PrintCopyBytes &copy : copies) {
        if (copy.request.scope != deliveryScope()) {
            throw StateError(kTerminalChanged.toStdString());
        }
        copy.request.payload = QString::fromLatin1(copy.bytes.toBase64());
        requests.append(std::move(copy.request));
    }
    const auto warnWhenNearlyFull = [this] {
        if (m_ledger->nearlyFull()) {
            qCWarning(lcPrinter).noquote() << "Print history is nearly full of unresolved jobs";
            showSnackBar(kNearlyFull);
        }
    };
    QList<PrintDeliveryRecord> records;
    try {
        const DropsTold told(*this);
        records = m_ledger->prepareAllNow(requests);
    } catch (...) {
        // The copies recorded before the refused one may have filled it.
        warnWhenNearlyFull();
        throw;
    }
    warnWhenNearlyFull();
    co_return records;
}

QCoro::Task<bool> PrinterService::dispatchBatch(QList<PrintDeliveryRecord> records)
{
    if (records.isEmpty()) {
        co_return false;
    }
    bool allDone = true;
    bool failedNow = false;
    bool certificateRefused = false;
    QStringList pausedPrinters;
    const PrinterCertificatePins pins(m_config->preferences());
    // A copy completed already (one that left the ledger after it printed among them) needs no
    // delivery.
    QList<PrintDeliveryRecord> pending;
    QList<PrintDeliveryRequest> requests;
    for (const PrintDeliveryRecord &record : std::as_const(records)) {
        if (isCompletedPrintDelivery(record.status)) {
            continue;
        }
        PrintDeliveryRecord owed = record;
        // A copy owed from an earlier try goes where its printer is now; one held waits for staff.
        if (record.status == PrintDeliveryStatus::notSent && !record.isHeld()) {
            auto bind = owedAtAddressNow(*this, record);
            owed = co_await std::move(bind);
        }
        requests.append(requestOf(owed));
        pending.append(std::move(owed));
    }
    // The copies go one after another; each copy's outcome is recorded with the next one's claim.
    const PrintDeliveryStore::SendAt send
        = [this, pending](qsizetype at) { return sendRecord(pending.at(at)); };
    const PrintDeliveryStore::BeforeClaim sameTerminal = [this](const PrintDeliveryRequest &r) {
        if (r.scope != deliveryScope()) {
            throw StateError(kTerminalChanged.toStdString());
        }
    };
    auto delivery = m_ledger->deliverInTurn(std::move(requests), send, sameTerminal);
    QList<PrintDeliveryRecord> delivered;
    {
        const DropsTold told(*this);
        delivered = co_await std::move(delivery);
    }
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const PrintDeliveryRecord &record = pending.at(i);
        const PrintDeliveryRecord &after = delivered.at(i);
        if (!isCompletedPrintDelivery(after.status)) {
            allDone = false;
            // A copy left waiting from before (in doubt) was not sent again: staff were told.
            failedNow = failedNow || after.attempts > record.attempts;
            const QString printer = after.target.value_or(QString());
            if (after.isHeld() && !pausedPrinters.contains(printer)) {
                pausedPrinters << printer;
            }
            certificateRefused
                = certificateRefused || (after.target && pins.offered(*after.target).has_value());
        }
    }
    if (!pausedPrinters.isEmpty()) {
        // Said before the other notices: nothing prints there until staff act.
        qCWarning(lcPrinter).noquote() << "Printing paused for" << pausedPrinters.join(", ");
        showSnackBar(QStringLiteral("Printing to %1 is paused: too many copies there are in "
                                    "doubt. Check the printer, then reprint or close them in "
                                    "Print history.")
                         .arg(pausedPrinters.join(QStringLiteral(", "))));
    } else if (failedNow && certificateRefused) {
        // Paper is not the problem: say what clears the refusal.
        showSnackBar(QStringLiteral("A printer presented a new certificate. A manager can trust "
                                    "it in Settings \u203a Printers, then reprint from Print "
                                    "history."));
    } else if (failedNow) {
        showSnackBar(QStringLiteral(
            "Printing needs attention. Check paper, then reprint from Print history."));
    }
    co_return allDone;
}

QCoro::Task<PrintDeliveryRecord> PrinterService::dispatchPrepared(
    PrintDeliveryRecord record, bool operatorConfirmedReprint)
{
    if (record.scope != deliveryScope()) {
        throw StateError(kTerminalChanged.toStdString());
    }
    const PrintDeliveryStore::Send send = [this, record]() { return sendRecord(record); };
    auto delivery = m_ledger->deliver(requestOf(record), send, operatorConfirmedReprint);
    const DropsTold told(*this);
    co_return co_await std::move(delivery);
}

QCoro::Task<PrintDispatchOutcome> PrinterService::sendRecord(PrintDeliveryRecord record)
{
    const QString lane = record.target.value_or(QString());
    LaneTurn turn(lane);
    co_await turn.taken();
    const QString scope = deliveryScope();
    if (record.scope != scope) {
        co_return PrintDispatchOutcome::notSent;
    }
    const QByteArray bytes = QByteArray::fromBase64(record.payload.value_or(QString()).toLatin1());
    const PrintDispatchOutcome outcome = co_await m_transports->dispatchDeliveryBytes(
        lane, bytes, record.document, record.document + QLatin1Char('_') + record.job);
    if (outcome == PrintDispatchOutcome::notSent) {
        notePrinterFailed(lane);
    } else if (outcome == PrintDispatchOutcome::dispatched) {
        printerFailures().remove(lane);
    }
    co_return outcome;
}

QCoro::Task<void> PrinterService::inLane(QString target, std::function<QCoro::Task<void>()> job)
{
    LaneTurn turn(target);
    co_await turn.taken();
    co_await job();
}

QCoro::Task<PrintDeliveryRecord> PrinterService::retryPrintDelivery(
    PrintDeliveryRecord record, bool operatorConfirmedReprint)
{
    const QList<PrintDeliveryRecord> stored = m_ledger->listNow(deliveryScope());
    const QString id = record.id();
    const auto found = std::find_if(
        stored.begin(), stored.end(), [&id](const PrintDeliveryRecord &r) { return r.id() == id; });
    if (found == stored.end()) {
        throw StateError("This print job is no longer available.");
    }
    if (record.scope != deliveryScope()) {
        throw StateError(kOtherTerminal.toStdString());
    }
    auto rebind = boundToAddressNow(*this, *found);
    const PrintDeliveryRecord current = co_await std::move(rebind);
    if (!current.hasTarget()) {
        throw StateError("Select a printer in Settings before retrying.");
    }
    auto dispatch = dispatchPrepared(current, operatorConfirmedReprint);
    co_return co_await std::move(dispatch);
}

QCoro::Task<PrintDeliveryRecord> PrinterService::resolvePrintDelivery(PrintDeliveryRecord record)
{
    const QString scope = deliveryScope();
    if (record.scope != scope) {
        // A copy set aside from an earlier pairing may be closed by staff, in its own ledger.
        const QList<PrintDeliveryRecord> setAside = m_ledger->listSetAsideNow(scope);
        const bool isSetAside = std::any_of(setAside.begin(), setAside.end(),
            [&record](const auto &r) { return r.scope == record.scope && r.id() == record.id(); });
        if (!isSetAside) {
            throw StateError(kOtherTerminal.toStdString());
        }
    }
    auto resolve = m_ledger->resolve(record.destination, record.job, record.scope);
    co_return co_await std::move(resolve);
}

QCoro::Task<int> PrinterService::resolveAllPrintDeliveries()
{
    const QString scope = deliveryScope();
    QStringList scopes { scope };
    // Print history lists the copies set aside from earlier pairings too: they close with the
    // rest.
    for (const PrintDeliveryRecord &r : m_ledger->listSetAsideNow(scope)) {
        if (!scopes.contains(r.scope)) {
            scopes << r.scope;
        }
    }
    int closed = 0;
    for (const QString &one : std::as_const(scopes)) {
        auto resolveAll = m_ledger->resolveAll(one);
        closed += co_await std::move(resolveAll);
    }
    co_return closed;
}

QCoro::Task<QList<PrintDeliveryRecord>> PrinterService::getPrintDeliveries()
{
    const QString scope = deliveryScope();
    QList<PrintDeliveryRecord> records = m_ledger->listNow(scope);
    // The copies an earlier pairing left waiting, shown so that staff can check and close them;
    // without their bytes, as they never print here.
    for (PrintDeliveryRecord r : m_ledger->listSetAsideNow(scope)) {
        r.payload.reset();
        records.append(std::move(r));
    }
    co_return records;
}

QCoro::Task<void> PrinterService::warnOnPendingDeliveries()
{
    const auto &terminal = m_config->terminalDetails();
    if (!terminal || !terminal->id || terminal->id->isEmpty()) {
        co_return;
    }
    // First the copies of the last day recorded and never sent (a run the program ended before
    // it finished) go out from the ledger's own bytes: nothing of them left, so nothing prints
    // twice. Each printer has its own run, all at once: one that does not answer holds up no
    // other. What does not go out waits in Print history, and the notice below tells staff.
    try {
        const QDateTime since = Clock::instance().now().toUTC().addSecs(-kPendingWarningSeconds);
        QStringList printers;
        QHash<QString, QList<PrintDeliveryRecord>> unsent;
        const QList<PrintDeliveryRecord> records = m_ledger->listNow(deliveryScope());
        for (const PrintDeliveryRecord &stored : records) {
            if (stored.status == PrintDeliveryStatus::prepared && stored.attempts == 0
                && stored.hasTarget() && stored.payload && stored.updated > since) {
                // Its printer may have been given another address since it was recorded.
                auto bind = owedAtAddressNow(*this, stored);
                const PrintDeliveryRecord r = co_await std::move(bind);
                if (!unsent.contains(*r.target)) {
                    printers << *r.target;
                }
                unsent[*r.target] << r;
            }
        }
        std::vector<QCoro::Task<bool>> runs;
        for (const QString &printer : std::as_const(printers)) {
            qCInfo(lcPrinter).noquote() << "Sending" << unsent.value(printer).size()
                                        << "copies recorded and never sent to" << printer;
            runs.push_back(dispatchBatch(unsent.value(printer)));
        }
        for (QCoro::Task<bool> &run : runs) {
            try {
                co_await std::move(run);
            } catch (...) {
                utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
            }
        }
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
    try {
        // Copies another registration of this terminal left waiting are in no printing run of
        // this one: staff hear how many there are, first, and find them in Print history.
        const qsizetype setAside = m_ledger->listSetAsideNow(deliveryScope()).size();
        if (setAside > 0) {
            qCWarning(lcPrinter).noquote()
                << setAside << "copies of an earlier pairing wait in Print history, set aside";
            showSnackBar(setAsideNotice(setAside));
        }
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
    try {
        const QList<PrintDeliveryRecord> records = m_ledger->listNow(deliveryScope());
        const QDateTime since = Clock::instance().now().toUTC().addSecs(-kPendingWarningSeconds);
        const bool pending
            = std::any_of(records.begin(), records.end(), [&since](const PrintDeliveryRecord &r) {
                  return isOpenPrintDelivery(r.status) && r.updated > since;
              });
        if (pending) {
            showSnackBar(QStringLiteral(
                "Saved printing needs attention. Check paper, then retry from Print history."));
        }
    } catch (...) {
        showSnackBar(QStringLiteral(
            "Print history could not be loaded. Open Print history before printing."));
    }
}

bool PrinterService::printerKnownDead(const QString &target)
{
    const auto failed = printerFailures().constFind(target);
    return failed != printerFailures().cend()
        && (failed->unanswered || Clock::instance().elapsed() - failed->at < kKnownDeadFor);
}

void PrinterService::notePrinterFailed(const QString &target)
{
    KnownPrinterFailure &failure = printerFailures()[target];
    failure.at = Clock::instance().elapsed();
    failure.unanswered = false;
}

void PrinterService::notePrinterUnanswered(const QString &target)
{
    KnownPrinterFailure &failure = printerFailures()[target];
    failure.at = Clock::instance().elapsed();
    failure.unanswered = true;
}

bool PrinterService::printerBeingChecked(const QString &target)
{
    const auto failed = printerFailures().constFind(target);
    return failed != printerFailures().cend() && failed->checking;
}

void PrinterService::forgetPrinterFailures()
{
    printerFailures().clear();
    ++printerFailuresEra();
}

bool PrinterService::skipsKnownDeadPrinter(const QString &target)
{
    if (!printerKnownDead(target)) {
        return false;
    }
    KnownPrinterFailure &failure = printerFailures()[target];
    if (failure.unanswered && !failure.checking
        && Clock::instance().elapsed() - failure.at >= kKnownDeadFor) {
        // Learnt in the background: a receipt that waited to learn it would cost its caller the
        // whole wait again while the printer still does not read.
        failure.checking = true;
        auto check
            = checkPrinterReads(m_config, m_transports->setup(), target, printerFailuresEra());
        Q_UNUSED(check); // runs on by itself and frees itself at its end
    }
    return true;
}

PrintDeliveryRecord PrinterService::holdForStaff(const PrintDeliveryRecord &record)
{
    const DropsTold told(*this);
    return m_ledger->holdNow(record);
}

void PrinterService::showSnackBar(const QString &message)
{
    ToastState &state = toastState();
    if (!state.presenter.available || !state.presenter.available()) {
        return;
    }
    const std::chrono::milliseconds now = Clock::instance().elapsed();
    if (state.lastShown && now - *state.lastShown < kToastThrottle) {
        return;
    }
    state.lastShown = now;
    if (!state.dropped.isEmpty()) {
        // Lost copies are said first, whatever else asked to be said now.
        state.presenter.show(droppedNotice(std::exchange(state.dropped, {})));
        return;
    }
    state.presenter.show(message);
}

void PrinterService::tellOfCopiesInDoubt(bool afterDamage)
{
    QStringList orders;
    for (const PrintDeliveryRecord &r : m_ledger->takeHeldInDoubt()) {
        qCWarning(lcPrinter).noquote()
            << QStringLiteral("The damaged print history lost the state of the %1 copy of %2 for "
                              "%3: it waits for staff in doubt")
                   .arg(r.document, whatCopy(r),
                       r.printerName.value_or(r.target.value_or(QString())));
        if (!orders.contains(whatCopy(r))) {
            orders << whatCopy(r);
        }
    }
    ToastState &state = toastState();
    if ((orders.isEmpty() && !afterDamage) || !state.presenter.available
        || !state.presenter.available()) {
        return;
    }
    if (orders.isEmpty()) {
        state.lastShown = Clock::instance().elapsed();
        state.presenter.show(QStringLiteral(
            "Print history was damaged and may have lost copies that had not printed. Check the "
            "last orders' tickets, then print any that are missing again from the orders."));
        return;
    }
    // Not held back by the other notices' pause: nothing else tells of these copies, so every
    // order is named.
    state.lastShown = Clock::instance().elapsed();
    state.presenter.show(
        QStringLiteral("Print history was damaged and lost whether these printed: %1. Check "
                       "them, then reprint or close them in Print history.")
            .arg(orders.join(QStringLiteral(", "))));
}

void PrinterService::setPrintingToastPresenter(PrintingToastPresenter presenter)
{
    toastState().presenter = std::move(presenter);
    toastState().lastShown.reset();
    toastState().dropped.clear();
    toastState().droppedLately.clear();
    toastState().droppedSince.reset();
}

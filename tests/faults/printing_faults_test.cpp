// The printing domain of the fault suite: an evening of orders (counter and web orders, label runs
// of up to 600) printed automatically by the real print manager to fake printers on 127.0.0.1,
// while the seed decides what each printer does (works, resets, never reads, refuses, answers
// slowly, resets for a while then works) and when the program is restarted from what it stored.
#include "fault_schedule.h"
#include "staff_notices.h"

#include "manual_clock.h"
#include "receipt_orders.h"
#include "transport_fixture.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/print_ledger_database.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"
#include "utils/logging.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace printing_faults {

using faults::Schedule;
using faults::Violations;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

enum class Behaviour { works, resets, stalls, refuses, slow, flaps, off };

const char *nameOf(Behaviour b)
{
    switch (b) {
    case Behaviour::works:
        return "works";
    case Behaviour::resets:
        return "resets every connection";
    case Behaviour::stalls:
        return "takes connections and never reads";
    case Behaviour::refuses:
        return "refuses connections";
    case Behaviour::slow:
        return "takes one connection at a time, slowly";
    case Behaviour::flaps:
        return "resets for a stretch of the evening, then works";
    case Behaviour::off:
        return "is switched off for a stretch of the evening, then on again";
    }
    return "?";
}

const char *kindOf(Behaviour b)
{
    switch (b) {
    case Behaviour::resets:
        return "printing.printer_resets";
    case Behaviour::stalls:
        return "printing.printer_stalls";
    case Behaviour::refuses:
        return "printing.printer_refuses";
    case Behaviour::slow:
        return "printing.printer_slow";
    case Behaviour::flaps:
        return "printing.printer_flaps";
    case Behaviour::off:
        return "printing.customer_printer_off";
    case Behaviour::works:
        break;
    }
    return "printing.printer_works";
}

// One printer of the evening: a kitchen station, the label, dispatch or customer receipt printer.
struct Printer
{
    QString station; // the kitchen station's id; empty for the other printers
    QString sharedStation; // a second station whose printer is at the same address; empty: none
    QString ip;
    Behaviour behaviour = Behaviour::works;
    int flapFrom = 0; // orders [flapFrom, flapTo) meet a resetting or switched-off printer
    int flapTo = 0;
    std::unique_ptr<FakePrinter> fake = std::make_unique<FakePrinter>();

    // The kitchen stations that print here.
    QStringList stations() const
    {
        QStringList all;
        for (const QString &s : { station, sharedStation }) {
            if (!s.isEmpty()) {
                all << s;
            }
        }
        return all;
    }
};

struct PlannedOrder
{
    int n = 0;
    bool web = false;
    int labels = 0;
    bool receipt = false; // paid here: its customer receipt prints as the order engine prints it
    // Paid moments after the order before: its receipt comes while a printer that just failed is
    // known dead.
    bool soonAfter = false;
    QStringList stations; // kitchen stations its products go to
    QString id() const { return QStringLiteral("o%1").arg(n); }
    qint64 number() const { return 7000000 + n; }
};

// Receipts from memory, as the back office would answer them for the planned orders.
class PlannedReceipts final : public OrderService
{
public:
    PlannedReceipts()
        : OrderService(nullptr, nullptr)
    { }

    QCoro::Task<Order> getReceipt(QString orderId) override
    {
        const PlannedOrder planned = orders.value(orderId);
        Order o = receipt_orders::paidByCard();
        o.id = orderId;
        o.orderId = planned.number();
        o.orderSource
            = receipt_orders::source(planned.web ? QStringLiteral("Web") : QStringLiteral("Till"));
        QList<KitchenPrinter> stations;
        for (const QString &id : planned.stations) {
            KitchenPrinter k;
            k.id = id;
            k.name = QStringLiteral("Station ") + id;
            stations << k;
        }
        const qint64 units = std::max(1, planned.labels);
        OrderProduct pizza = receipt_orders::product(QStringLiteral("Margherita"), units, 9.5);
        pizza.kitchenPrinters = stations;
        o.cartItems = QList<CartItem> { receipt_orders::line(
            QStringLiteral("Margherita"), units, 9.5, { pizza }) };
        co_return o;
    }

    QHash<QString, PlannedOrder> orders;
};

// The world of one seed: the real printer service, print manager and print records over the
// terminal's files, fake printers behind every address, and the evening the seed planned.
class PrintWorld final : public TransportTest
{
public:
    explicit PrintWorld(Schedule &run)
        : m_run(run)
    {
        TransportTest::SetUp();
        // A printer that takes a connection and never reads costs only this wait per copy. It
        // stays several times the slow printer's turnaround (below), which a copy queued behind
        // another connection there waits out before its close.
        options.printerCloseWait = 40ms;
        plan();
        openStores();
        // Registered without the back office's document the store is not kept with the
        // registration, so none is named: the ledger's scope stays the same across restarts, as
        // in a shop.
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->apiKey = QStringLiteral("key");
        terminal->kitchen = true;
        terminal->labelPrinter = true;
        terminal->dispatchPrinter = true;
        awaitTask(config->registerTerminal(terminal));
        for (Printer &p : printers) {
            files->setValue(escpos::PrinterColumns::columnsPrefsKey(p.ip), 42);
            routes.insert(p.ip, Route { p.fake->port(), closed.port() });
            for (const QString &station : p.stations()) {
                awaitTask(config->setKitchenPrinterIp(station, p.ip));
            }
        }
        awaitTask(config->setLabelPrinter(labelPrinter().ip));
        awaitTask(config->setDispatchPrinter(dispatchPrinter().ip));
        awaitTask(config->setCustomerPrinter(customerPrinter().ip));
        PrinterService::setPrintingToastPresenter({ [] { return true; },
            [this](const QString &m) {
                toasts.push_back({ m_run.trail().step(), m });
                // A notice naming printers belongs to their trail; any other to every trail.
                static const QRegularExpression kAddress(QStringLiteral(R"(10\.6\.\d+\.\d+)"));
                QStringList named;
                for (const QRegularExpressionMatch &at : kAddress.globalMatch(m)) {
                    named << at.captured();
                }
                if (named.isEmpty()) {
                    m_run.trail().addNotice(QStringLiteral("notice: ") + m);
                } else {
                    m_run.trail().add(named, QStringLiteral("notice: ") + m);
                }
            } });
        start();
    }

    ~PrintWorld() override
    {
        manager.reset();
        service.reset();
        PrinterService::setPrintingToastPresenter({});
        TransportTest::TearDown();
    }

    void TestBody() override { }

    // The evening: every order's documents printed as they come, the ledger watched after each.
    void run()
    {
        for (const PlannedOrder &o : orders) {
            m_run.trail().setStep(o.n);
            const int gap = m_run.dice().between(6, 90);
            clock.advance(std::chrono::seconds(o.soonAfter ? 6 + gap % 7 : gap));
            setModesFor(o.n);
            if (restarts.contains(o.n)) {
                restart(o.n);
            }
            if (o.n == rePairAt) {
                rePair();
            }
            if (diskFull && (o.n == fullFrom || o.n == fullTo || restarts.contains(o.n))) {
                setDiskFull(o.n >= fullFrom && o.n < fullTo);
            }
            if (o.n == staffReprintAt) {
                reprintHeldReceipts();
            }
            printAll(o);
            watchLedger();
        }
        m_run.trail().setStep(int(orders.size()) + 1);
        for (const Printer &p : printers) {
            if (p.behaviour == Behaviour::works || p.behaviour == Behaviour::slow
                || (p.behaviour == Behaviour::off && workedFor(p, int(orders.size())))) {
                waitUntil(
                    [&p] { return p.fake->closedConnectionCount() == p.fake->connectionCount(); },
                    60s);
            }
        }
        watchLedger();
    }

    // How many times bytes of the order reached the printer.
    int received(const Printer &p, const PlannedOrder &o) const
    {
        const QByteArray number = QByteArray::number(o.number());
        int n = 0;
        for (const QByteArray &bytes : p.fake->connections()) {
            n += !bytes.isEmpty() && bytes.contains(number) ? 1 : 0;
        }
        return n;
    }
    // The copies of the order the printer is owed.
    int expected(const Printer &p, const PlannedOrder &o) const
    {
        if (&p == &labelPrinter()) {
            return o.labels;
        }
        if (&p == &dispatchPrinter()) {
            return o.web ? 1 : 0;
        }
        if (&p == &customerPrinter()) {
            return o.receipt ? 1 : 0;
        }
        const QStringList here = p.stations();
        return int(std::count_if(
            here.begin(), here.end(), [&o](const QString &s) { return o.stations.contains(s); }));
    }
    // How many times the station's ticket of the order reached the printer: a kitchen ticket is
    // headed with its station's name.
    int receivedFor(const Printer &p, const PlannedOrder &o, const QString &station) const
    {
        const QByteArray number = QByteArray::number(o.number());
        const QByteArray name = QStringLiteral("Station %1").arg(station).toUtf8();
        int n = 0;
        for (const QByteArray &bytes : p.fake->connections()) {
            n += bytes.contains(number) && bytes.contains(name) ? 1 : 0;
        }
        return n;
    }
    // The printer worked for that order (its copies must print).
    bool workedFor(const Printer &p, int n) const
    {
        switch (p.behaviour) {
        case Behaviour::works:
        case Behaviour::slow:
            return true;
        case Behaviour::flaps:
        case Behaviour::off:
            return n < p.flapFrom || n >= p.flapTo;
        default:
            return false;
        }
    }
    // The order came while the disk was full, none of its copies reached the printer, and staff
    // were told that printing was held for want of room: the ledger refused to record it, as it
    // must rather than print what it cannot keep. The notice that counts says the device has no
    // room left ("...has run out of storage on this device..."); one calling copies lost when
    // Print history ran out of room speaks of its bound of records, not of the disk.
    bool refusedForRoom(const Printer &p, const PlannedOrder &o) const
    {
        static const QRegularExpression kFull(
            QStringLiteral(R"(\b(out of storage|(disk|storage) is full)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        return diskFull && o.n >= fullFrom && o.n < fullTo && received(p, o) == 0
            && noticeSince(o.n, kFull);
    }
    // A notice shown to staff at or after that order's step whose text matches.
    bool noticeSince(int step, const QRegularExpression &text = {}) const
    {
        return std::any_of(toasts.begin(), toasts.end(), [&](const auto &t) {
            return t.first >= step && (text.pattern().isEmpty() || text.match(t.second).hasMatch());
        });
    }

    const Printer &labelPrinter() const { return printers.at(printers.size() - 3); }
    const Printer &dispatchPrinter() const { return printers.at(printers.size() - 2); }
    const Printer &customerPrinter() const { return printers.back(); }

    // The order's customer receipt was asked for while its printer was known dead: it was
    // recorded and held, and staff were told to reprint it from Print history.
    bool heldForStaff(const Printer &p, const PlannedOrder &o) const
    {
        return &p == &customerPrinter() && heldReceipts.contains(o.n);
    }

    std::vector<PlannedOrder> orders;
    // The kitchen stations, then the label, dispatch and customer receipt printers.
    std::vector<Printer> printers;
    // Orders whose receipt was held for staff: how many of its copies the printer had received
    // when it was first held.
    std::map<int, int> heldReceipts;
    // Orders whose held receipt staff reprinted from Print history: how many times.
    std::map<int, int> staffReprints;
    int staffReprintAt = 0; // the order before which staff reprint held receipts; 0: never
    std::vector<std::pair<int, QString>> toasts; // step, text
    // The ledger as last seen: each copy's status, by record id.
    std::map<QString, PrintDeliveryRecord> lastSeen;
    // Copies that left the ledger while still open (never printed): the record and the step.
    std::vector<std::pair<PrintDeliveryRecord, int>> leftOpen;
    // Orders a notice said lost copies while the ledger still held them all: order, notice.
    std::vector<std::pair<QString, QString>> falseLosses;
    // The stretch of orders [fullFrom, fullTo) that came while the disk was full.
    bool diskFull = false;
    int fullFrom = 0;
    int fullTo = 0;
    int rePairAt = 0; // the order before which the terminal is paired again; 0: never

    // Whether the ledger dropped a copy of `o` for `p` that never printed.
    bool droppedFromHistory(const Printer &p, const PlannedOrder &o) const
    {
        for (const auto &[record, step] : leftOpen) {
            if (record.target == p.ip && record.order == QString::number(o.number())) {
                return true;
            }
        }
        return false;
    }
    QList<PrintDeliveryRecord> finalLedger;

private:
    void plan()
    {
        faults::Dice &dice = m_run.dice();
        const bool manyResetting = m_run.has("printing.many_resetting_printers", 0.08);
        const bool longEvening = m_run.has("printing.long_evening_paused", 0.08);
        const bool hugeLabels = m_run.has("printing.huge_label_order", 0.1);
        const bool restartsOn = m_run.has("printing.restart", 0.3);
        diskFull = m_run.hasBeside("printing.disk_full", 0.15);
        damagePages = m_run.has("printing.ledger_page_overwritten", 0.15);
        damageCut = m_run.has("printing.ledger_cut", 0.1);
        for (const auto &[on, kind] :
            { std::pair { manyResetting, "printing.many_resetting_printers" },
                std::pair { longEvening, "printing.long_evening_paused" },
                std::pair { hugeLabels, "printing.huge_label_order" },
                std::pair { restartsOn, "printing.restart" } }) {
            if (on) {
                m_run.use(kind);
            }
        }
        int faulty = dice.between(0, 3);
        if (manyResetting) {
            faulty = 5;
        } else if (longEvening) {
            faulty = std::max(faulty, 2);
        }
        // The disk fills once a printer that refuses has left copies unsent in Print history:
        // then the ledger has copies it may drop for room.
        if (diskFull) {
            faulty = std::max(faulty, 1);
        }
        Printer k1;
        k1.station = QStringLiteral("k1");
        k1.ip = QStringLiteral("10.6.0.1");
        printers.push_back(std::move(k1));
        static const Behaviour kFaults[] = { Behaviour::resets, Behaviour::stalls,
            Behaviour::refuses, Behaviour::slow, Behaviour::flaps };
        // Five printers that reset need more than a hundred orders to fill what they may hold.
        const int drawnCount = longEvening ? dice.between(380, 520)
            : manyResetting                ? dice.between(110, 160)
                                           : dice.between(20, 100);
        const int count
            = diskFull ? std::max(drawnCount, m_run.sideDice().between(40, 80)) : drawnCount;
        for (int i = 0; i < faulty; ++i) {
            Printer p;
            p.station = QStringLiteral("s%1").arg(i + 2);
            p.ip = QStringLiteral("10.6.0.%1").arg(i + 2);
            const Behaviour drawn = kFaults[dice.between(0, 4)];
            // Those that must reset do: all of them for the many, two for the long evening.
            p.behaviour = manyResetting || (longEvening && i < 2) ? Behaviour::resets
                : diskFull && i == 0                              ? Behaviour::refuses
                                                                  : drawn;
            m_run.use(kindOf(p.behaviour));
            p.flapFrom = dice.between(1, count);
            p.flapTo = p.flapFrom + dice.between(5, 60);
            printers.push_back(std::move(p));
        }
        for (const char *ip : { "10.6.1.1", "10.6.2.1", "10.6.3.1" }) {
            Printer p;
            p.ip = QLatin1String(ip);
            printers.push_back(std::move(p));
        }
        for (const Printer &p : printers) {
            if (&p == &printers.back()) {
                continue; // the customer receipt printer is told of with the receipts
            }
            m_run.trail().add({ p.ip },
                QStringLiteral("printer %1%2 %3")
                        .arg(p.ip,
                            p.station.isEmpty() ? QString()
                                                : QStringLiteral(" (station %1)").arg(p.station),
                            QLatin1String(nameOf(p.behaviour)))
                    + (p.behaviour == Behaviour::flaps
                            ? QStringLiteral(" (orders %1 to %2)").arg(p.flapFrom).arg(p.flapTo - 1)
                            : QString()));
        }
        if (diskFull) {
            fullFrom = m_run.sideDice().between(count / 2, count - 5);
            fullTo = fullFrom + m_run.sideDice().between(5, 20);
            m_run.trail().add({},
                QStringLiteral("the disk is full from order %1 to order %2")
                    .arg(fullFrom)
                    .arg(fullTo - 1));
        }
        if (m_run.hasBeside("printing.re_pairing", 0.12)) {
            rePairAt = m_run.sideDice().between(2, count);
            m_run.trail().add({},
                QStringLiteral("the terminal is paired with another shop before order %1")
                    .arg(rePairAt));
        }
        // Two stations of the kitchen print on one printer: its address is set for both.
        const bool sharing = m_run.hasBeside("printing.shared_address", 0.15);
        if (sharing) {
            Printer &host = printers.at(std::size_t(m_run.sideDice().between(0, faulty)));
            host.sharedStation = QStringLiteral("t1");
            m_run.use("printing.shared_address");
            m_run.trail().add({ host.ip },
                QStringLiteral("station t1 prints at %1 beside station %2")
                    .arg(host.ip, host.station));
        }
        const int hugeAt = dice.between(1, count);
        for (int n = 1; n <= count; ++n) {
            PlannedOrder o;
            o.n = n;
            o.web = dice.chance(0.4);
            o.labels = dice.chance(0.3) ? dice.between(1, 4) : 0;
            if (hugeLabels && n == hugeAt) {
                o.labels = dice.between(450, 600);
            }
            o.stations << QStringLiteral("k1");
            for (const Printer &p : printers) {
                if (!p.station.isEmpty() && p.station != QLatin1String("k1")
                    && dice.chance(manyResetting || longEvening ? 0.95 : 0.7)) {
                    o.stations << p.station;
                }
            }
            if (sharing && m_run.sideDice().chance(0.6)) {
                o.stations << QStringLiteral("t1");
            }
            orders.push_back(o);
            receipts->orders.insert(o.id(), o);
            if (restartsOn && dice.chance(0.05)) {
                restarts.insert(n);
            }
        }
        planReceipts(count);
    }

    // A few orders are paid here and print their customer receipt; the receipt printer may be
    // switched off (or reset) for a stretch of the evening, or die for the rest of it. Drawn from
    // the side dice, so the kept seeds play their evenings as before when this is off.
    void planReceipts(int count)
    {
        if (!m_run.hasBeside("printing.customer_receipts", 0.4)) {
            return;
        }
        m_run.use("printing.customer_receipts");
        faults::Dice &side = m_run.sideDice();
        Printer &customer = printers.back();
        const auto pay = [this](int n, bool soon) {
            if (n >= 1 && n <= int(orders.size())) {
                PlannedOrder &o = orders.at(std::size_t(n - 1));
                o.receipt = true;
                o.soonAfter = o.soonAfter || soon;
                receipts->orders.insert(o.id(), o);
            }
        };
        if (!m_run.hasBeside("printing.customer_printer_off", 0.6)) {
            for (int i = side.between(2, 5); i > 0; --i) {
                pay(side.between(1, count), false);
            }
        } else {
            m_run.use("printing.customer_printer_off");
            customer.behaviour = side.chance(0.7) ? Behaviour::off : Behaviour::flaps;
            customer.flapFrom = side.between(2, count);
            const bool dies = side.chance(0.25);
            customer.flapTo = dies ? count + 1 : customer.flapFrom + side.between(2, 12);
            // Receipts paid one after another as the printer goes off: the first finds it off,
            // the next ones find it known dead.
            const int first = customer.flapFrom - side.between(0, 2);
            const int last = customer.flapFrom + side.between(1, 4);
            for (int n = first; n <= last; ++n) {
                pay(n, n > first);
            }
            // And some after it is on again, the first soon after the last failure.
            const int after = customer.flapTo + side.between(-1, 1);
            for (int i = side.between(1, 3), n = after; i > 0; --i, n += side.between(1, 4)) {
                pay(n, n == after);
            }
            if (!dies && side.chance(0.6)) {
                const int at = customer.flapTo + side.between(1, 4);
                if (at <= count) {
                    restarts.insert(at);
                }
            }
            if (!dies && m_run.hasBeside("printing.staff_reprint_held", 0.5)) {
                staffReprintAt = customer.flapTo + side.between(1, 8);
            }
        }
        m_run.trail().add({ customer.ip },
            QStringLiteral("printer %1 (customer receipts) %2")
                    .arg(customer.ip, QLatin1String(nameOf(customer.behaviour)))
                + (customer.behaviour == Behaviour::works ? QString()
                                                          : QStringLiteral(" (orders %1 to %2)")
                                                                .arg(customer.flapFrom)
                                                                .arg(customer.flapTo - 1)));
    }

    void start()
    {
        records = std::make_shared<TrackReceiptsController>(files);
        records->onInit();
        service = makeService();
        const auto kept = records;
        manager
            = std::make_shared<PrintManager>(service, receipts, config, [kept] { return kept; });
        waitUntil([this] { return records->loaded(); });
    }

    // The terminal's stores over files in the run's folder: preferences (the print records among
    // them) and the print ledger beside them. The credentials stay in memory across restarts.
    void openStores()
    {
        files = std::make_shared<SettingsPreferencesStore>(
            tempPath(QStringLiteral("preferences.ini")));
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":false})", files, credentials);
    }

    // The program is ended between two orders and started again over what it stored; the order
    // engine's first pass then announces the orders of the last minutes again.
    void restart(int n)
    {
        m_run.trail().add({}, QStringLiteral("the program is killed and started again"));
        manager.reset();
        service.reset();
        records.reset();
        config.reset();
        files.reset();
        PrinterService::forgetPrinterFailures();
        damageLedger();
        openStores();
        start();
        watchLedger();
        awaitTask(service->warnOnPendingDeliveries());
        watchLedger();
        // The orders of the last minutes, of this pairing.
        for (int back = std::max({ 1, n - 4, rePairAt }); back < n; ++back) {
            printAll(orders.at(std::size_t(back - 1)));
            watchLedger();
        }
    }

    // While the program is down its ledger file may be damaged: a page overwritten, or the file
    // cut short.
    void damageLedger()
    {
        const bool page = damagePages && m_run.dice().chance(0.5);
        const bool cut = damageCut && m_run.dice().chance(0.5);
        if (!page && !cut) {
            return;
        }
        // The ledger's last user is gone; the next look-up closes its file.
        PrintLedgerDatabase::forPreferences(std::make_shared<MemoryPreferencesStore>());
        QFile file(
            PrintLedgerDatabase::fileNameBeside(tempPath(QStringLiteral("preferences.ini"))));
        if (!file.open(QIODevice::ReadWrite) || file.size() < 2 * kPage) {
            return;
        }
        const qint64 pages = file.size() / kPage;
        if (page) {
            const qint64 at = m_run.dice().between(1, int(pages) - 1);
            QByteArray noise(kPage, Qt::Uninitialized);
            for (char &c : noise) {
                c = char(m_run.dice().next());
            }
            file.seek(at * kPage);
            file.write(noise);
            m_run.use("printing.ledger_page_overwritten");
            m_run.trail().add({},
                QStringLiteral("page %1 of %2 of the print ledger is overwritten")
                    .arg(at)
                    .arg(pages));
        }
        if (cut) {
            const qint64 keep = m_run.dice().between(1, int(pages) - 1) * kPage;
            file.resize(keep);
            m_run.use("printing.ledger_cut");
            m_run.trail().add({},
                QStringLiteral("the print ledger is cut to %1 of %2 pages")
                    .arg(keep / kPage)
                    .arg(pages));
        }
    }

    void setModesFor(int n)
    {
        for (Printer &p : printers) {
            FakePrinter::Mode mode = FakePrinter::Mode::Accept;
            switch (p.behaviour) {
            case Behaviour::resets:
                mode = FakePrinter::Mode::ResetOnData;
                break;
            case Behaviour::stalls:
                mode = FakePrinter::Mode::Stall;
                break;
            case Behaviour::refuses:
                mode = FakePrinter::Mode::Refuse;
                break;
            case Behaviour::slow:
                p.fake->setOneAtATime(true, 5ms);
                break;
            case Behaviour::flaps:
                mode = workedFor(p, n) ? FakePrinter::Mode::Accept : FakePrinter::Mode::ResetOnData;
                if (n == p.flapFrom || n == p.flapTo) {
                    m_run.trail().add({ p.ip },
                        QStringLiteral("printer %1 %2")
                            .arg(p.ip,
                                workedFor(p, n) ? QStringLiteral("works again")
                                                : QStringLiteral("starts resetting")));
                }
                break;
            case Behaviour::off:
                mode = workedFor(p, n) ? FakePrinter::Mode::Accept : FakePrinter::Mode::Refuse;
                if (n == p.flapFrom || n == p.flapTo) {
                    m_run.trail().add({ p.ip },
                        QStringLiteral("printer %1 %2")
                            .arg(p.ip,
                                workedFor(p, n) ? QStringLiteral("is on again")
                                                : QStringLiteral("is switched off")));
                }
                break;
            case Behaviour::works:
                break;
            }
            p.fake->setMode(mode);
        }
    }

    // Staff pair the terminal with another shop (another terminal id) while copies wait, and set
    // its printers again. Like the first registration it names no store: registered without the
    // back office's document the store is not kept, so one named here would be gone at the next
    // start, and the new pairing's own copies would be set aside as an earlier pairing's.
    void rePair()
    {
        m_run.use("printing.re_pairing");
        m_run.trail().add({}, QStringLiteral("the terminal is paired again, as T9"));
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T9");
        terminal->apiKey = QStringLiteral("key9");
        terminal->kitchen = true;
        terminal->labelPrinter = true;
        terminal->dispatchPrinter = true;
        awaitTask(config->registerTerminal(terminal));
        for (const Printer &p : printers) {
            for (const QString &station : p.stations()) {
                awaitTask(config->setKitchenPrinterIp(station, p.ip));
            }
        }
        awaitTask(config->setLabelPrinter(labelPrinter().ip));
        awaitTask(config->setDispatchPrinter(dispatchPrinter().ip));
        awaitTask(config->setCustomerPrinter(customerPrinter().ip));
        awaitTask(service->warnOnPendingDeliveries());
        watchLedger();
    }

    // The disk under the ledger fills up or is freed. While it is full every write of the
    // ledger's connection (the one every step writes through) fails as SQLite fails on a full
    // disk; the file itself is left as it is.
    void setDiskFull(bool full)
    {
        const std::shared_ptr<PrintLedgerDatabase> ledger
            = PrintLedgerDatabase::forPreferences(files);
        const QString name = QStringLiteral("print-ledger-%1").arg(quintptr(ledger.get()), 0, 16);
        if (!QSqlDatabase::contains(name)) {
            throw std::runtime_error("the print ledger's connection is not where it was");
        }
        QSqlQuery query(QSqlDatabase::database(name, false));
        for (const char *change : { "INSERT", "UPDATE", "DELETE" }) {
            const QString trigger = QStringLiteral("disk_full_%1").arg(QLatin1String(change));
            const bool done = full
                ? query.exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE %2 ON "
                                            "main.print_deliveries BEGIN SELECT RAISE(ABORT, "
                                            "'database or disk is full'); END")
                                 .arg(trigger, QLatin1String(change)))
                : query.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(trigger));
            if (!done) {
                throw std::runtime_error("the disk could not be "
                    + std::string(full ? "filled: " : "freed: ")
                    + query.lastError().text().toStdString());
            }
            query.finish();
        }
        if (full) {
            m_run.use("printing.disk_full");
        }
        m_run.trail().add({},
            full ? QStringLiteral("the disk is full: the ledger can write nothing")
                 : QStringLiteral("room is freed on the disk"));
    }

    void printAll(const PlannedOrder &o)
    {
        std::vector<PrintType> types { PrintType::Kitchen };
        if (o.web) {
            types.push_back(PrintType::Dispatch);
        }
        if (o.labels > 0) {
            types.push_back(PrintType::Label);
        }
        for (const PrintType type : types) {
            QString outcome;
            try {
                outcome = awaitTask(manager->printReceipt(o.id(), type), 120s)
                    ? QStringLiteral("printed")
                    : QStringLiteral("not confirmed");
            } catch (const std::exception &e) {
                outcome = QStringLiteral("failed: ") + QString::fromUtf8(e.what());
                // The order engine ends each automatic print at this boundary: a print that
                // throws is logged, and the log shows staff the failure's own sentence (for a
                // ledger the disk refuses, that printing is paused for want of storage).
                utils::logError(std::current_exception());
            }
            const QString what = type == PrintType::Label
                ? QStringLiteral("%1 labels").arg(o.labels)
                : printTypeName(type);
            m_run.trail().add({ o.id() },
                QStringLiteral("%1 (%2 order, stations %3): %4 %5")
                    .arg(o.id(), o.web ? QStringLiteral("web") : QStringLiteral("counter"),
                        o.stations.join('+'), what, outcome));
        }
        if (o.receipt) {
            printCustomerReceipt(o);
        }
    }

    // The order engine prints the receipt of a paid order; a printer known dead is not tried,
    // the receipt is held for staff.
    void printCustomerReceipt(const PlannedOrder &o)
    {
        const Printer &customer = customerPrinter();
        const bool knownDead = PrinterService::printerKnownDead(customer.ip);
        const int before = received(customer, o);
        QString outcome;
        try {
            const Order order = awaitTask(receipts->getReceipt(o.id()));
            outcome = awaitTask(manager->printReceiptFromCachedOrder(order), 120s)
                ? QStringLiteral("printed")
                : QStringLiteral("not confirmed");
        } catch (const std::exception &e) {
            outcome = QStringLiteral("failed: ") + QString::fromUtf8(e.what());
            utils::logError(std::current_exception());
        }
        // Held: recorded and waiting in Print history. A receipt the ledger could not record (a
        // full disk) is no held one: the order engine may ask for it again.
        if (knownDead && received(customer, o) == before && waitsInHistoryNow(customer, o)) {
            heldReceipts.emplace(o.n, before);
            outcome += QStringLiteral(", held for staff: its printer was known dead");
        }
        m_run.trail().add({ o.id(), customer.ip },
            QStringLiteral("%1: customer receipt at %2 %3").arg(o.id(), customer.ip, outcome));
    }

    // Print history holds an open copy of the order for the printer.
    bool waitsInHistoryNow(const Printer &p, const PlannedOrder &o)
    {
        const QString number = QString::number(o.number());
        try {
            const QList<PrintDeliveryRecord> history = awaitTask(service->getPrintDeliveries());
            return std::any_of(history.begin(), history.end(), [&](const PrintDeliveryRecord &r) {
                return r.order == number && r.target == p.ip && isOpenPrintDelivery(r.status);
            });
        } catch (const std::exception &) {
            return false;
        }
    }

    // Staff open Print history once the receipt printer is on again and reprint every receipt
    // held there.
    void reprintHeldReceipts()
    {
        m_run.use("printing.staff_reprint_held");
        const Printer &customer = customerPrinter();
        QList<PrintDeliveryRecord> history;
        try {
            history = awaitTask(service->getPrintDeliveries());
        } catch (const std::exception &e) {
            m_run.trail().add({}, QStringLiteral("Print history cannot be read: ") + e.what());
            return;
        }
        for (const PrintDeliveryRecord &r : history) {
            if (r.target != customer.ip || !r.isHeld()) {
                continue;
            }
            const int n = int(r.order.value_or(QString()).toLongLong() - 7000000);
            QString outcome;
            try {
                const PrintDeliveryRecord after
                    = awaitTask(service->retryPrintDelivery(r, true), 120s);
                outcome = printDeliveryStatusName(after.status);
                // Staff saw what became of it: a copy that printed may then make room for others
                // without a word, and is no open copy leaving unprinted.
                if (const auto seen = lastSeen.find(after.id()); seen != lastSeen.end()) {
                    seen->second = after;
                }
            } catch (const std::exception &e) {
                outcome = QStringLiteral("failed: ") + QString::fromUtf8(e.what());
            }
            ++staffReprints[n];
            m_run.trail().add({ QStringLiteral("o%1").arg(n), customer.ip },
                QStringLiteral("staff reprint o%1's held receipt from Print history: %2")
                    .arg(n)
                    .arg(outcome));
        }
    }

    // Notes every open copy that left the ledger since it was last looked at.
    void watchLedger()
    {
        QList<PrintDeliveryRecord> now;
        try {
            now = awaitTask(service->getPrintDeliveries());
        } catch (const std::exception &e) {
            m_run.trail().add({}, QStringLiteral("Print history cannot be read: ") + e.what());
            return;
        }
        std::map<QString, PrintDeliveryRecord> seen;
        for (const PrintDeliveryRecord &r : now) {
            seen.emplace(r.id(), r);
        }
        for (const auto &[id, before] : lastSeen) {
            if (!seen.contains(id) && isOpenPrintDelivery(before.status)) {
                leftOpen.push_back({ before, m_run.trail().step() });
                m_run.trail().add(
                    { QStringLiteral("o%1").arg(before.order.value_or("").toLongLong() - 7000000) },
                    QStringLiteral("%1 (%2) left Print history while %3")
                        .arg(before.printerName.value_or(before.destination),
                            before.target.value_or(QString()),
                            printDeliveryStatusName(before.status)));
            }
        }
        // A notice of copies lost for want of room names orders: one whose copies are all still
        // held (none left since it was last looked at, nor before) was told lost falsely.
        static const QRegularExpression kLost(
            QStringLiteral("lost copies"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression kNumber(QStringLiteral(R"(\b7\d{6}\b)"));
        for (; toastsJudged < toasts.size(); ++toastsJudged) {
            const QString &text = toasts[toastsJudged].second;
            if (!kLost.match(text).hasMatch()) {
                continue;
            }
            for (const QRegularExpressionMatch &at : kNumber.globalMatch(text)) {
                const QString number = at.captured();
                const bool left = std::any_of(leftOpen.begin(), leftOpen.end(),
                    [&](const auto &l) { return l.first.order == number; });
                const bool held = std::any_of(seen.begin(), seen.end(), [&](const auto &r) {
                    return r.second.order == number && isOpenPrintDelivery(r.second.status);
                });
                const bool current = number == QString::number(7000000 + m_run.trail().step());
                if (!left && held && !current) {
                    falseLosses.push_back({ number, text });
                    m_run.trail().add({ QStringLiteral("o%1").arg(number.toLongLong() - 7000000) },
                        QStringLiteral("order %1 was told lost while its copies are held")
                            .arg(number));
                }
            }
        }
        lastSeen = std::move(seen);
        finalLedger = now;
    }

    Schedule &m_run;
    faults::StaffNotices m_notices { [this](const QString &m) {
        toasts.push_back({ m_run.trail().step(), m });
        m_run.trail().addNotice(QStringLiteral("error notice: ") + m);
    } };
    testing_support::ManualClock clock;
    std::shared_ptr<PlannedReceipts> receipts = std::make_shared<PlannedReceipts>();
    std::shared_ptr<TrackReceiptsController> records;
    std::shared_ptr<PrinterService> service;
    std::shared_ptr<PrintManager> manager;
    std::shared_ptr<SettingsPreferencesStore> files;
    std::shared_ptr<platform::CredentialStore> credentials
        = std::make_shared<platform::InMemoryCredentialStore>();
    QSet<int> restarts;
    std::size_t toastsJudged = 0;
    bool damagePages = false;
    bool damageCut = false;
    static constexpr qint64 kPage = 4096;
};

// An open copy of the order for the printer in the final ledger.
bool waitsInHistory(const PrintWorld &w, const Printer &p, const PlannedOrder &o)
{
    const QString number = QString::number(o.number());
    return std::any_of(w.finalLedger.begin(), w.finalLedger.end(), [&](const auto &r) {
        return r.order == number && r.target == p.ip && isOpenPrintDelivery(r.status);
    });
}

const faults::Invariants<PrintWorld> &invariants()
{
    static const auto kInvariants
        = faults::Invariants<PrintWorld>()
              .add("working_printer_prints_every_copy_once",
                  [](const PrintWorld &w, const char *name, Violations &out) {
                      for (const Printer &p : w.printers) {
                          for (const PlannedOrder &o : w.orders) {
                              const int want = w.expected(p, o);
                              const int got = w.received(p, o);
                              if (w.workedFor(p, o.n) && want > 0 && got != want
                                  && !w.refusedForRoom(p, o) && !w.heldForStaff(p, o)) {
                                  out.push_back({ name, { o.id(), p.ip },
                                      QStringLiteral("printer %1 worked all along but received "
                                                     "%2 of the %3 copies of %4")
                                          .arg(p.ip)
                                          .arg(got)
                                          .arg(want)
                                          .arg(o.id()) });
                                  return; // the first is enough to follow
                              }
                          }
                      }
                  })
              .add("each_station_on_a_shared_address_prints_its_ticket_once",
                  [](const PrintWorld &w, const char *name, Violations &out) {
                      // A printer two stations share owes each of them its own ticket: one
                      // station's ticket twice does not stand for the other's.
                      for (const Printer &p : w.printers) {
                          if (p.sharedStation.isEmpty()) {
                              continue;
                          }
                          for (const PlannedOrder &o : w.orders) {
                              for (const QString &station : p.stations()) {
                                  if (!o.stations.contains(station)) {
                                      continue;
                                  }
                                  const int got = w.receivedFor(p, o, station);
                                  const bool owed = w.workedFor(p, o.n) && !w.refusedForRoom(p, o);
                                  if (got > 1 || (owed && got != 1)) {
                                      out.push_back({ name, { o.id(), p.ip },
                                          QStringLiteral("printer %1, shared by stations %2, "
                                                         "received station %3's ticket of %4 "
                                                         "%5 times")
                                              .arg(p.ip, p.stations().join(QStringLiteral(" and ")),
                                                  station, o.id())
                                              .arg(got) });
                                      return;
                                  }
                              }
                          }
                      }
                  })
              .add("nothing_printed_twice",
                  [](const PrintWorld &w, const char *name, Violations &out) {
                      for (const Printer &p : w.printers) {
                          for (const PlannedOrder &o : w.orders) {
                              if (w.received(p, o) > w.expected(p, o)) {
                                  out.push_back({ name, { o.id(), p.ip },
                                      QStringLiteral("printer %1 received %2 copies of %3, "
                                                     "which owes it %4")
                                          .arg(p.ip)
                                          .arg(w.received(p, o))
                                          .arg(o.id())
                                          .arg(w.expected(p, o)) });
                                  return;
                              }
                          }
                      }
                  })
              .add("unprinted_copy_waits_in_history_with_notice",
                  [](const PrintWorld &w, const char *name, Violations &out) {
                      for (const Printer &p : w.printers) {
                          // A printer that never reads is the documented exception: its copies
                          // count as sent once the close wait passes.
                          if (p.behaviour == Behaviour::stalls) {
                              continue;
                          }
                          for (const PlannedOrder &o : w.orders) {
                              if (w.expected(p, o) == 0 || w.received(p, o) > 0
                                  || (w.workedFor(p, o.n) && !w.heldForStaff(p, o))) {
                                  continue;
                              }
                              const bool waits = waitsInHistory(w, p, o);
                              // A copy the ledger had to drop for room is judged by the notice
                              // of dropped copies (below).
                              if (!waits
                                  && (w.droppedFromHistory(p, o) || w.refusedForRoom(p, o))) {
                                  continue;
                              }
                              if (!waits || !w.noticeSince(o.n)) {
                                  out.push_back({ name, { o.id(), p.ip },
                                      QStringLiteral("%1's copy for %2 never printed and %3")
                                          .arg(o.id(), p.ip,
                                              waits ? QStringLiteral("staff were never told")
                                                    : QStringLiteral("is not in Print history")) });
                                  return;
                              }
                          }
                      }
                  })
              .add("no_copy_leaves_history_unprinted_silently",
                  [](const PrintWorld &w, const char *name, Violations &out) {
                      // Staff must hear of copies dropped unprinted: a notice naming the printer
                      // or the order and saying they were dropped, shown when they left.
                      for (const auto &[record, step] : w.leftOpen) {
                          const QString ip = record.target.value_or(QString());
                          const QString order = record.order.value_or(QString());
                          // Both in any order: whose copy it was, and that copies were dropped.
                          const QString whose = order.isEmpty() ? QRegularExpression::escape(ip)
                                                                : QRegularExpression::escape(ip)
                                  + QLatin1Char('|') + QRegularExpression::escape(order);
                          const QRegularExpression told(
                              QStringLiteral("^(?=.*(%1))(?=.*(drop|remov|delet|"
                                             "discard|lost|evict|gone|no "
                                             "longer|not kept|make room))")
                                  .arg(whose),
                              QRegularExpression::CaseInsensitiveOption
                                  | QRegularExpression::DotMatchesEverythingOption);
                          if (!w.noticeSince(step, told)) {
                              out.push_back({ name,
                                  { QStringLiteral("o%1").arg(
                                        record.order.value_or("").toLongLong() - 7000000),
                                      ip },
                                  QStringLiteral("%1 (%2) left Print history while %3, and no "
                                                 "notice said so")
                                      .arg(record.printerName.value_or(record.destination), ip,
                                          printDeliveryStatusName(record.status)) });
                              return;
                          }
                      }
                  })
              .add("nothing_prints_by_itself_that_staff_were_told_waits",
                  [](const PrintWorld &w, const char *name, Violations &out) {
                      // A receipt held for staff prints when staff reprint it from Print
                      // history, and never by itself: not at the next start, not when its order
                      // comes round again, not when its printer is back.
                      const Printer &p = w.customerPrinter();
                      for (const auto &[n, before] : w.heldReceipts) {
                          const PlannedOrder &o = w.orders.at(std::size_t(n - 1));
                          const auto reprinted = w.staffReprints.find(n);
                          const int byStaff
                              = reprinted == w.staffReprints.end() ? 0 : reprinted->second;
                          const int got = w.received(p, o);
                          if (got > before + byStaff) {
                              out.push_back({ name, { o.id(), p.ip },
                                  QStringLiteral("%1's customer receipt was held for staff with "
                                                 "%2 copies at printer %3, staff reprinted it "
                                                 "%4 times, and the printer received %5")
                                      .arg(o.id())
                                      .arg(before)
                                      .arg(p.ip)
                                      .arg(byStaff)
                                      .arg(got) });
                              return;
                          }
                      }
                  })
              .add("no_copy_told_lost_while_held",
                  [](const PrintWorld &w, const char *name, Violations &out) {
                      for (const auto &[number, text] : w.falseLosses) {
                          out.push_back(
                              { name, { QStringLiteral("o%1").arg(number.toLongLong() - 7000000) },
                                  QStringLiteral("staff read \"%1\" while Print history still held "
                                                 "every copy of order %2")
                                      .arg(text, number) });
                          return;
                      }
                  });
    return kInvariants;
}

// The ctest run's seeds: the first eight, and kept seeds that once broke an invariant: 2 and 58 (a
// huge label order), 4 and 24 (five printers that reset), 10 (a long evening with paused
// printers), 22 (a huge label order beside a printer that refuses: the labels made room from that
// printer's unprinted tickets), 64 (a ledger cut while the program was down, and a ticket printed
// twice), 107 (a ledger cut), 194 (a ledger cut: copies it held left Print history unnamed), 179
// (five resetting printers filled the shared limit of copies in doubt and paused the working one,
// which held one copy in doubt recovered from a damaged page), 130 and 163 (a ledger cut while a
// printer was paused: an order's kitchen copy was kept, its waiting copies left unnamed), 572 (a
// huge label order made room from a kitchen ticket printed beside a refused one, and the order's
// next round printed it again), 675 (a ledger cut took an order's copy at a printer that never
// reads while its other open copy survived: it left Print history unnamed), 765 (a ledger cut
// left more copies in doubt than the ledger holds: the working printer's next ticket was
// refused), 4700 (copies a first cut left without their details were lost by a second cut, and
// no notice said so), 10397 (an order's copies dropped for room counted its print finished while
// its other copies still waited in doubt; a cut then lost those unnamed), 12 (customer receipts
// held for staff while their printer was switched off printed by themselves at the next start;
// staff reprint held receipts there), 276 (a restart after the terminal was paired again with a
// store named set the new pairing's copies aside, and a kitchen ticket printed twice).
const std::vector<std::uint64_t> kFixedSeeds = faults::firstSeeds(
    8, { 2, 4, 10, 12, 22, 24, 58, 64, 107, 130, 163, 179, 194, 276, 572, 675, 765, 4700, 10397 });

TEST(FaultSuite, Printing)
{
    const faults::MemoryFolders folders;
    faults::runWorlds<PrintWorld>("printing", kFixedSeeds, invariants());
}

} // namespace printing_faults

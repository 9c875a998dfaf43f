// Prints from the order hub inside the running program, to printers on 127.0.0.1: reprints with
// their start and success records as the log pipeline receives them, and the tickets that follow
// a status change.
#include "order_hub_fixture.h"

#include "fake_printer.h"
#include "row_name.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/track_receipts_controller.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/opening_drawer_dialog.h"

#include <QRegularExpression>

namespace {

using namespace hub_root_test;
using hub_documents::hubOrderDocument;
using testing_support::FakePrinter;

const QString kReceipt = QStringLiteral("/api/v3/receipts/7");

// The terminal printing every document, its one kitchen station "Pizza oven".
QByteArray printingTerminal(bool dispatchPrinter)
{
    return QStringLiteral(R"({"data": {"id": "%1", "type": "terminal", "attributes": {
        "name": "Till 1", "enable_logging": true, "customer_receipt": true, "kitchen": true,
        "dispatch_printer": %2, "label_printer": true},
        "relationships": {"store": {"data": {"id": "s-1", "type": "store"}},
        "kitchen_printers": {"data": [{"id": "kp-1", "type": "kitchen_printer"}]}}},
        "included": [%3, {"id": "kp-1", "type": "kitchen_printer",
        "attributes": {"name": "Pizza oven", "duplicate": false}}]})")
        .arg(kTerminalId, dispatchPrinter ? "true" : "false", storeResource(QStringLiteral("s-1")))
        .toUtf8();
}

class OrderHubPrinting : public OrderHubInRoot
{
protected:
    // Signed in on the printing terminal, the hub open on `listed` (none of its lines routed to
    // the kitchen when `routed` is false).
    void openPrinting(bool routed = true, bool dispatchPrinter = true)
    {
        for (FakePrinter *p : { &customer, &dispatch, &kitchen, &label }) {
            const QString address = QStringLiteral("127.0.0.1:%1").arg(p->port());
            prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(address), 42);
        }
        awaitTask(config->setCustomerPrinter(address(customer)));
        awaitTask(config->setDispatchPrinter(address(dispatch)));
        awaitTask(config->setLabelPrinter(address(label)));
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("kp-1"), address(kitchen)));
        // As start-up does: the records of automatic prints.
        printRecords
            = ControllerRegistry::global().put(std::make_shared<TrackReceiptsController>(prefs));
        printRecords->onInit();
        ASSERT_TRUE(waitUntil([&] { return printRecords->loaded(); }));
        HubOrder order = listed;
        if (!routed) {
            order.kitchenPrinter.reset();
        }
        serveFirstPage(hubPage({ order }));
        server.on("GET", kReceipt, FakeResponse::json(hubOrderDocument(order)));

        signInToOrderTaking(printingTerminal(dispatchPrinter));
        ASSERT_TRUE(waitUntil([&] {
            const auto t = config->terminalDetails();
            return t && t->labelPrinter.value_or(false);
        }));
        openHub(false);
        ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
        recorder().clear();
    }

    static QString address(const FakePrinter &p)
    {
        return QStringLiteral("127.0.0.1:%1").arg(p.port());
    }

    void reprint(ReceiptType type)
    {
        awaitTask(hubState().printOrder(type, QStringLiteral("7")), 10s);
    }

    // The log records with this body.
    QList<platform::LogRecord> records(const QString &body) const
    {
        QList<platform::LogRecord> found;
        for (const auto &log : recorder().logs()) {
            if (log.body == body) {
                found.append(log);
            }
        }
        return found;
    }

    QString recorderText() const
    {
        QStringList lines;
        for (const auto &e : recorder().events()) {
            lines << e.message;
            for (const auto &x : e.exceptions) {
                lines << x.value;
            }
        }
        return lines.join(QStringLiteral(" | "));
    }

    QString toastText() const
    {
        const PosToastHost *host = PosToastHost::of(hub());
        return host && host->current() ? host->current()->message() : QString();
    }

    static HubOrder pizzaOrder()
    {
        HubOrder order = hubTakeAway("7", 812);
        order.isWeborder = false;
        order.kitchenPrinter = "kp-1";
        return order;
    }

    HubOrder listed = pizzaOrder();
    std::shared_ptr<TrackReceiptsController> printRecords;

public:
    FakePrinter customer;
    FakePrinter dispatch;
    FakePrinter kitchen;
    FakePrinter label;
};

// "2026-01-05T11:30:00.000Z"
bool isUtcIso(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
    return form.match(text).hasMatch();
}

struct ReprintCase
{
    const char *name;
    ReceiptType type;
    FakePrinter OrderHubPrinting::*printer;
    const char *receiptType;
    const char *start;
    const char *success;
};

void PrintTo(const ReprintCase &c, std::ostream *os)
{
    *os << c.name;
}

class EachDocument : public OrderHubPrinting, public testing::WithParamInterface<ReprintCase>
{
};

// Each document reaches its printer, every time it is asked for, with its two records.
TEST_P(EachDocument, PrintsWithItsStartAndSuccessRecords)
{
    const ReprintCase &c = GetParam();
    openPrinting();
    FakePrinter &printer = this->*c.printer;
    for (int round = 1; round <= 2; ++round) {
        reprint(c.type);
        ASSERT_TRUE(waitUntil([&] { return printer.connectionCount() >= round; }, 5s))
            << "round " << round << ": a reprint never asks whether it printed before";
        ASSERT_EQ(records(QString::fromUtf8(c.success)).size(), round);
    }
    const auto starts = records(QString::fromUtf8(c.start));
    ASSERT_EQ(starts.size(), 2);
    QMap<QString, QString> start = starts.first().attributes;
    EXPECT_TRUE(isUtcIso(start.take(QStringLiteral("initiated_time"))));
    const QMap<QString, QString> expectedStart { { "order_id", "7" },
        { "receipt_type", c.receiptType }, { "print_source", "manual" }, { "terminal_id", "t-31" },
        { "is_weborder", "false" }, { "order_status", "OrderStatus.inKitchen" },
        { "order_source", "unknown" } };
    EXPECT_EQ(start, expectedStart);
    QMap<QString, QString> done = records(QString::fromUtf8(c.success)).first().attributes;
    EXPECT_TRUE(isUtcIso(done.take(QStringLiteral("print_time"))));
    const QMap<QString, QString> expectedDone { { "order_id", "7" },
        { "receipt_type", c.receiptType }, { "print_source", "manual" },
        { "terminal_id", "t-31" } };
    EXPECT_EQ(done, expectedDone);
}

INSTANTIATE_TEST_SUITE_P(Table, EachDocument,
    testing::Values(ReprintCase { "Customer", ReceiptType::customer, &OrderHubPrinting::customer,
                        "customer", "Manual customer receipt print initiated for order 7",
                        "Successfully printed customer receipt for order 7" },
        ReprintCase { "Dispatch", ReceiptType::dispatch, &OrderHubPrinting::dispatch, "dispatch",
            "Manual dispatch receipt print initiated for order 7",
            "Successfully printed dispatch receipt for order 7" },
        ReprintCase { "Kitchen", ReceiptType::kitchen, &OrderHubPrinting::kitchen, "kitchen",
            "Manual kitchen receipt print initiated for order 7",
            "Dispatched kitchen receipt to all routed printers for order 7" },
        ReprintCase { "Label", ReceiptType::label, &OrderHubPrinting::label, "label",
            "Manual label print initiated for order 7", "Dispatched all labels for order 7" }),
    testing_support::rowName);

TEST_F(OrderHubPrinting, NoKitchenStationRoutedIsInformationFor10Seconds)
{
    openPrinting(false);
    reprint(ReceiptType::kitchen);
    const QString text
        = QStringLiteral("No kitchen printers are enabled or routed for this order.");
    const auto found = records(text);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().level, platform::ReportLevel::Info);
    EXPECT_EQ(found.first().attributes.value(QStringLiteral("receipt_type")), "kitchen");
    EXPECT_EQ(toastText(), text);
    EXPECT_EQ(PosToastHost::of(hub())->current()->shownFor(), std::chrono::milliseconds(10000));
    EXPECT_EQ(kitchen.connectionCount(), 0);
}

TEST_F(OrderHubPrinting, LabelsNotConfirmedWarnFor10Seconds)
{
    openPrinting();
    label.setMode(FakePrinter::Mode::Refuse);
    reprint(ReceiptType::label);
    const QString text = QStringLiteral(
        "Labels were not confirmed complete. Check printer settings and printed labels before "
        "reprinting; some labels may already have printed.");
    const auto found = records(text);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().level, platform::ReportLevel::Warning);
    EXPECT_EQ(
        found.first().attributes.value(QStringLiteral("order_status")), "OrderStatus.inKitchen");
    EXPECT_EQ(toastText(), text);
    EXPECT_EQ(PosToastHost::of(hub())->current()->kind(), PosToastKind::warning);
    EXPECT_TRUE(records(QStringLiteral("Dispatched all labels for order 7")).isEmpty());
}

// A dispatch printer turned off and a printer that is not there: the start record only.
TEST_F(OrderHubPrinting, NothingPrintedWritesOnlyTheStartRecord)
{
    openPrinting(true, false);
    reprint(ReceiptType::dispatch);
    EXPECT_EQ(
        records(QStringLiteral("Manual dispatch receipt print initiated for order 7")).size(), 1);
    EXPECT_TRUE(
        records(QStringLiteral("Successfully printed dispatch receipt for order 7")).isEmpty());
    EXPECT_EQ(dispatch.connectionCount(), 0);

    customer.setMode(FakePrinter::Mode::Refuse);
    reprint(ReceiptType::customer);
    EXPECT_EQ(
        records(QStringLiteral("Manual customer receipt print initiated for order 7")).size(), 1);
    EXPECT_TRUE(
        records(QStringLiteral("Successfully printed customer receipt for order 7")).isEmpty());
}

// A reprint asked for while terminal settings are being applied starts once they are.
TEST_F(OrderHubPrinting, AReprintDuringASettingsApplyWaitsForIt)
{
    openPrinting();
    hubState().clearSelection();
    // Taken once the requests before have ended (asked once: a second acquire would fail).
    ASSERT_TRUE(waitUntil([&] { return config->settingsSafety().isSafe(); }, 5s));
    ASSERT_TRUE(config->settingsSafety().acquire());
    bool done = false;
    QCoro::connect(hubState().printOrder(ReceiptType::customer, QStringLiteral("7")), hub(),
        [&done] { done = true; });
    // The reprint runs at once up to its wait at the gate; what it queued runs here.
    spin();
    EXPECT_FALSE(done);
    EXPECT_TRUE(server.requestsTo("GET", kReceipt).isEmpty()) << "nothing while the apply runs";
    config->settingsSafety().release();
    ASSERT_TRUE(waitUntil([&] { return done; }, 10s));
    EXPECT_EQ(server.requestsTo("GET", kReceipt).size(), 1);
    EXPECT_GE(customer.connectionCount(), 1);
}

// Advancing an order to the kitchen prints its dispatch slip and kitchen ticket once; the next
// advance prints nothing.
TEST_F(OrderHubPrinting, AnAdvanceToTheKitchenPrintsItsTicketsOnce)
{
    listed.status = "pending";
    listed.nextStatus = "inkitchen";
    openPrinting();
    HubOrder sent = listed;
    sent.status = "inkitchen";
    sent.nextStatus = "readytocollect";
    server.on("PUT", kOrders + QStringLiteral("/7"), FakeResponse::json(hubOrderDocument(sent)));

    awaitTask(hubState().primaryAction(hubState().orders().first()), 10s);
    const auto puts = server.requestsTo("PUT", kOrders + QStringLiteral("/7"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().body.toStdString(), R"({"order":{"order_status":"inkitchen"}})");
    ASSERT_TRUE(waitUntil(
        [&] { return kitchen.connectionCount() == 1 && dispatch.connectionCount() == 1; }, 5s))
        << kitchen.connectionCount() << " kitchen, " << dispatch.connectionCount() << " dispatch, "
        << server.requestsTo("GET", kReceipt).size() << " receipt reads; "
        << recorderText().toStdString();
    EXPECT_EQ(customer.connectionCount() + label.connectionCount(), 0);

    Order next = hubState().orders().first();
    next.nextStatus = OrderStatusButton { OrderStatus::readyToCollect, std::nullopt, std::nullopt };
    next.currentStatus = OrderStatusButton { OrderStatus::inKitchen, std::nullopt, std::nullopt };
    next.paymentStatus = EnumValue<PaymentStatus>(PaymentStatus::paid);
    awaitTask(hubState().primaryAction(next), 10s);
    EXPECT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/7")).size(), 2);
    // A print after the status change reads the receipt first: that read has been answered and
    // what followed it has run.
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(kitchen.connectionCount(), 1);
    EXPECT_EQ(dispatch.connectionCount(), 1);
}

// An advance to the kitchen that the server refused (or whose answer never came) prints only when
// the server's order did reach the kitchen: the kitchen never cooks an order the server kept.
struct RefusedAdvanceCase
{
    const char *name;
    int status;
    const char *serverStatus; // the order as the receipt read finds it afterwards
    int tickets;
};

void PrintTo(const RefusedAdvanceCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedAdvance : public OrderHubPrinting,
                       public testing::WithParamInterface<RefusedAdvanceCase>
{
};

TEST_P(RefusedAdvance, PrintsOnlyWhatTheServerMoved)
{
    const RefusedAdvanceCase &c = GetParam();
    listed.status = "pending";
    listed.nextStatus = "inkitchen";
    openPrinting();
    HubOrder held = listed;
    held.status = c.serverStatus;
    server.on("GET", kReceipt, FakeResponse::json(hubOrderDocument(held)));
    server.on("PUT", kOrders + QStringLiteral("/7"),
        FakeResponse::json(R"({"errors": [{"detail": "Refused"}]})", c.status));

    awaitTask(hubState().primaryAction(hubState().orders().first()), 10s);
    ASSERT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/7")).size(), 1);
    ASSERT_TRUE(waitForQuietNetwork());
    // The receipt read has been answered and what followed it has run.
    if (c.tickets > 0) {
        ASSERT_TRUE(waitUntil([&] { return kitchen.connectionCount() == c.tickets; }, 5s));
    }
    EXPECT_EQ(kitchen.connectionCount(), c.tickets);
    EXPECT_EQ(dispatch.connectionCount(), c.tickets);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedAdvance,
    testing::Values(RefusedAdvanceCase { "ServerError", 500, "pending", 0 },
        RefusedAdvanceCase { "Conflict", 409, "pending", 0 },
        RefusedAdvanceCase { "ConflictButAnotherTillSentIt", 409, "inkitchen", 1 }),
    testing_support::rowName);

// An advance to the kitchen whose answer comes only after the hub's limit: staff are told its
// outcome is unknown at the limit (the order then still reads pending), and the tickets follow
// what the late answer says, or, when the answer is lost, what the order then reads. The kitchen
// documents stay owed until one of them settles it.
struct LateAdvanceCase
{
    const char *name;
    FakeResponse answer; // given once the limit has passed
    const char *laterStatus; // the order as reads find it after the answer
    int tickets;
    bool stillOwed;
};

void PrintTo(const LateAdvanceCase &c, std::ostream *os)
{
    *os << c.name;
}

class LateAdvance : public OrderHubPrinting, public testing::WithParamInterface<LateAdvanceCase>
{
};

TEST_P(LateAdvance, PrintsOnceWhenTheServerMovedTheOrder)
{
    const LateAdvanceCase &c = GetParam();
    limitStatusChanges(300ms);
    listed.status = "pending";
    listed.nextStatus = "inkitchen";
    openPrinting();
    const QString put = kOrders + QStringLiteral("/7");
    auto answer = std::make_shared<CompletionSignal>();
    FakeResponse late = c.answer;
    server.on("PUT", put, late.until(answer));

    awaitTask(hubState().primaryAction(hubState().orders().first()), 5s);
    EXPECT_FALSE(hubState().isSending());
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Status unknown")))
        << toastText().toStdString();
    ASSERT_TRUE(waitForQuietNetwork(put));
    EXPECT_EQ(kitchen.connectionCount() + dispatch.connectionCount(), 0) << "still pending";
    EXPECT_TRUE(printRecords->owes(QStringLiteral("7"), PrintType::Kitchen));

    HubOrder later = listed;
    later.status = c.laterStatus;
    server.on("GET", kReceipt, FakeResponse::json(hubOrderDocument(later)));
    const qsizetype readsBefore = server.requestsTo("GET", kReceipt).size();
    answer->finish();
    // What follows the answer reads the order, and prints after that read.
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo("GET", kReceipt).size() > readsBefore; }, 10s));
    ASSERT_TRUE(waitForQuietNetwork());
    if (c.tickets > 0) {
        ASSERT_TRUE(waitUntil(
            [&] {
                return kitchen.connectionCount() == c.tickets
                    && dispatch.connectionCount() == c.tickets;
            },
            5s));
    }
    // A printed ticket settles what was owed once its printer took it.
    EXPECT_TRUE(waitUntil(
        [&] { return printRecords->owes(QStringLiteral("7"), PrintType::Kitchen) == c.stillOwed; },
        5s));
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(kitchen.connectionCount(), c.tickets);
    EXPECT_EQ(dispatch.connectionCount(), c.tickets);
}

FakeResponse inKitchenAnswer()
{
    HubOrder sent = hubTakeAway("7", 812);
    sent.isWeborder = false;
    sent.kitchenPrinter = "kp-1";
    sent.status = "inkitchen";
    sent.nextStatus = "readytocollect";
    return FakeResponse::json(hubOrderDocument(sent));
}

INSTANTIATE_TEST_SUITE_P(Answers, LateAdvance,
    testing::Values(
        LateAdvanceCase { "MadeAndAnsweredLate", inKitchenAnswer(), "inkitchen", 1, false },
        LateAdvanceCase { "RefusedLate",
            FakeResponse::json(R"({"errors": [{"detail": "Refused"}]})", 422), "pending", 0,
            false },
        LateAdvanceCase {
            "MadeWithItsAnswerCutOff", FakeResponse::cutOff(), "inkitchen", 1, false },
        LateAdvanceCase {
            "NotMadeWithItsAnswerCutOff", FakeResponse::cutOff(), "pending", 0, true }),
    testing_support::rowName);

// A back office that stops answering altogether (the change, the order read, the list) holds the
// hub's button and its part of the settings gate only for the hub's limit, whatever the action's
// later reads wait for; staff are told the outcome is unknown.
struct BlackHoleCase
{
    const char *name;
    const char *status;
    std::optional<const char *> nextStatus;
    const char *payment;
};

void PrintTo(const BlackHoleCase &c, std::ostream *os)
{
    *os << c.name;
}

class SilentBackOffice : public OrderHubPrinting, public testing::WithParamInterface<BlackHoleCase>
{
};

TEST_P(SilentBackOffice, ReleasesTheHubAtItsLimit)
{
    const BlackHoleCase &c = GetParam();
    limitStatusChanges(300ms);
    listed.status = c.status;
    if (QByteArray(c.status) == "cart") {
        listed.currentStatus = "cart";
    }
    if (c.nextStatus) {
        listed.nextStatus = *c.nextStatus;
    }
    listed.payment = c.payment;
    openPrinting();
    for (const QByteArray method : { "PUT", "POST", "GET" }) {
        server.on(method, kOrders + QStringLiteral("/7"), FakeResponse::stall());
    }
    server.on("POST", kOrders + QStringLiteral("/7/confirm"), FakeResponse::stall());
    server.on("GET", kReceipt, FakeResponse::stall());
    server.on("GET", kOrders, FakeResponse::stall());
    server.on("GET", kOrders, kFirstPending, FakeResponse::stall());

    awaitTask(hubState().primaryAction(hubState().orders().first()), 5s);
    EXPECT_FALSE(hubState().isSending());
    EXPECT_FALSE(hubState().isBusyForSettings());
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Status unknown")))
        << toastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Actions, SilentBackOffice,
    testing::Values(BlackHoleCase { "ToReady", "inkitchen", "readytocollect", "paid" },
        BlackHoleCase { "ToTheKitchen", "pending", "inkitchen", "paid" },
        BlackHoleCase { "SendACart", "cart", std::nullopt, "unpaid" }),
    testing_support::rowName);

// "Complete all" over a back office that stopped answering stops after the first change it does
// not hear back about, and names the orders it left as they were.
TEST_F(OrderHubPrinting, CompleteAllStopsAtTheFirstUnansweredChange)
{
    limitStatusChanges(300ms);
    std::vector<HubOrder> paid;
    for (const auto &[id, number] :
        { std::pair("1", 801), std::pair("2", 802), std::pair("3", 803) }) {
        HubOrder o = hubTakeAway(id, number);
        o.status = "inkitchen";
        o.nextStatus = "readytocollect";
        o.payment = "paid";
        paid.push_back(o);
        server.on(
            "PUT", kOrders + QStringLiteral("/") + QString::fromLatin1(id), FakeResponse::stall());
    }
    serveFirstPage(hubPage(paid));
    signInToOrderTaking();
    openHub(false);
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 3 && settled(); }, 5s));

    awaitTask(hubState().completeAllOrders(), 5s);
    EXPECT_EQ(server.requestsTo("PUT", kOrders + QStringLiteral("/1")).size(), 1);
    EXPECT_TRUE(server.requestsTo("PUT", kOrders + QStringLiteral("/2")).isEmpty());
    EXPECT_TRUE(server.requestsTo("PUT", kOrders + QStringLiteral("/3")).isEmpty());
    EXPECT_FALSE(hubState().isCompletingAll());
    EXPECT_EQ(toastText().toStdString(),
        "Status unknown for order #801 (the server did not answer in time), so #802, #803 were "
        "left as they were.");
}

// Sending a cart needs an open shift: declining to open one sends and prints nothing.
TEST_F(OrderHubPrinting, ARefusingShiftGuardSendsNothing)
{
    listed.status = "cart";
    listed.currentStatus = "cart";
    server.on("GET", "/api/v3/shifts", FakeResponse::json(R"({"success": true, "shifts": []})"));
    openPrinting();
    QCoro::connect(hubState().primaryAction(hubState().orders().first()), hub(), [] {});
    OpeningDrawerDialog *floatDialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (floatDialog = app->findChild<OpeningDrawerDialog *>()); }, 5s));
    floatDialog->cancelButton()->press();
    ASSERT_TRUE(waitUntil([&] { return !hubState().isSending(); }, 5s));
    EXPECT_TRUE(server.requestsTo("POST", kOrders + QStringLiteral("/7/confirm")).isEmpty());
    EXPECT_EQ(kitchen.connectionCount() + dispatch.connectionCount(), 0);
}

} // namespace

// The refund pieces in the order the order hub's refund runs them: a manager's PIN, the order read
// fresh, the refund dialog, the refund itself (a negative payment, or the Viva terminal for a
// Viva leg) and the refund receipt, against the fake back office and a fake printer.
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "pages/payment/refund/refund_dialog.h"
#include "pages/payment/refund/viva_refund_dialog.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_transports.h"
#include "server/auth_service.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"
#include "services/viva_terminal_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/manager_guard.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/pos_dialog.h"

#include "config_asset.h"
#include "escpos_support.h"
#include "fake_printer.h"
#include "http_fixture.h"
#include "log_capture.h"
#include "refund_documents.h"

#include <QCheckBox>
#include <QTest>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// The tests search the captured log for these digits, so the value must not turn up in log text
// for another reason.
const QString kPin = QStringLiteral("7359");
const QString kSignIn = QStringLiteral("/api/v3/users/sign_in_with_pin");
const QString kOrderPath = QStringLiteral("/api/v3/orders/9120");
const QString kPaymentsPath = QStringLiteral("/api/v3/orders/9120/payments");

// Holds the window, the fake printer and the services shared by the steps, so that each test
// registers only the order and payment answers it needs.
class RefundFlowTest : public http_test::HttpFixture
{
protected:
    // Sign-in answers with a manager for any PIN, so the guard lets the refund go on. The
    // configuration points at the fake server's own base URL.
    RefundFlowTest()
    {
        window.resize(1280, 800);
        window.show();
        server.on("POST", kSignIn,
            FakeResponse::json(
                R"({"data":{"id":"9","type":"user","attributes":{"is_manager":true},"relationships":{}}})"));
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8(),
            prefs);
        // A terminal has to be registered before anything is printed: without one
        // printRefundReceipt throws instead of returning false.
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("31");
        terminal->apiKey = QStringLiteral("key");
        awaitTask(config->registerTerminal(terminal));
        awaitTask(config->setCustomerPrinter(QStringLiteral("10.3.0.1")));
        // The column count is stored per printer address, so this key must use the same address as
        // setCustomerPrinter above.
        prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(QStringLiteral("10.3.0.1")), 48);
    }

    // Starts a task without waiting for it, because a dialog's task ends only after the test
    // itself has pressed its buttons; awaitTask at that point would wait for ever. The result is
    // written through the reference, so the optional must outlive the task. The window is the
    // context object: once it is destroyed the callback is not run.
    template<typename T> void run(QCoro::Task<T> task, std::optional<T> &into)
    {
        QCoro::connect(std::move(task), &window, [&into](T value) { into = std::move(value); });
    }
    // Steps 1 to 3: the PIN, the fresh order and the dialog, where one unit of the line is chosen.
    std::pair<QString, Order> pinOrderAndChoice(std::optional<std::optional<RefundResult>> &picked)
    {
        // The outer optional tells that the guard has ended, the inner one is the guard's own
        // answer. The refund dialog's result is nested in the same way.
        std::optional<std::optional<QString>> pin;
        run(manager_guard::requireManagerPin(&window, std::make_shared<AuthService>(sharedHttp())),
            pin);
        EXPECT_TRUE(
            waitUntil([this] { return window.findChild<ManagerPinDialog *>() != nullptr; }));
        // The digits are enough to finish the dialog; no confirm button is pressed.
        QTest::keyClicks(window.findChild<ManagerPinDialog *>(), kPin);
        EXPECT_TRUE(waitUntil([&pin] { return pin.has_value(); }));
        // Read only after the PIN has come back. The same order object then goes to the dialog
        // and, through the return value, to the receipt.
        const Order fresh = awaitTask(orders->getOrder(QStringLiteral("9120")));
        run(RefundDialog::show(&window, fresh, QStringLiteral("\u00a3")), picked);
        EXPECT_TRUE(waitUntil([this] { return find<QCheckBox>("refundLineTick_0") != nullptr; }));
        // A tick takes the full quantity of the line and minus takes one unit off again, which
        // brings the refund of the 10.00 order to 500 minor units.
        find<QCheckBox>("refundLineTick_0")->click();
        find<PosPressable>("refundLineMinus_0")->press();
        find<PosPressable>("refundConfirm")->press();
        // The first confirm only opens a second question. The dialog's task ends after that one is
        // confirmed too.
        EXPECT_TRUE(
            waitUntil([this] { return find<PosPressable>("confirmRefundConfirm") != nullptr; }));
        find<PosPressable>("confirmRefundConfirm")->press();
        EXPECT_TRUE(waitUntil([&picked] { return picked.has_value(); }));
        return { pin->value_or(QString()), fresh };
    }
    // Gives null while no such widget exists, so it can be polled inside waitUntil. A dialog's
    // buttons must be waited for before they are pressed.
    template<typename W> W *find(const char *name) const
    {
        return window.findChild<W *>(QString::fromLatin1(name));
    }
    std::shared_ptr<PrinterService> printer()
    {
        PrinterTransportSetup setup;
        setup.resolve = [this](const QString &, quint16) {
            return PrinterEndpoint { fakePrinter.host(), fakePrinter.port() };
        };
        return std::make_shared<PrinterService>(config, setup);
    }

    QWidget window;
    QTemporaryDir dir;
    FakePrinter fakePrinter;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<OrderService> orders = std::make_shared<OrderService>(sharedHttp(), nullptr);
    testing_support::LogCapture log;
};

// Covers the route for legs that are neither Stripe nor Viva: orders->refund posts the payment and
// no terminal takes part.
TEST_F(RefundFlowTest, ACashRefundPostsTheNegativePaymentWithThePinAndPrintsTheReceipt)
{
    server.on("GET", kOrderPath,
        FakeResponse::json(refund_documents::paidOrder("cash", "Cash", 1, "10.00")));
    server.on("POST", kPaymentsPath,
        FakeResponse::json(refund_documents::paidOrder("cash", "Cash", 1, "10.00")));
    std::optional<std::optional<RefundResult>> picked;
    const auto [pin, fresh] = pinOrderAndChoice(picked);
    EXPECT_EQ(pin, kPin);
    // Stops here if the dialog gave no refund, since the double dereference below needs both
    // optionals filled.
    ASSERT_TRUE(picked->has_value());
    const RefundResult result = **picked;
    EXPECT_EQ(result.total, 500);
    EXPECT_FALSE(result.isStripe || result.isViva);

    // The total goes in as a positive 500 minor units and reaches the server as -5.0.
    awaitTask(orders->refund(
        9120, result.paymentMethodId, money::toWire(result.total), result.chargeId, pin));
    // The whole body is compared, so an added field fails too. The cash payment was set up without
    // a charge, hence no charge_id key, unlike the Viva body.
    EXPECT_EQ(server.requestsTo("POST", kPaymentsPath).first().body,
        QByteArray(R"({"order_payment":{"amount":-5.0,"payment_method_id":1,"user_pin":"7359"}})"));
    EXPECT_TRUE(awaitTask(printer()->printRefundReceipt(fresh, result)));
    // The bytes are complete only once the connection has closed; reading them earlier could give
    // half a receipt.
    ASSERT_TRUE(waitUntil([this] { return fakePrinter.closedConnectionCount() == 1; }));
    const QStringList lines = printedLines(fakePrinter.allBytes());
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Refunded to Cash").leftJustified(32).rightJustified(48))
        || !lines.filter(QStringLiteral("Refunded to Cash")).isEmpty());
    // The PIN travels in the request body but must not reach the log.
    EXPECT_TRUE(log.linesWith(kPin).isEmpty()) << log.linesWith(kPin).join('\n').toStdString();
    EXPECT_TRUE(reports.empty());
}

TEST_F(RefundFlowTest, AVivaLegIsRefundedOnTheTerminalThenPrinted)
{
    server.on("GET", kOrderPath,
        FakeResponse::json(
            refund_documents::paidOrder("viva", "Viva", 3, "10.00", std::string("V1"))));
    // The answer to the payment names a session and a terminal instead of an order. Terminal t1 is
    // part of the status path below, and session r1 comes back in the status.
    server.on("POST", kPaymentsPath,
        FakeResponse::json(R"({"meta":{"viva_refund":{"session_id":"r1","terminal_id":"t1"}}})"));
    server.on("GET", QStringLiteral("/api/v3/viva/terminals/t1/status"),
        FakeResponse::json(R"({"data":{"session_id":"r1","action_status":"succeeded"}})"));
    std::optional<std::optional<RefundResult>> picked;
    const auto [pin, fresh] = pinOrderAndChoice(picked);
    ASSERT_TRUE(picked->has_value());
    const RefundResult result = **picked;
    EXPECT_TRUE(result.isViva);
    EXPECT_EQ(result.chargeId, QStringLiteral("V1"));
    EXPECT_EQ(result.legLabel, QStringLiteral("Card \u00b7 Visa ****4242"));

    auto service = std::make_shared<VivaRefundService>(
        std::make_shared<VivaTerminalService>(sharedHttp()), 10ms, 200s, nullptr);
    // Starting only posts the refund and returns the session to follow; the outcome is known after
    // the dialog has watched the terminal.
    const VivaRefundStart start = awaitTask(
        service->start(fresh.id, result.chargeId, result.paymentMethodId, pin, result.total));
    EXPECT_EQ(server.requestsTo("POST", kPaymentsPath).first().body,
        QByteArray(
            R"({"order_payment":{"amount":-5.0,"payment_method_id":3,"charge_id":"V1","user_pin":"7359"}})"));
    std::optional<VivaRefundResult> ended;
    // No button is pressed here: the succeeded status for session r1 is what ends the dialog.
    run(VivaRefundDialog::show(
            &window, money::format(QStringLiteral("\u00a3"), result.total), start, service),
        ended);
    ASSERT_TRUE(waitUntil([&ended] { return ended.has_value(); }));
    EXPECT_EQ(ended->outcome, VivaRefundOutcome::refunded);
    EXPECT_TRUE(awaitTask(printer()->printRefundReceipt(fresh, result)));
    ASSERT_TRUE(waitUntil([this] { return fakePrinter.closedConnectionCount() == 1; }));
    EXPECT_FALSE(printedLines(fakePrinter.allBytes())
                     .filter(QStringLiteral("Refunded to Card \u00b7 Visa ****4242"))
                     .isEmpty());
    EXPECT_TRUE(log.linesWith(kPin).isEmpty());
}

// The dialog needs the VivaRefundStart that start() returns. When the server answers 422, start()
// throws, so there is nothing to open a dialog with.
TEST_F(RefundFlowTest, ARefusedRefundStartShowsNoVivaDialog)
{
    server.on(
        "POST", kPaymentsPath, FakeResponse::json(R"({"errors":[{"detail":"Invalid PIN"}]})", 422));
    auto service = std::make_shared<VivaRefundService>(
        std::make_shared<VivaTerminalService>(sharedHttp()), 10ms, 200s, nullptr);
    EXPECT_ANY_THROW(awaitTask(service->start(
        QStringLiteral("9120"), QStringLiteral("V1"), 3, QStringLiteral("0000"), 500)));
    EXPECT_EQ(window.findChild<PosDialogRoute *>(), nullptr);
}

} // namespace

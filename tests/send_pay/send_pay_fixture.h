#pragma once

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "pages/payment/model/payment_end_flow.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"
#include "utils/completion_signal.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "config_asset.h"
#include "fake_printer.h"
#include "http_fixture.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QTemporaryDir>

#include <deque>

namespace send_pay_test {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::FakeResponse;
using testing_support::waitUntil;

inline const QString kCustomerPrinter = QStringLiteral("10.7.0.1");

// The order as the back office answers a confirm or a receipt: number 12, 9.50.
inline QByteArray orderAnswer(const char *id, const char *status)
{
    return QStringLiteral(R"({"data":{"id":"%1","type":"order","attributes":{"order_id":12,
        "created_at":"2026-12-14T10:00:00Z","order_status":"%2","payment_status":"unpaid",
        "order_type_code":"take_away","sub_total":9.5,"total":9.5},"relationships":{}}})")
        .arg(QLatin1String(id), QLatin1String(status))
        .toUtf8();
}

inline const QByteArray kTenders = R"({"data":[
    {"id":"1","type":"payment_method","attributes":{"id":1,"payment_name":"Cash","payment_type":"cash"}}]})";
inline const QByteArray kNoteValues = R"({"data":[
    {"id":"1","type":"note_value","attributes":{"value":5}},
    {"id":"2","type":"note_value","attributes":{"value":10}}]})";

// A line as the screen's cart shows it; with products unless told otherwise.
inline CartItem line(const QString &id, bool withProducts = true)
{
    CartItem item;
    item.id = id;
    item.name = QStringLiteral("Margherita");
    item.quantity = 1;
    item.price = 9.5;
    if (withProducts) {
        OrderProduct product;
        product.quantity = 1;
        product.price = 9.5;
        item.orderProducts = { product };
    }
    return item;
}

inline Order cart(const QString &id = QStringLiteral("c1"), double total = 9.5)
{
    Order order;
    order.id = id;
    order.orderId = 12;
    order.orderStatus = OrderStatus::cart;
    order.paymentStatus = PaymentStatus::unpaid;
    order.total = total;
    order.subTotal = total;
    order.cartItems = QList<CartItem> { line(QStringLiteral("ci-1")) };
    return order;
}

// Answers once `closed` has finished, and marks `over` as it does.
inline QCoro::Task<void> untilFinished(
    std::shared_ptr<CompletionSignal> closed, std::shared_ptr<bool> over)
{
    if (!closed->finished()) {
        co_await qCoro(closed.get(), &CompletionSignal::done);
    }
    *over = true;
}

// The payment dialog with a scripted outcome: sent unpaid, paid, or closed without either. A
// paid outcome is ended as the terminal's dialog ends it: through `end`, which runs on by
// itself.
class ScriptedPaymentDialog : public PaymentDialog
{
public:
    enum class Outcome { sentUnpaid, paid, discounted, closed };

    QCoro::Task<bool> show(Order shownCart, PaymentInfoData shownInfo, Callbacks callbacks) override
    {
        shown.push_back(shownCart);
        info = shownInfo;
        if (beforeOutcome) {
            beforeOutcome();
        }
        if (outcome == Outcome::paid) {
            PaymentCompletion completion;
            completion.totalPence = 950;
            completion.tenderedPence = 1000;
            completion.order = shownCart;
            completion.order.orderStatus = OrderStatus::toPrepare;
            completion.order.paymentStatus = PaymentStatus::paid;
            completion.openDrawer = openDrawer;
            QCoro::connect(end->finish(completion, callbacks), QCoreApplication::instance(), [] {});
        }
        if (outcome == Outcome::discounted) {
            // Discount answers carry the lines without their products.
            Order discounted = shownCart;
            discounted.total = 8.55;
            discounted.cartItems = QList<CartItem> { line(QStringLiteral("ci-1"), false) };
            callbacks.onDiscountApplied(discounted);
        }
        co_return outcome == Outcome::sentUnpaid;
    }
    void close() override { ++closed; }

    Outcome outcome = Outcome::closed;
    // Runs as the dialog is shown, before its outcome (the screen may go meanwhile).
    std::function<void()> beforeOutcome;
    // The drawer a paid outcome hands on; none: no drawer.
    std::function<void()> openDrawer;
    std::shared_ptr<PaymentEnd> end;
    std::vector<Order> shown;
    PaymentInfoData info;
    int closed = 0;
};

// Send and Pay of a screen whose cart chain holds the cart "c1", against the fake back office
// (orders, receipts, tenders) and a fake receipt printer that every printer address reaches.
// The screen's hooks are recorded.
class SendPayFixture : public http_test::HttpFixture
{
protected:
    SendPayFixture()
    {
        CacheOrderService::resetForTests();
        OrderService::forgetStoreLists();
        utils::LoggingHooks hooks;
        hooks.configurationReady = [] { return true; };
        hooks.terminalLoggingEnabled = [this] { return loggingOn; };
        hooks.staffMessage = [](const std::exception_ptr &) {
            return QStringLiteral("The order could not be sent");
        };
        hooks.showErrorToast = [this](const QString &text) { errorToasts << text; };
        utils::installLoggingHooks(hooks);
        platform::CrashReportClient::install(&recorder);
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8(),
            prefs);
        prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(kCustomerPrinter), 42);
        awaitTask(config->setCustomerPrinter(kCustomerPrinter));
        registerTerminal(false);

        orders = std::make_shared<OrderService>(sharedHttp(), nullptr);
        orderCache = std::make_shared<CacheOrderService>(orders);
        announcements = orderCache->orderUpdated().listen(
            [this](const Order &order) { announced << order.id; });
        records->onInit();
        chain.setCart(cart());
        dialog->end = paymentEnd();
    }

    ~SendPayFixture() override
    {
        flow.reset();
        // A payment-complete screen still up goes, so its end is over.
        if (closeSuccess) {
            closeSuccess();
        }
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
        CacheOrderService::resetForTests();
        OrderService::forgetStoreLists();
    }

    void registerTerminal(bool customerReceipt)
    {
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("31");
        terminal->apiKey = QStringLiteral("key");
        terminal->customerReceipt = customerReceipt;
        awaitTask(config->registerTerminal(terminal));
    }

    SendPayFlow &sendPay()
    {
        if (!flow) {
            SendPayDeps deps;
            deps.orderCache = [this] { return orderCache; };
            deps.orders = [this] { return orders; };
            deps.requireOpenShift = [this](QString action) -> QCoro::Task<bool> {
                shiftChecks << action;
                co_return shiftAllows;
            };
            if (withFlush) {
                deps.flushPendingChanges = [this]() -> QCoro::Task<void> {
                    events << QStringLiteral("flush");
                    co_return;
                };
            }
            deps.resetCart = [this] {
                ++resets;
                if (resetClears) {
                    chain.setCart(std::nullopt);
                }
            };
            deps.openCustomerList = [this] { ++customerListOpened; };
            deps.toast = [this](const QString &text) { toasts << text; };
            deps.paymentApproved = [this](qint64 number) { approved << number; };
            deps.paymentDialog = dialog;
            flow = std::make_unique<SendPayFlow>(chain, std::move(deps));
        }
        return *flow;
    }

    // A printer service of its own, reaching the fake printer at every address.
    std::shared_ptr<PrinterService> printerService()
    {
        PrinterTransportSetup setup;
        setup.resolve = [this](const QString &, quint16) {
            return PrinterEndpoint { printer.host(), printer.port() };
        };
        return std::make_shared<PrinterService>(config, setup);
    }

    // The end of a payment as the terminal runs it, printing through the fixture's records; the
    // payment-complete screen it shows is recorded and stays until closeSuccess.
    std::shared_ptr<PaymentEnd> paymentEnd()
    {
        PaymentEndServices services;
        services.showSuccess = [this](PaymentSuccessData data) {
            successes.push_back(std::move(data));
            const auto closed = std::make_shared<CompletionSignal>();
            const auto over = std::make_shared<bool>(false);
            // The end goes on from the close before this answers.
            closeSuccess = [closed, over] {
                closed->finish();
                waitUntil([over] { return *over; });
            };
            return untilFinished(closed, over);
        };
        services.config = config;
        services.printManager = [this] {
            const std::shared_ptr<TrackReceiptsController> kept = records;
            return std::make_shared<PrintManager>(
                printerService(), orders, config, [kept] { return kept; });
        };
        return std::make_shared<PaymentEndFlow>(std::move(services));
    }

    void send() { awaitTask(sendPay().send()); }
    void pay() { awaitTask(sendPay().pay()); }

    void serveConfirm(FakeResponse response = FakeResponse::json(orderAnswer("c1", "toprepare")))
    {
        server.on("POST", "/api/v3/orders/c1/confirm", std::move(response));
    }
    void serveTenders()
    {
        server.on("GET", "/api/v3/payment_methods", FakeResponse::json(kTenders));
        server.on("GET", "/api/v3/note_values", FakeResponse::json(kNoteValues));
    }
    int confirms() const
    {
        return int(server.requestsTo("POST", "/api/v3/orders/c1/confirm").size());
    }

    // The reports that carry the send's hint.
    QList<platform::ReportEvent> sendReports() const
    {
        QList<platform::ReportEvent> found;
        for (const platform::ReportEvent &e : recorder.events()) {
            if (e.hint.value(QStringLiteral("location")) == QStringLiteral("sendOrder")) {
                found << e;
            }
        }
        return found;
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<CacheOrderService> orderCache;
    std::shared_ptr<TrackReceiptsController> records
        = std::make_shared<TrackReceiptsController>(prefs);
    FakePrinter printer;
    platform::RecordingCrashReportClient recorder;
    BroadcastStream<const Order &>::Subscription announcements;
    CartChain chain;
    std::shared_ptr<ScriptedPaymentDialog> dialog = std::make_shared<ScriptedPaymentDialog>();
    std::unique_ptr<SendPayFlow> flow;

    bool loggingOn = true;
    bool shiftAllows = true;
    bool withFlush = true;
    // Off: the till's reset is still on its way (the screen clears the till a moment later).
    bool resetClears = true;
    QStringList announced;
    QStringList shiftChecks;
    QStringList events;
    QStringList toasts;
    QStringList errorToasts;
    QList<qint64> approved;
    int resets = 0;
    int customerListOpened = 0;
    std::vector<PaymentSuccessData> successes;
    // Closes the payment-complete screen last shown.
    std::function<void()> closeSuccess;
};

} // namespace send_pay_test

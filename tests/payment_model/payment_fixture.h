#pragma once

#include "cache/cache_order_service.h"
#include "config/preferences_store.h"
#include "pages/payment/model/item_split_store.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_end_flow.h"
#include "pages/payment/model/payment_screen_controller.h"
#include "pages/payment/model/payment_state.h"
#include "server/order_service.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "hand_timers.h"
#include "http_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <vector>

namespace payment_test {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::waitUntil;

inline const QString kPayments = QStringLiteral("/api/v3/orders/101/payments");
inline const QString kOrder = QStringLiteral("/api/v3/orders/101");
inline const QString kConfirm = QStringLiteral("/api/v3/orders/101/confirm");

// Order 101 (number 12) as the back office answers it; a due of none leaves "payment_due" out.
inline QByteArray orderJson(double total, std::optional<double> due,
    const char *status = "toprepare", const char *paymentStatus = "unpaid")
{
    const QString dueText
        = due ? QStringLiteral(R"("payment_due":%1,)").arg(*due, 0, 'f', 2) : QString();
    return QStringLiteral(R"({"data":{"id":"101","type":"order","attributes":{"order_id":12,
        "created_at":"2026-12-14T10:00:00Z","order_status":"%1","payment_status":"%2",%3
        "order_type_code":"take_away","sub_total":%4,"total":%4},"relationships":{}}})")
        .arg(QLatin1String(status), QLatin1String(paymentStatus), dueText)
        .arg(total, 0, 'f', 2)
        .toUtf8();
}

// One payment leg the back office lists on order 101: by "Cash" (method 1) with what was handed
// over and given back, or by "Card" (method 2).
struct Leg
{
    QString id;
    double amount = 0;
    bool cash = false;
    double tendered = 0;
    double change = 0;
    bool handedOverListed = true; // a cash leg lists "tendered" and "change"
};

// Order 101 with the payment legs the back office booked on it.
inline QByteArray orderJsonWithLegs(double total, double due, const std::vector<Leg> &legs)
{
    QJsonArray linkage;
    QJsonArray included;
    for (const Leg &leg : legs) {
        const QString methodKey = leg.cash ? QStringLiteral("m1") : QStringLiteral("m2");
        linkage.append(QJsonObject { { "id", leg.id }, { "type", "payment" } });
        QJsonObject attributes { { "id", included.size() + 1 },
            { "amount", QString::number(leg.amount, 'f', 2) } };
        if (leg.cash && leg.handedOverListed) {
            attributes.insert("tendered", QString::number(leg.tendered, 'f', 2));
            attributes.insert("change", QString::number(leg.change, 'f', 2));
        }
        included.append(
            QJsonObject { { "id", leg.id }, { "type", "payment" }, { "attributes", attributes },
                { "relationships",
                    QJsonObject { { "payment_method",
                        QJsonObject { { "data",
                            QJsonObject {
                                { "id", methodKey }, { "type", "payment_method" } } } } } } } });
    }
    included.append(QJsonObject { { "id", "m1" }, { "type", "payment_method" },
        { "attributes",
            QJsonObject {
                { "id", 1 }, { "payment_name", "Cash" }, { "payment_type", "cash" } } } });
    included.append(QJsonObject { { "id", "m2" }, { "type", "payment_method" },
        { "attributes",
            QJsonObject {
                { "id", 2 }, { "payment_name", "Card" }, { "payment_type", "card" } } } });
    QJsonObject document
        = QJsonDocument::fromJson(orderJson(total, due, "toprepare", due <= 0 ? "paid" : "unpaid"))
              .object();
    QJsonObject data = document.value("data").toObject();
    data.insert(
        "relationships", QJsonObject { { "order_payments", QJsonObject { { "data", linkage } } } });
    document.insert("data", data);
    document.insert("included", included);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

inline Order order(double total, std::optional<double> due,
    OrderStatus status = OrderStatus::toPrepare,
    PaymentStatus paymentStatus = PaymentStatus::unpaid)
{
    Order o;
    o.id = QStringLiteral("101");
    o.orderId = 12;
    o.orderStatus = status;
    o.paymentStatus = paymentStatus;
    o.total = total;
    o.subTotal = total;
    o.paymentDue = due;
    return o;
}

inline PaymentMethodDto method(qint64 id, const char *name, const char *type)
{
    return PaymentMethodDto::of(id, QString::fromUtf8(name), QString::fromUtf8(type));
}

inline PaymentMethodDto cash()
{
    return method(1, "Cash", "cash");
}
inline PaymentMethodDto card()
{
    return method(2, "Card", "card");
}

// The "order_payment" object of a payment request.
inline QJsonObject paymentBody(const testing_support::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body)
        .object()
        .value(QStringLiteral("order_payment"))
        .toObject();
}

// The "order_status" of each PUT to the order, in order.
inline QStringList statusPuts(const testing_support::FakeBackOffice &server)
{
    QStringList out;
    for (const testing_support::RecordedRequest &r : server.requestsTo("PUT", kOrder)) {
        out << QJsonDocument::fromJson(r.body)
                   .object()
                   .value(QStringLiteral("order"))
                   .toObject()
                   .value(QStringLiteral("order_status"))
                   .toString();
    }
    return out;
}

// The end of the payments a screen takes, recorded: what was booked, as the end receives it.
class RecordingPaymentEnd final : public PaymentEnd
{
public:
    explicit RecordingPaymentEnd(std::vector<PaymentCompletion> &into)
        : m_into(into)
    { }

    QCoro::Task<void> finish(PaymentCompletion paid, PaymentDialog::Callbacks) override
    {
        m_into.push_back(std::move(paid));
        co_return;
    }

private:
    std::vector<PaymentCompletion> &m_into;
};

struct Snack
{
    QString text;
    SnackTone tone;
    std::chrono::milliseconds shownFor;
};

// The payment model of one order against the fake back office, with its hooks recorded: the
// drawer pulses, messages, completions and closes.
class PaymentFixture : public http_test::HttpFixture
{
protected:
    PaymentFixture()
    {
        CacheOrderService::resetForTests();
        utils::LoggingHooks hooks;
        hooks.configurationReady = [] { return true; };
        hooks.terminalLoggingEnabled = [this] { return loggingOn; };
        hooks.showErrorToast = [this](const QString &text) { errorToasts << text; };
        utils::installLoggingHooks(hooks);
        platform::CrashReportClient::install(&recorder);
        orders = std::make_shared<OrderService>(sharedHttp(), nullptr);
    }

    ~PaymentFixture() override
    {
        state.reset();
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
        CacheOrderService::resetForTests();
    }

    PaymentState &open(Order shown, PaymentMethodDto chosen)
    {
        PaymentCallbacks callbacks;
        callbacks.onPaymentComplete = [this](PaymentCompletion c) {
            completions.push_back(c);
            // The caller ends the payment: here the drawer handed on opens at once.
            if (c.openDrawer) {
                c.openDrawer();
            }
            if (closeOnComplete) {
                state.reset(); // the caller closes the dialog at once
            }
        };
        callbacks.onClose = [this] { ++closes; };
        state = std::make_unique<PaymentState>(
            controller, std::move(shown), services(), std::move(callbacks));
        state->setSelectedMethod(chosen);
        return *state;
    }

    // The payment screen's controller over the fixture's services and split controller, with
    // `ui` as its port; its completions reach the recorded end, as the model's are recorded.
    std::unique_ptr<PaymentScreenController> showScreen(PaymentUi &ui, Order shown,
        QList<PaymentMethodDto> methods, QList<NoteValue> noteValues = {})
    {
        PaymentInfoData info;
        info.noteValues = std::move(noteValues);
        info.paymentMethods = std::move(methods);
        PaymentDialog::Callbacks callbacks;
        PaymentScreenServices screens;
        screens.payment = [this] { return services(); };
        screens.end = recordedEnd;
        // The fixture's own split controller, which it keeps.
        screens.splits = std::shared_ptr<PaymentController>(std::shared_ptr<void>(), &controller);
        return std::make_unique<PaymentScreenController>(
            ui, screens, std::move(shown), std::move(info), std::move(callbacks));
    }

    // The payment model's services against the fake back office, with its hooks recorded.
    PaymentServices services()
    {
        PaymentServices services;
        services.orders = orders;
        services.orderCache = std::make_shared<CacheOrderService>(orders);
        services.currencySymbol = QStringLiteral("\u00a3");
        services.loggingEnabled = [this] { return loggingOn; };
        services.kickCashDrawer = [this] { return kickOn; };
        services.pulseDrawer = [this]() -> QCoro::Task<void> {
            ++pulses;
            if (!printerReachable) {
                throw std::runtime_error("Error. Printer connection timeout");
            }
            co_return;
        };
        services.requireManagerAuth = [this](QString reason) -> QCoro::Task<bool> {
            managerReasons << reason;
            co_return managerGrants;
        };
        services.snackBar = [this](QString text, SnackTone tone, std::chrono::milliseconds ms) {
            snacks.push_back({ text, tone, ms });
        };
        services.itemSplits = plans;
        services.outcomes = outcomes;
        services.printGuestBills = printBills;
        services.timers = timers;
        services.readers = readers;
        services.terminal = terminal;
        return services;
    }

    void splitInThree(MinorUnits total)
    {
        controller.toggleSplitPayment(total);
        controller.increaseSplits();
    }

    int posts() const { return int(server.requestsTo("POST", kPayments).size()); }
    int reads() const { return int(server.requestsTo("GET", kOrder).size()); }
    QJsonObject lastPayment() const
    {
        return paymentBody(server.requestsTo("POST", kPayments).last());
    }
    // The methods and paths in the order they reached the back office.
    QStringList trail() const
    {
        QStringList out;
        for (const testing_support::RecordedRequest &r : server.requests()) {
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        }
        return out;
    }
    QList<platform::ReportEvent> reportsAt(const QString &location) const
    {
        QList<platform::ReportEvent> found;
        for (const platform::ReportEvent &e : recorder.events()) {
            if (e.hint.value(QStringLiteral("location")) == location) {
                found << e;
            }
        }
        return found;
    }
    // Lets a drawer kick started without waiting run to its end.
    void settleDrawer(int expected)
    {
        waitUntil([&] { return pulses >= expected; }, 1s);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<OrderService> orders;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    platform::RecordingCrashReportClient recorder;
    PaymentController controller;
    // The bill printer the next opening uses; empty: none.
    std::function<QCoro::Task<bool>(Order, QList<GuestBill>)> printBills;
    // The card readers the next opening uses; empty: none.
    PaymentReaderServices readers;
    // The till's own card reader the next opening uses; empty: none.
    PaymentTerminalServices terminal;
    std::unique_ptr<PaymentState> state;

    bool closeOnComplete = false;
    bool loggingOn = true;
    bool kickOn = true;
    bool printerReachable = true;
    bool managerGrants = true;
    int pulses = 0;
    int closes = 0;
    QStringList managerReasons;
    QStringList errorToasts;
    std::shared_ptr<MemoryPreferencesStore> preferences
        = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<ItemSplitStore> plans = std::make_shared<ItemSplitStore>(preferences);
    // The payments whose answer was lost, kept as the terminal keeps them.
    std::shared_ptr<UnknownOutcomeStore> outcomes
        = std::make_shared<UnknownOutcomeStore>(preferences);
    std::vector<Snack> snacks;
    std::vector<PaymentCompletion> completions;
    // The end the screens shown here hand their payments to: it records them in `completions`.
    std::shared_ptr<PaymentEnd> recordedEnd = std::make_shared<RecordingPaymentEnd>(completions);
};

} // namespace payment_test

// The manual discount: the value as keys make it, the body it sends, and sending it to a cart or
// through cart for a placed order.
#include "pages/discounts/discount_manual_state.h"
#include "server/dto/requests/update_order_request.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include "discount_fixture.h"
#include "row_name.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace discount_test {
namespace {

// Keys as staff press them: "%" and "£" choose the kind, "<" is backspace, the rest are digits.
struct ValueCase
{
    const char *name;
    std::vector<const char *> keys;
    QString shown;
    MinorUnits value;
};

void PrintTo(const ValueCase &row, std::ostream *out)
{
    *out << row.name;
}

const ValueCase kValues[] = {
    { "AmountShowsTheSymbolAndTwoDecimals", { "1", "2", "5", "0" }, "£12.50", 1250 },
    { "BackspaceDropsTheLastDigit", { "1", "2", "5", "0", "<" }, "£1.25", 125 },
    { "BackspaceAtZeroStaysZero", { "<", "<" }, "£0.00", 0 },
    { "PercentStopsAtOneHundred", { "%", "1", "0", "0", "0", "0", "0" }, "100.00%", 10000 },
    { "AmountStopsAt9999_99", { "9", "9", "9", "9", "9", "9", "9" }, "£9999.99", 999999 },
    { "DoubleZeroOnAnAmount", { "1", "2", "3", "4", "00" }, "£1234.00", 123400 },
    { "DoubleZeroOverTheLimitIsDropped", { "%", "1", "2", "3", "4", "00" }, "12.34%", 1234 },
    { "OverThePercentLimitResetsOnSwitch", { "1", "5", "0", "0", "0", "%" }, "0.00%", 0 },
    { "WithinThePercentLimitIsKeptOnSwitch", { "5", "0", "0", "0", "%" }, "50.00%", 5000 },
    { "BackToAmountKeepsTheValue", { "%", "5", "0", "0", "0", "£" }, "£50.00", 5000 },
};

class ManualValue : public DiscountFixture, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(ManualValue, KeysMakeTheValue)
{
    config->setCurrencySymbol(QStringLiteral("£"));
    // An order large enough that no amount keyed here reaches its total.
    DiscountManualState state(services, OrderDoc { .total = "20000.00" }.read());
    for (const char *key : GetParam().keys) {
        const QString k = QString::fromUtf8(key);
        if (k == "%") {
            state.setKind(DiscountType::percent);
        } else if (k == "£") {
            state.setKind(DiscountType::amount);
        } else if (k == "<") {
            state.onBackspace();
        } else {
            state.onDigit(k);
        }
    }
    EXPECT_EQ(state.amountText(), GetParam().shown);
    EXPECT_EQ(state.value(), GetParam().value);
    EXPECT_EQ(state.canApply(), GetParam().value > 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ManualValue, ::testing::ValuesIn(kValues), testing_support::rowName);

struct BodyCase
{
    const char *name;
    bool percent;
    std::vector<const char *> keys;
    QString reason;
    std::string body;
};

void PrintTo(const BodyCase &row, std::ostream *out)
{
    *out << row.name;
}

const BodyCase kBodies[] = {
    { "AmountWithoutReason", false, { "1", "0", "5", "0" }, QString(),
        R"({"discount":{"pricing_type":"price_off","pricing_value":"10.50"}})" },
    { "PercentWithReason", true, { "1", "2", "5", "0" }, QStringLiteral("Birthday"),
        R"({"discount":{"description":"Birthday","pricing_type":"percentage_off","pricing_value":"12.50"}})" },
    { "SpacesAreSentAsTyped", false, { "5" }, QStringLiteral("  "),
        R"({"discount":{"description":"  ","pricing_type":"price_off","pricing_value":"0.05"}})" },
};

class ManualBody : public DiscountFixture, public ::testing::WithParamInterface<BodyCase>
{
};

TEST_P(ManualBody, IsWhatIsPosted)
{
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(OrderDoc { .discounts = { kStaffTen } }.answer()));
    DiscountManualState state(services, OrderDoc().read());
    if (GetParam().percent) {
        state.setKind(DiscountType::percent);
    }
    for (const char *key : GetParam().keys) {
        state.onDigit(QString::fromUtf8(key));
    }
    state.setReason(GetParam().reason);
    EXPECT_EQ(state.request().toJson().dump(), GetParam().body);

    const std::optional<Order> answer = awaitTask(state.apply());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(trail(), QStringList { "POST /api/v3/orders/o-1/manual_discount" })
        << "a cart is changed as it is";
    EXPECT_EQ(server.lastRequest().body.toStdString(), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ManualBody, ::testing::ValuesIn(kBodies), testing_support::rowName);

using ManualApply = DiscountFixture;

// An amount off takes the order down to nothing at most: more would leave a total below zero,
// which the payment screen would book as money handed back.
TEST_F(ManualApply, AnAmountOffIsCappedAtTheOrdersTotal)
{
    config->setCurrencySymbol(QStringLiteral("£"));
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(OrderDoc { .total = "0.00" }.answer()));
    DiscountManualState state(services, OrderDoc { .total = "23.50" }.read());
    for (const char *key : { "3", "0", "0", "0" }) {
        state.onDigit(QString::fromUtf8(key));
    }
    EXPECT_EQ(state.value(), 2350);
    EXPECT_EQ(state.amountText(), QStringLiteral("£23.50"));
    state.onDigit(QStringLiteral("5"));
    EXPECT_EQ(state.value(), 2350);

    ASSERT_TRUE(awaitTask(state.apply()).has_value());
    EXPECT_EQ(server.lastRequest().body.toStdString(),
        R"({"discount":{"pricing_type":"price_off","pricing_value":"23.50"}})");

    // 50.00 % switched to an amount would be 50.00 off a 23.50 order: it starts again from 0.
    DiscountManualState switched(services, OrderDoc { .total = "23.50" }.read());
    switched.setKind(DiscountType::percent);
    for (const char *key : { "5", "0", "0", "0" }) {
        switched.onDigit(QString::fromUtf8(key));
    }
    switched.setKind(DiscountType::amount);
    EXPECT_EQ(switched.value(), 0);
}

TEST_F(ManualApply, NothingIsSentForZero)
{
    DiscountManualState state(services, OrderDoc().read());
    EXPECT_FALSE(awaitTask(state.apply()).has_value());
    EXPECT_EQ(server.requestCount(), 0);
}

// A placed order goes to cart, takes the discount, and goes back: the answer of going back is
// the order the dialog closes with.
TEST_F(ManualApply, APlacedOrderGoesThroughCartAndBack)
{
    const OrderDoc placed { .status = "inkitchen" };
    server.enqueue("PUT", "/api/v3/orders/o-1", FakeResponse::json(OrderDoc().answer()));
    server.enqueue("PUT", "/api/v3/orders/o-1",
        FakeResponse::json(OrderDoc { .status = "inkitchen",
            .total = "18.50",
            .discounts = { { "", "price_off", "5.0", "5.00",
                "" } } }.answer()));
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(OrderDoc { .total = "18.50" }.answer()));
    DiscountManualState state(services, placed.read());
    for (const char *key : { "5", "0", "0" }) {
        state.onDigit(QString::fromLatin1(key));
    }
    const std::optional<Order> answer = awaitTask(state.apply());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(knownValue(answer->orderStatus), OrderStatus::inKitchen);
    EXPECT_EQ(answer->total, 18.5);
    EXPECT_EQ(trail(),
        (QStringList { "PUT /api/v3/orders/o-1", "POST /api/v3/orders/o-1/manual_discount",
            "PUT /api/v3/orders/o-1" }));
    EXPECT_EQ(bodiesTo("PUT", "/api/v3/orders/o-1"),
        (QList<QByteArray> {
            R"({"order":{"order_status":"cart"}})", R"({"order":{"order_status":"inkitchen"}})" }));
}

// A refused discount keeps what was typed, says why, still puts the order back, and hands the
// sheet the order as the server holds it after that.
TEST_F(ManualApply, ARefusalKeepsTheValueAndStillPutsTheOrderBack)
{
    server.enqueue("PUT", "/api/v3/orders/o-1", FakeResponse::json(OrderDoc().answer()));
    server.enqueue("PUT", "/api/v3/orders/o-1",
        FakeResponse::json(OrderDoc { .status = "inkitchen", .total = "23.50" }.answer()));
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(R"({"error":"Discount exceeds total"})", 422));
    DiscountManualState state(services, OrderDoc { .status = "inkitchen" }.read());
    state.onDigit(QStringLiteral("7"));
    state.setReason(QStringLiteral("Late"));
    QSignalSpy failed(&state, &DiscountManualState::failed);
    QList<Order> copies;
    QObject::connect(
        &state, &DiscountManualState::serverCopy, [&copies](const Order &o) { copies << o; });

    EXPECT_FALSE(awaitTask(state.apply()).has_value());
    EXPECT_EQ(trail(),
        (QStringList { "PUT /api/v3/orders/o-1", "POST /api/v3/orders/o-1/manual_discount",
            "PUT /api/v3/orders/o-1" }));
    EXPECT_EQ(server.requests().last().body, R"({"order":{"order_status":"inkitchen"}})");
    EXPECT_EQ(state.value(), 7);
    EXPECT_EQ(state.reason(), "Late");
    EXPECT_FALSE(state.busy());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(failed.first().first().toString().isEmpty());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(knownValue(copies.first().orderStatus), OrderStatus::inKitchen);
}

// A discount whose answer was cut off may have been made: the order is read again and the dialog
// closes on it, so the sheet shows whether it took.
TEST_F(ManualApply, AnAnswerThatNeverCameClosesOnTheOrderReadAgain)
{
    server.on("POST", "/api/v3/orders/o-1/manual_discount", FakeResponse::cutOff());
    server.on("GET", "/api/v3/orders/o-1",
        FakeResponse::json(OrderDoc { .total = "21.15", .discounts = { kStaffTen } }.answer()));
    DiscountManualState state(services, OrderDoc().read());
    state.onDigit(QStringLiteral("2"));
    const std::optional<Order> answer = awaitTask(state.apply());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->total, 21.15);
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/orders/o-1").size(), 1);
}

// With the terminal's logging on, the failure is reported with where it happened, its text and
// the body that was sent.
TEST_F(ManualApply, AFailureIsReportedWithItsRequestWhenLoggingIsOn)
{
    platform::RecordingCrashReportClient recorder;
    platform::CrashReportClient::install(&recorder);
    utils::LoggingHooks hooks;
    hooks.configurationReady = [] { return true; };
    hooks.terminalLoggingEnabled = [] { return true; };
    utils::installLoggingHooks(hooks);
    server.on(
        "POST", "/api/v3/orders/o-1/manual_discount", FakeResponse::json(R"({"error":"no"})", 422));
    DiscountManualState state(services, OrderDoc().read());
    state.onDigit(QStringLiteral("5"));
    awaitTask(state.apply());
    utils::installLoggingHooks({});
    platform::CrashReportClient::install(nullptr);

    ASSERT_EQ(recorder.events().size(), 1);
    const QVariantMap hint = recorder.events().first().hint;
    EXPECT_EQ(hint.value("location").toString(), "applyDiscount");
    EXPECT_FALSE(hint.value("error").toString().isEmpty());
    EXPECT_EQ(
        hint.value("request").toMap().value("discount").toMap().value("pricing_value"), "0.05");
}

} // namespace
} // namespace discount_test

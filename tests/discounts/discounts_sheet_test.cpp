// The discounts sheet's state: the texts it shows, and every change it makes on the server,
// through cart for a placed order.
#include "pages/discounts/discounts_sheet_state.h"
#include "utils/completion_signal.h"
#include "utils/logging_hooks.h"

#include "discount_fixture.h"
#include "row_name.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace discount_test {
namespace {

// Used both as the symbol passed to the text functions and as the configured currency in
// SheetState, so the two groups of tests expect the same texts.
const QString kPound = QStringLiteral("£");

// One discount as a template or an order describes it, with the two texts made from it: valueText
// is the bare number, label is the wording on the sheet.
struct LabelCase
{
    const char *name;
    QString pricingType;
    // Empty when the discount has no value. The value text is then empty too, and a percentage
    // label keeps just its "% off" ending.
    std::optional<double> value;
    QString valueText;
    QString label;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LabelCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LabelCase &row, std::ostream *out)
{
    *out << row.name;
}

// The value text keeps the decimals it has, while the price label is brought to two: 2.5 reads
// "2.5" and "£2.50 off". 12.125 is exact in binary, so that row tests a true half penny, which
// goes up to 12.13.
const LabelCase kLabels[] = {
    { "WholePercentHasNoDecimals", "percentage_off", 10.0, "10", "10% off" },
    { "AmountWithTwoDecimals", "price_off", 2.5, "2.5", "£2.50 off" },
    { "AmountRoundedToThePenny", "price_off", 12.125, "12.125", "£12.13 off" },
    { "NoValue", "percentage_off", std::nullopt, "", "% off" },
    { "OtherTypeIsJustDiscount", "free_item", 1.0, "1", "Discount" },
};

// Needs no server or services: both functions work from their arguments alone, the currency symbol
// included.
class DiscountLabel : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(DiscountLabel, ReadsAsStaffSeeIt)
{
    EXPECT_EQ(discount_texts::valueText(GetParam().value), GetParam().valueText);
    EXPECT_EQ(discount_texts::pricingLabel(GetParam().pricingType, GetParam().value, kPound),
        GetParam().label);
}

// rowName supplies the last part of the test's name. GoogleTest wants those parts unique and made
// of letters, digits and underscores, which limits what a new row can be called.
INSTANTIATE_TEST_SUITE_P(
    Labels, DiscountLabel, ::testing::ValuesIn(kLabels), testing_support::rowName);

// An order number of 0 and one of -1 both count as no number, and the result is then no subtitle
// at all instead of one with a gap in it.
TEST(DiscountTexts, TheSubtitleNeedsAnOrderNumber)
{
    EXPECT_EQ(discount_texts::subtitle(OrderDoc().read(), kPound), "Order #1234 · £23.50");
    EXPECT_EQ(discount_texts::subtitle(OrderDoc { .number = 0 }.read(), kPound), std::nullopt);
    Order cart = OrderDoc().read();
    // Set on the order after reading, so this checks the subtitle's own rule for -1, apart from
    // how a document's number is read.
    cart.orderId = -1;
    EXPECT_EQ(discount_texts::subtitle(cart, kPound), std::nullopt);
}

// Gives the sheet tests a pound symbol and a store that answers with templates. Routes for orders
// and carts are added by the tests that need them, before the state sends anything.
class SheetState : public DiscountFixture
{
protected:
    SheetState()
    {
        config->setCurrencySymbol(kPound);
        server.on("GET", "/api/v3/store", FakeResponse::json(kStore));
    }

    // Returns when the read has finished, so tiles() is filled and a template id can be applied
    // straight after.
    void loadTemplates(DiscountsSheetState &state) { awaitTask(state.loadTemplates()); }

    // Joins title and detail into one string per line, so that a single list comparison checks
    // both texts and the order of the lines.
    static QStringList titles(const QList<PosAppliedDiscount> &lines)
    {
        QStringList out;
        for (const PosAppliedDiscount &line : lines) {
            out << line.title + QStringLiteral(" | ") + line.detail;
        }
        return out;
    }
};

// Only percentage and price templates are offered, in their stored order; the store is read
// once, while none are known.
TEST_F(SheetState, TemplatesAreReadOnceAndOnlyTwoPricingTypesAreOffered)
{
    DiscountsSheetState state(services, OrderDoc().read());
    // Records the flag at each changed signal. The expected pair means exactly two signals: one as
    // the read starts and one when it has ended.
    QList<bool> loading;
    QObject::connect(&state, &DiscountsSheetState::changed, [&] { loading << state.loading(); });
    loadTemplates(state);
    EXPECT_EQ(loading, (QList<bool> { true, false }));
    ASSERT_EQ(server.requestsTo("GET", "/api/v3/store").size(), 1);
    EXPECT_EQ(server.lastRequest().query, "discount_templates=true");

    const QList<PosDiscountTile> tiles = state.tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0].name, "Staff 10%");
    EXPECT_EQ(tiles[0].valueLabel, "10% off");
    EXPECT_EQ(tiles[1].valueLabel, "£2.50 off");
    EXPECT_EQ(tiles[2].templateId, "3");
    EXPECT_TRUE(tiles[2].pinRequired);

    // A new state over the same services, as when the sheet is opened a second time. The request
    // count staying at 1 shows that the templates outlive the state that read them.
    DiscountsSheetState again(services, OrderDoc().read());
    loadTemplates(again);
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/store").size(), 1) << "known templates are kept";
}

TEST_F(SheetState, AFailedTemplateReadIsToldAndLeavesNone)
{
    QStringList toasts;
    utils::LoggingHooks hooks;
    // Replaces the wording of the error with a fixed text, so the test follows the path from the
    // exception to the toast and does not depend on how a 500 is phrased.
    hooks.staffMessage = [](const std::exception_ptr &) { return QStringLiteral("Server down"); };
    hooks.showErrorToast = [&toasts](const QString &text) { toasts << text; };
    utils::installLoggingHooks(hooks);
    // Takes the place of the answer the fixture registered for the same route.
    server.on("GET", "/api/v3/store", FakeResponse::json(R"({"error":"boom"})", 500));
    DiscountsSheetState state(services, OrderDoc().read());
    loadTemplates(state);
    // The toast hook refers to the local list above. The hooks are shared by the whole process, so
    // leaving them installed would let a later test write to a list that is gone.
    utils::installLoggingHooks({});
    EXPECT_EQ(toasts, QStringList { "Server down" });
    EXPECT_TRUE(state.tiles().isEmpty());
    EXPECT_FALSE(state.loading());
}

// Manual discounts first, in the order's order, then the coupon; Remove on any manual line sends
// the same removal.
TEST_F(SheetState, AppliedLinesAndTheirRemoval)
{
    // The first discount has no description, so its pricing label serves as the title as well as
    // the detail. The third carries a coupon code, which makes it a coupon line: it is titled by
    // the code, and neither "Welcome" nor its 5% is shown.
    const OrderDoc doc { .discounts = { { "", "percentage_off", "10.0", "2.35", "" },
                             { "Regular", "price_off", "1.5", "1.50", "" },
                             { "Welcome", "percentage_off", "5", "1.10", "SAVE5" } } };
    server.on(
        "DELETE", "/api/v3/orders/o-1/manual_discount", FakeResponse::json(OrderDoc().answer()));
    server.on("PATCH", "/api/v3/carts/o-1", FakeResponse::json(OrderDoc().answer()));
    DiscountsSheetState state(services, doc.read());
    QList<PosAppliedDiscount> lines = state.appliedLines();
    EXPECT_EQ(titles(lines),
        (QStringList { "10% off | 10% off · −£2.35", "Regular | £1.50 off · −£1.50",
            "Coupon SAVE5 | −£1.10" }));

    // onRemove hands back no task to await, so the test polls. It waits for the request count as
    // well as for busy to fall, because busy is also false before a removal has begun.
    lines[1].onRemove();
    ASSERT_TRUE(waitUntil([&] { return !state.busy() && server.requestCount() == 1; }));
    EXPECT_EQ(trail(), QStringList { "DELETE /api/v3/orders/o-1/manual_discount" });
    // The answer has no discounts, and the lines come from the answer: one removal clears both
    // manual lines and not just the one tapped.
    EXPECT_TRUE(state.appliedLines().isEmpty());

    DiscountsSheetState second(services, doc.read());
    second.appliedLines()[0].onRemove();
    ASSERT_TRUE(waitUntil([&] { return !second.busy() && server.requestCount() == 2; }));
    EXPECT_EQ(server.lastRequest().path, "/api/v3/orders/o-1/manual_discount");

    // The removal above left this state without lines. Taking the three-discount order again is
    // what makes index 2, the coupon, exist.
    second.adoptServerCopy(doc.read());
    second.appliedLines()[2].onRemove();
    ASSERT_TRUE(waitUntil([&] { return !second.busy() && server.requestCount() == 3; }));
    EXPECT_EQ(server.lastRequest().method, "PATCH");
    // A coupon is removed by sending an empty one to the cart route, not by a DELETE.
    EXPECT_EQ(server.lastRequest().body, R"({"order":{"coupon":""}})");
}

struct TileCase
{
    const char *name;
    QString templateId;
    // Compared as text with what was sent, so the order of the keys counts as well as their
    // values.
    std::string body;
};

void PrintTo(const TileCase &row, std::ostream *out)
{
    *out << row.name;
}

// The value is sent without padding, "2.5" where the tile reads "£2.50 off". The template's name
// goes along as the description.
const TileCase kTiles[] = {
    { "Percentage", "1",
        R"({"discount":{"pricing_type":"percentage_off","pricing_value":"10","description":"Staff 10%"}})" },
    { "Amount", "2",
        R"({"discount":{"pricing_type":"price_off","pricing_value":"2.5","description":"Loyalty"}})" },
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class SheetTile : public SheetState, public ::testing::WithParamInterface<TileCase>
{
};

TEST_P(SheetTile, SendsTheTemplateAndTakesTheAnswer)
{
    // Both rows get this same answer, 23.50 less 10%. In the Amount row 2.50 off would make 21.00,
    // so finding 21.15 there shows that the total is the server's and is not worked out by the
    // state.
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(OrderDoc { .total = "21.15", .discounts = { kStaffTen } }.answer()));
    DiscountsSheetState state(services, OrderDoc().read());
    loadTemplates(state);
    // Drops the store read, leaving the trail with just what applying the template sends.
    server.clearRequests();
    awaitTask(state.applyTemplate(GetParam().templateId));
    EXPECT_EQ(trail(), QStringList { "POST /api/v3/orders/o-1/manual_discount" });
    EXPECT_EQ(server.lastRequest().body.toStdString(), GetParam().body);
    EXPECT_EQ(state.currentOrder().total, 21.15);
    EXPECT_TRUE(state.orderReplaced());
    // Neither of these templates needs a PIN, so no manager is asked.
    EXPECT_TRUE(managerReasons.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tiles, SheetTile, ::testing::ValuesIn(kTiles), testing_support::rowName);

// The manager's answer comes before the request: a refusal leaves the server untouched, and the
// same template goes through once it is allowed.
TEST_F(SheetState, APinTemplateAsksAManagerAndARefusalSendsNothing)
{
    server.on(
        "POST", "/api/v3/orders/o-1/manual_discount", FakeResponse::json(OrderDoc().answer()));
    DiscountsSheetState state(services, OrderDoc().read());
    loadTemplates(state);
    server.clearRequests();
    managerAllows = false;
    awaitTask(state.applyTemplate(QStringLiteral("3")));
    EXPECT_EQ(managerReasons, QStringList { "Apply \"Manager 20%\"" });
    EXPECT_EQ(server.requestCount(), 0);

    managerAllows = true;
    awaitTask(state.applyTemplate(QStringLiteral("3")));
    EXPECT_EQ(server.requestCount(), 1);
    // A template of another pricing type is not offered, so its id does nothing.
    awaitTask(state.applyTemplate(QStringLiteral("4")));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(SheetState, OneChangeAtATime)
{
    // Shared between the test and the held answer. The server keeps the reply back until finish()
    // is called, which holds the first change in the middle.
    auto release = std::make_shared<CompletionSignal>();
    FakeResponse held = FakeResponse::json(OrderDoc().answer());
    held.release = release;
    server.on("POST", "/api/v3/orders/o-1/manual_discount", held);
    server.on(
        "DELETE", "/api/v3/orders/o-1/manual_discount", FakeResponse::json(OrderDoc().answer()));
    DiscountsSheetState state(services, OrderDoc().read());
    loadTemplates(state);
    server.clearRequests();
    // Kept, not awaited: it cannot finish before the release below, so waiting for it here would
    // hang the test.
    QCoro::Task<void> first = state.applyTemplate(QStringLiteral("1"));
    // The request has to be at the server before the other changes are tried, otherwise they might
    // be tested before the first one is really under way.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_TRUE(state.busy());
    awaitTask(state.applyTemplate(QStringLiteral("2")));
    awaitTask(state.removeManualDiscount());
    // With a code filled in, an empty field cannot be the reason that nothing is sent. Being busy
    // is what turns this one away.
    state.setCouponText(QStringLiteral("SAVE5"));
    awaitTask(state.applyCoupon());
    // Has to come before the wait on the first change, which depends on it.
    release->finish();
    awaitTask(std::move(first));
    EXPECT_EQ(trail(), QStringList { "POST /api/v3/orders/o-1/manual_discount" });
    EXPECT_FALSE(state.busy());
}

// The spaces around the code are cut off but its case is sent as typed. The answer spells it
// "SAVE5", so the two are matched without regard to case.
TEST_F(SheetState, ALowerCaseCouponIsAcceptedWhenTheAnswerCarriesIt)
{
    server.on("PATCH", "/api/v3/carts/o-1",
        FakeResponse::json(
            OrderDoc { .discounts = { { "", "percentage_off", "5", "1.10", "SAVE5" } } }.answer()));
    DiscountsSheetState state(services, OrderDoc().read());
    state.setCouponText(QStringLiteral("  save5 "));
    awaitTask(state.applyCoupon());
    EXPECT_EQ(server.lastRequest().body, R"({"order":{"coupon":"save5"}})");
    EXPECT_EQ(state.couponText(), "");
    EXPECT_EQ(state.errorText(), std::nullopt);
    EXPECT_EQ(state.appliedLines().size(), 1);
    // Adds up both parts of the cache, so an entry in either one is enough for the check.
    EXPECT_NE(services.orderCache->detailCache().size()
            + services.orderCache->storedOrdersByFilter().size(),
        0u)
        << "the answer is put into the order cache";
}

// The server answers with success, yet the order in the answer has no coupon. Whether it was
// applied is judged by that order and not by the HTTP status.
TEST_F(SheetState, ACouponTheServerIgnoresIsExplainedAndKept)
{
    server.on(
        "PATCH", "/api/v3/carts/o-1", FakeResponse::json(OrderDoc { .total = "22.00" }.answer()));
    DiscountsSheetState state(services, OrderDoc().read());
    state.setCouponText(QStringLiteral("NOPE"));
    awaitTask(state.applyCoupon());
    EXPECT_EQ(state.couponText(), "NOPE");
    EXPECT_EQ(state.errorText(),
        "Coupon 'NOPE' couldn't be applied — it may need a customer on the order, a minimum "
        "spend, or a specific order type.");
    EXPECT_EQ(state.currentOrder().total, 22.0) << "the answer is still taken";

    // The next apply clears the message as it starts.
    server.on(
        "PATCH", "/api/v3/carts/o-1", FakeResponse::json(R"({"error":"Invalid coupon"})", 422));
    QList<std::optional<QString>> errors;
    // Connected after the first attempt, so the first entry is the state as the second attempt
    // starts: the old message is gone before the new refusal arrives.
    QObject::connect(&state, &DiscountsSheetState::changed, [&] { errors << state.errorText(); });
    awaitTask(state.applyCoupon());
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.first(), std::nullopt);
    ASSERT_TRUE(state.errorText().has_value());
    EXPECT_FALSE(state.errorText()->isEmpty());
    EXPECT_EQ(state.couponText(), "NOPE");
}

TEST_F(SheetState, ACouponOnAPlacedOrderGoesThroughCartAndBack)
{
    // Queued answers are used up in order: the first PUT gets the order as a cart, the second gets
    // it back as pending.
    server.enqueue("PUT", "/api/v3/orders/o-1", FakeResponse::json(OrderDoc().answer()));
    server.enqueue("PUT", "/api/v3/orders/o-1",
        FakeResponse::json(OrderDoc { .status = "pending",
            .discounts = { { "", "percentage_off", "5", "1.10",
                "SAVE5" } } }.answer()));
    server.on("PATCH", "/api/v3/carts/o-1",
        FakeResponse::json(
            OrderDoc { .discounts = { { "", "percentage_off", "5", "1.10", "SAVE5" } } }.answer()));
    DiscountsSheetState state(services, OrderDoc { .status = "pending" }.read());
    state.setCouponText(QStringLiteral("SAVE5"));
    awaitTask(state.applyCoupon());
    EXPECT_EQ(trail(),
        (QStringList {
            "PUT /api/v3/orders/o-1", "PATCH /api/v3/carts/o-1", "PUT /api/v3/orders/o-1" }));
    // The status put back is the one the order had when the sheet opened, here "pending", and not
    // a fixed one.
    EXPECT_EQ(server.lastRequest().body, R"({"order":{"order_status":"pending"}})");
    EXPECT_EQ(knownValue(state.currentOrder().orderStatus), OrderStatus::pending);
    EXPECT_EQ(state.errorText(), std::nullopt);
}

// A coupon whose answer was cut off may have been applied: the order is read again and shown,
// and a coupon found on it counts as applied.
TEST_F(SheetState, ACouponWhoseAnswerNeverCameReadsTheOrderAgain)
{
    // No usable reply arrives, so the state can't tell from this request whether the coupon was
    // taken.
    server.on("PATCH", "/api/v3/carts/o-1", FakeResponse::cutOff());
    server.on("GET", "/api/v3/orders/o-1",
        FakeResponse::json(
            OrderDoc { .discounts = { { "", "percentage_off", "5", "1.10", "SAVE5" } } }.answer()));
    DiscountsSheetState state(services, OrderDoc().read());
    state.setCouponText(QStringLiteral("SAVE5"));
    awaitTask(state.applyCoupon());
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/orders/o-1").size(), 1);
    EXPECT_EQ(state.appliedLines().size(), 1);
    // The field is emptied just as after a normal success, because the coupon was found on the
    // order that was read.
    EXPECT_EQ(state.couponText(), "");
    EXPECT_EQ(state.errorText(), std::nullopt);
}

// Answers that are not an order document may hide a change that was made: the order is read again.
TEST_F(SheetState, AnAnswerThatIsNotAnOrderReadsTheOrderAgain)
{
    // Well-formed JSON with a success status, but its type is "customer". Parsing alone would not
    // reveal that the order is missing.
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(R"({"data":{"id":"7","type":"customer","attributes":{}}})"));
    server.on("GET", "/api/v3/orders/o-1",
        FakeResponse::json(OrderDoc { .total = "21.15", .discounts = { kStaffTen } }.answer()));
    DiscountsSheetState state(services, OrderDoc().read());
    QStringList toasts;
    QObject::connect(
        &state, &DiscountsSheetState::errorToast, [&](const QString &t) { toasts << t; });
    loadTemplates(state);
    awaitTask(state.applyTemplate(QStringLiteral("1")));
    EXPECT_EQ(state.currentOrder().total, 21.15);
    // Staff still get one message although the order read again shows the discount in place.
    EXPECT_EQ(toasts.size(), 1);
}

// "parked" is not a status this code knows. The change goes straight to the order, with no PUT
// before or after it.
TEST_F(SheetState, AnOrderOfAnUnknownStatusIsChangedWithoutTheRoundTrip)
{
    server.on("DELETE", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(OrderDoc { .status = "parked" }.answer()));
    DiscountsSheetState state(services, OrderDoc { .status = "parked" }.read());
    awaitTask(state.removeManualDiscount());
    EXPECT_EQ(trail(), QStringList { "DELETE /api/v3/orders/o-1/manual_discount" });
}

// When putting the status back fails too, staff are told that failure and the sheet shows the
// order as the server holds it.
TEST_F(SheetState, AFailedPutBackIsToldAndTheServersCopyShown)
{
    // The way to cart works and the way back is refused, so the discount is made while the order
    // is left as a cart.
    server.enqueue("PUT", "/api/v3/orders/o-1", FakeResponse::json(OrderDoc().answer()));
    server.enqueue("PUT", "/api/v3/orders/o-1",
        FakeResponse::json(R"({"error":"Cannot change status"})", 422));
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(OrderDoc { .discounts = { kStaffTen } }.answer()));
    server.on("GET", "/api/v3/orders/o-1",
        FakeResponse::json(OrderDoc { .total = "21.15", .discounts = { kStaffTen } }.answer()));
    DiscountsSheetState state(services, OrderDoc { .status = "inkitchen" }.read());
    QStringList toasts;
    QObject::connect(
        &state, &DiscountsSheetState::errorToast, [&](const QString &t) { toasts << t; });
    loadTemplates(state);
    server.clearRequests();
    awaitTask(state.applyTemplate(QStringLiteral("1")));
    EXPECT_EQ(trail(),
        (QStringList { "PUT /api/v3/orders/o-1", "POST /api/v3/orders/o-1/manual_discount",
            "PUT /api/v3/orders/o-1", "GET /api/v3/orders/o-1" }));
    // One toast, with the server's own words for the failed put-back. The discount itself went
    // through and adds no message.
    EXPECT_EQ(toasts, QStringList { "Cannot change status" });
    EXPECT_EQ(state.currentOrder().total, 21.15);
}

TEST_F(SheetState, ManualEntryIsBehindTheManagerGuard)
{
    DiscountsSheetState state(services, OrderDoc().read());
    int shown = 0;
    // Plays the part of the manual dialog: it counts its openings and returns the order with
    // another total. The captured reference lives in the lambda object and not in the coroutine,
    // so entry has to outlive the tasks it starts.
    const DiscountsSheetState::ManualEntry entry
        = [&shown](Order order) -> QCoro::Task<std::optional<Order>> {
        ++shown;
        order.total = 18.5;
        co_return order;
    };
    managerAllows = false;
    awaitTask(state.openManualEntry(entry));
    EXPECT_EQ(shown, 0);
    managerAllows = true;
    awaitTask(state.openManualEntry(entry));
    EXPECT_EQ(shown, 1);
    // Both openings ask, so the earlier refusal is not remembered.
    EXPECT_EQ(managerReasons, (QStringList { "Apply a discount", "Apply a discount" }));
    EXPECT_EQ(state.currentOrder().total, 18.5);
}

} // namespace
} // namespace discount_test

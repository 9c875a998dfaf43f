/*
 * Plays a till user's taps through a deal and checks what reaches the fake server, what the menu
 * shows next and what state is left. A choose() call makes one pick and gives back its outcome:
 * recorded while more steps follow, applied when the last step has sent the collected lines in one
 * request, failed or dropped when the step could not be finished. Deal progress is read through
 * the navigator and the order through the chain, next to the requests the server has kept. An
 * answer that differs from the fixture's has to be registered before the step that asks for it.
 */
#include "deal_fixture.h"

#include "row_name.h"
#include "utils/completion_signal.h"

#include "platform/crash_report_recorder.h"

#include <nlohmann/json.hpp>

namespace deal_builder_test {

namespace {

// Both bodies as JSON text with their keys in the order they were written.
std::string canonical(const QByteArray &body)
{
    // Parsing and dumping removes differences in whitespace but keeps the order of keys and array
    // entries, so a body with its fields swapped still counts as different. Text that is not JSON
    // makes parse throw, which fails the test.
    return nlohmann::ordered_json::parse(body.toStdString()).dump();
}

// Takes the deal lines as JSON objects joined by commas, without the surrounding brackets. The
// order id is fixed at 42, so a test that works on another cart has to check its body in another
// way.
std::string applyBody(const char *lines)
{
    return canonical(
        QByteArray(R"({"deal_application":{"order_id":"42","deal_lines":[)") + lines + "]}}");
}

} // namespace

// --- Filling a deal up to its application ---------------------------------------------------

struct FillCase
{
    const char *name;
    QString deal;
    const char *dealId;
    QList<QStringList> steps; // the taps of each step: a product, and its size when it has one
    // Holds one entry fewer than steps, because the last step opens no further one and its entry
    // is never read.
    QList<QStringList> shownAfter; // what each step's end shows (the next step's products)
    const char *lines; // the deal lines of the expected body
};

class FillDeal : public DealFixture, public ::testing::WithParamInterface<FillCase>
{
};

// The outcome tells the steps apart: with three steps, the first two must give recorded and the
// third applied. The apply request may be seen only after that third one.
TEST_P(FillDeal, EachStepOpensTheNextAndTheLastAppliesTheDealToANewCart)
{
    const FillCase &c = GetParam();
    openDeal(c.deal);
    ASSERT_TRUE(progress().activeDealLine) << "the first step did not open by itself";
    EXPECT_EQ(shown(), QStringList({ "Margherita", "Pepperoni" }));
    for (int i = 0; i < c.steps.size(); ++i) {
        // Starts as a value that neither branch below accepts, so a step listed without taps fails
        // instead of passing unnoticed.
        DealStepOutcome outcome = DealStepOutcome::dropped;
        for (const QString &tap : c.steps.at(i)) {
            // Only the outcome of a step's last tap counts. For Pepperoni and then Large, the
            // first tap just opens the sizes and the second completes the step.
            outcome = choose(tap);
        }
        const bool last = i + 1 == c.steps.size();
        ASSERT_EQ(outcome, last ? DealStepOutcome::applied : DealStepOutcome::recorded)
            << "step " << i + 1;
        if (!last) {
            EXPECT_EQ(shown(), c.shownAfter.at(i)) << "step " << i + 2 << " did not open";
            // Looked up after each step but the last, so a deal sent too early is caught at the
            // step that sent it.
            EXPECT_TRUE(applies(c.dealId).isEmpty()) << "the server saw the deal before its end";
        }
    }
    // The cart was made before the first step was recorded, once.
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/carts").size(), 1);
    const auto sent = applies(c.dealId);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(canonical(sent.first().body), applyBody(c.lines));
    ASSERT_TRUE(chain.cart());
    EXPECT_EQ(chain.cart()->id, "42");
    EXPECT_EQ(chain.ownDraftCartId(), QStringLiteral("42"));
    // Back at the root with no deal in progress.
    EXPECT_FALSE(progress().selectedDeal);
    EXPECT_TRUE(progress().completedDealLines.isEmpty());
    EXPECT_FALSE(nav->state().currentItem);
    EXPECT_FALSE(builder().dealRequest());
    EXPECT_EQ(shown(), QStringList({ "Deals", "Pizzas" }));
}

// The expected lines show how a pick is identified: a plain product goes out as product_id, while
// a sized one goes out as product_attribute_id alone. Pepperoni in Large therefore becomes p3l,
// and Chips in the same deal stays product p7.
INSTANTIATE_TEST_SUITE_P(Deals, FillDeal,
    ::testing::Values(FillCase { "two lines", "Pizza and drink", "d2",
                          { { "Margherita" }, { "Cola" } }, { { "Cola", "Lemonade" } },
                          R"({"deal_line_id":"L1","product_id":"p1","options":[]},)"
                          R"({"deal_line_id":"L2","product_id":"p9","options":[]})" },
        FillCase { "three lines with a size", "Feast", "d3",
            { { "Pepperoni", "Large" }, { "Chips" }, { "Lemonade" } },
            { { "Chips" }, { "Cola", "Lemonade" } },
            R"({"deal_line_id":"F1","product_attribute_id":"p3l","options":[]},)"
            R"({"deal_line_id":"F2","product_id":"p7","options":[]},)"
            R"({"deal_line_id":"F3","product_id":"p8","options":[]})" }),
    testing_support::rowName);

TEST_F(DealFixture, ATileTapInADealRecordsTheStepThroughTheMenu)
{
    openDeal("Pizza and drink");
    nav->onTileTap(itemNamed("Margherita"));
    // A tile tap acts only once the navigator's delay timer fires, so the test fires it by hand.
    // Without this the tap would stay pending and the wait below would run out.
    ASSERT_TRUE(timers->fire(MenuNavigator::actionDelay));
    // Recording comes after the cart has been created on the server, so the step is not finished
    // when the timer callback returns.
    ASSERT_TRUE(
        testing_support::waitUntil([this] { return progress().completedDealLines.size() == 1; }));
    settleMenu();
    EXPECT_EQ(shown(), QStringList({ "Cola", "Lemonade" }));
    EXPECT_EQ(builder().dealStepSummaries(), QStringList({ "Margherita" }));
}

TEST_F(DealFixture, ThePicksOptionsGoWithItFromTheOptionsPanel)
{
    openDeal("Your own pizza");
    nav->onTileTap(itemNamed("Build your own"));
    settleMenu();
    ASSERT_TRUE(nav->state().openSide()) << "the options did not open";
    // Copied out of the navigator's state, because the taps in the loop change that state while
    // the values are being walked through.
    const SelectedSide side = *nav->state().openSide();
    // Taps each value but Ham once. A tap toggles: Olives (11) was off and ends as quantity 1, the
    // cheese (13) was on by default and ends as quantity -1, and the untouched Ham is left out of
    // the body.
    for (const ProductOptionCustomValue &value : side.side().productOptionCustomValues) {
        if (value.productOptionValue.name != "Ham") {
            nav->onTileTap(MenuItem::fromProductOptionCustomValue(value));
        }
    }
    nav->onAdd();
    ASSERT_TRUE(timers->fire(MenuNavigator::actionDelay));
    // This deal has a single line, so the one pick both completes and applies it.
    ASSERT_TRUE(testing_support::waitUntil([this] { return applies("d5").size() == 1; }));
    // Olives chosen, the default cheese taken off.
    EXPECT_EQ(canonical(applies("d5").first().body),
        applyBody(R"({"deal_line_id":"B1","product_id":"p2",)"
                  R"("options":[{"id":11,"quantity":1},{"id":13,"quantity":-1}]})"));
}

TEST_F(DealFixture, AnOptionThatCannotBeSentFailsTheStepBeforeACartIsMade)
{
    // Replaces the options of p2 before the deal is opened. The value id x1 is not a number, while
    // the request carries option ids as numbers such as 11, so this choice has no valid form to
    // send.
    menu->options.insert("p2",
        { menu_test::side("s1", "Toppings", { 0, 3 }, { menu_test::value("x1", "Olives") }) });
    openDeal("Your own pizza");
    nav->onTileTap(itemNamed("Build your own"));
    settleMenu();
    ASSERT_TRUE(nav->state().openSide());
    nav->onTileTap(MenuItem::fromProductOptionCustomValue(
        nav->state().openSide()->side().productOptionCustomValues.first()));
    // The builder is called directly instead of through the menu, so that the exception reaches
    // the test. The checks below show that the options are converted before the cart request and
    // before the step is recorded, leaving nothing to undo.
    EXPECT_ANY_THROW(awaitTask(builder().handleApplyDeal(*nav->state().currentItem)));
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/carts").isEmpty());
    EXPECT_TRUE(progress().completedDealLines.isEmpty());
}

// --- Half and half ----------------------------------------------------------------------------

TEST_F(DealFixture, ALargeFirstHalfNarrowsTheSecondUntilTheFirstIsReopened)
{
    openDeal("Half and half");
    EXPECT_EQ(nav->state().currentItem->name, "First half");
    choose("Pepperoni");
    EXPECT_EQ(shown(), QStringList({ "Small", "Large" }));
    // The size of the first half is kept as firstHalfAttributeName, and the second half is
    // filtered by it: after Large, Hawaiian offers only Large.
    ASSERT_EQ(choose("Large"), DealStepOutcome::recorded);
    EXPECT_EQ(progress().firstHalfAttributeName, QStringLiteral("Large"));
    EXPECT_EQ(nav->state().currentItem->name, "Second half");
    EXPECT_EQ(
        builder().halfHalfDealLineLabel(progress().dealLines.at(1)), QStringLiteral("Second half"));
    EXPECT_EQ(builder().dealStepSummaries(), QStringList({ "Pepperoni · Large" }));
    choose("Hawaiian");
    EXPECT_EQ(shown(), QStringList({ "Large" }));

    // Reopening the first half must also clear the remembered size. If Large survived, the new
    // first pick would be limited to it and Small could not be chosen.
    builder().reopenDealLine(0);
    settleMenu();
    EXPECT_FALSE(progress().firstHalfAttributeName);
    EXPECT_TRUE(progress().completedDealLines.isEmpty());
    choose("Hawaiian");
    EXPECT_EQ(shown(), QStringList({ "Small", "Large" })) << "the first half is never narrowed";
    ASSERT_EQ(choose("Small"), DealStepOutcome::recorded);
    choose("Pepperoni");
    EXPECT_EQ(shown(), QStringList({ "Small" }));
    // Second run with the halves swapped and the other size: Hawaiian Small gives p4s for H1 and
    // Pepperoni Small gives p3s for H2, with nothing left over from the first run.
    ASSERT_EQ(choose("Small"), DealStepOutcome::applied);
    EXPECT_EQ(canonical(applies("d4").first().body),
        applyBody(R"({"deal_line_id":"H1","product_attribute_id":"p4s","options":[]},)"
                  R"({"deal_line_id":"H2","product_attribute_id":"p3s","options":[]})"));
}

// One row of input for the split charge text. An empty text means that no charge is to be shown at
// all, as opposed to a charge of zero.
struct ChargeCase
{
    const char *name;
    std::optional<QString> code;
    std::optional<double> charge;
    std::optional<QString> symbol;
    std::optional<QString> text;
};

class SplitCharge : public DealFixture, public ::testing::WithParamInterface<ChargeCase>
{
};

// Puts a deal straight into the navigator's progress without opening it through the menu, since
// the text depends only on the selected deal and the configured symbol.
TEST_P(SplitCharge, IsShownForHalfAndHalfDealsWithACharge)
{
    const ChargeCase &c = GetParam();
    Deal deal = menu_test::deal("d9", "Any");
    deal.code = c.code;
    deal.splitProductsCharge = c.charge;
    DealProgress progress;
    progress.selectedDeal = deal;
    nav->setDealProgress(progress);
    // Sets the fixture's currency symbol. When it is empty the pound sign is used.
    symbol = c.symbol;
    EXPECT_EQ(builder().splitChargeText(), c.text);
}

// The amount is written with two decimals, so 2 becomes 2.00 and 0.5 becomes 0.50. A charge of 0
// and an unset one both give no text, and so does a charge of 1.5 on a deal whose code is missing
// or is not half_half.
INSTANTIATE_TEST_SUITE_P(Charges, SplitCharge,
    ::testing::Values(ChargeCase { "pounds by default", QStringLiteral("half_half"), 1.5,
                          std::nullopt, QStringLiteral("+ £1.50 split charge") },
        ChargeCase { "whole charge", QStringLiteral("half_half"), 2, std::nullopt,
            QStringLiteral("+ £2.00 split charge") },
        ChargeCase { "configured symbol", QStringLiteral("half_half"), 0.5, QStringLiteral("€"),
            QStringLiteral("+ €0.50 split charge") },
        ChargeCase { "no charge", QStringLiteral("half_half"), 0, std::nullopt, std::nullopt },
        ChargeCase {
            "charge unset", QStringLiteral("half_half"), std::nullopt, std::nullopt, std::nullopt },
        ChargeCase { "other deal", QStringLiteral("meal"), 1.5, std::nullopt, std::nullopt },
        ChargeCase { "no code", std::nullopt, 1.5, std::nullopt, std::nullopt }),
    testing_support::rowName);

// --- Reopening and cancelling -----------------------------------------------------------------

TEST_F(DealFixture, ReopeningAStepDropsItAndEveryLaterOne)
{
    openDeal("Feast");
    choose("Margherita");
    choose("Chips");
    ASSERT_EQ(progress().completedDealLines.size(), 2);

    // Two of three steps are done here. Going back to position 0 drops both picks from the
    // progress and from the pending request; if the two fell out of step, the body sent at the end
    // would hold stale lines.
    builder().reopenDealLine(0);
    settleMenu();
    EXPECT_TRUE(progress().completedDealLines.isEmpty());
    EXPECT_TRUE(builder().dealRequest()->dealLines->isEmpty());
    EXPECT_EQ(progress().activeDealLine->id, "F1");
    EXPECT_EQ(shown(), QStringList({ "Margherita", "Pepperoni" }));

    choose("Pepperoni");
    ASSERT_EQ(choose("Large"), DealStepOutcome::recorded);
    ASSERT_EQ(choose("Chips"), DealStepOutcome::recorded);
    ASSERT_EQ(choose("Cola"), DealStepOutcome::applied);
    // The first line is picked twice in this test, yet the cart made for the first pick is used
    // again for the second.
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/carts").size(), 1) << "the cart is kept";
    EXPECT_EQ(canonical(applies("d3").first().body),
        applyBody(R"({"deal_line_id":"F1","product_attribute_id":"p3l","options":[]},)"
                  R"({"deal_line_id":"F2","product_id":"p7","options":[]},)"
                  R"({"deal_line_id":"F3","product_id":"p9","options":[]})"));
}

TEST_F(DealFixture, ReopeningOutsideTheDealChangesNothing)
{
    openDeal("Pizza and drink");
    choose("Margherita");
    // The deal has two lines at positions 0 and 1, so these values lie below the range, just past
    // its end and far beyond it. The recorded pick has to survive each of them.
    for (const int position : { -1, 2, 7 }) {
        builder().reopenDealLine(position);
        EXPECT_EQ(progress().completedDealLines.size(), 1) << position;
    }
}

TEST_F(DealFixture, CancellingShowsTheDealsAgainAndForgetsThePicks)
{
    openDeal("Feast");
    choose("Margherita");
    // Unlike reopening, cancelling clears the selected deal and the pending request as well, and
    // the menu goes back to the list of deals, not to its root.
    builder().cancelDeal();
    settleMenu();
    EXPECT_EQ(
        shown(), QStringList({ "Pizza and drink", "Feast", "Half and half", "Your own pizza" }));
    EXPECT_FALSE(progress().selectedDeal);
    EXPECT_TRUE(progress().completedDealLines.isEmpty());
    EXPECT_FALSE(builder().dealRequest());
    EXPECT_TRUE(applies("d3").isEmpty());
}

// --- Failures ---------------------------------------------------------------------------------

struct ApplyFailureCase
{
    const char *name;
    int status;
    QString text;
};

class ApplyFailure : public DealFixture, public ::testing::WithParamInterface<ApplyFailureCase>
{
};

// The last pick is recorded before the deal is sent, so after a failure both lines count as
// completed while L2 is still the active one. That is what lets staff retry from the last step
// without starting over.
TEST_P(ApplyFailure, TellsStaffByStatusAndKeepsTheDealAtItsLastStep)
{
    const ApplyFailureCase &c = GetParam();
    server.on("POST", "/api/v3/deals/d2/apply", FakeResponse::json("{}", c.status));
    openDeal("Pizza and drink");
    choose("Margherita");
    ASSERT_EQ(choose("Cola"), DealStepOutcome::failed);
    EXPECT_EQ(notices, QStringList({ c.text }));
    EXPECT_EQ(progress().completedDealLines.size(), 2);
    EXPECT_EQ(progress().activeDealLine->id, "L2");
    EXPECT_EQ(builder().dealStepSummaries(), QStringList({ "Margherita", "Cola" }));
    EXPECT_EQ(shown(), QStringList({ "Cola", "Lemonade" })) << "the last step stays on show";

    // Choosing the last line again replaces its pick.
    server.on("POST", "/api/v3/deals/d2/apply", FakeResponse::json(cartAnswer()));
    // The new pick has to take the place of the old L2 entry. Appending it would send three lines:
    // Margherita, Cola and Lemonade.
    ASSERT_EQ(choose("Lemonade"), DealStepOutcome::applied);
    // Reads the last request, because the failed attempt with Cola was kept by the server too and
    // comes first.
    EXPECT_EQ(canonical(applies("d2").last().body),
        applyBody(R"({"deal_line_id":"L1","product_id":"p1","options":[]},)"
                  R"({"deal_line_id":"L2","product_id":"p8","options":[]})"));
}

// The first five statuses have texts of their own. 418 stands for a status without one and gets
// the general text.
INSTANTIATE_TEST_SUITE_P(Statuses, ApplyFailure,
    ::testing::Values(ApplyFailureCase { "unauthorised", 401,
                          QStringLiteral("Session expired. Please login again.") },
        ApplyFailureCase { "forbidden", 403,
            QStringLiteral("You do not have permission to perform this action.") },
        ApplyFailureCase { "not found", 404, QStringLiteral("Deal not found. Please try again.") },
        ApplyFailureCase {
            "conflict", 409, QStringLiteral("Conflict detected. Please refresh and try again.") },
        ApplyFailureCase {
            "server error", 500, QStringLiteral("Server error. Please try again later.") },
        ApplyFailureCase {
            "other status", 418, QStringLiteral("Failed to apply deal. Please try again.") }),
    testing_support::rowName);

// The cart comes first and the pick is recorded only once it exists, so a failure here leaves the
// deal at L1 with no request begun, and the same tap can simply be repeated.
TEST_F(DealFixture, AFailedCartCreationRecordsNoStep)
{
    server.on("POST", "/api/v3/carts", FakeResponse::json("{}", 500));
    openDeal("Pizza and drink");
    ASSERT_EQ(choose("Margherita"), DealStepOutcome::failed);
    EXPECT_TRUE(progress().completedDealLines.isEmpty());
    EXPECT_EQ(progress().activeDealLine->id, "L1");
    EXPECT_FALSE(builder().dealRequest());
    EXPECT_FALSE(chain.cart());

    server.on("POST", "/api/v3/carts", FakeResponse::json(cartAnswer()));
    ASSERT_EQ(choose("Margherita"), DealStepOutcome::recorded);
    EXPECT_EQ(progress().completedDealLines.size(), 1);
    EXPECT_EQ(builder().dealRequest()->dealLines->size(), 1);
}

TEST_F(DealFixture, AnApplyAnswerForACartTheTillLeftIsDropped)
{
    const auto release = std::make_shared<CompletionSignal>();
    // The answer is held back until the signal is finished, which keeps the request open while the
    // test changes the cart.
    server.on("POST", "/api/v3/deals/d2/apply", FakeResponse::json(cartAnswer()).until(release));
    openDeal("Pizza and drink");
    choose("Margherita");
    // Started without waiting for the result, since the answer cannot arrive before the release
    // further down.
    QCoro::Task<DealStepOutcome> applying = builder().handleApplyDeal(itemNamed("Cola"));
    // The request must have reached the server before the cart is switched. Switching earlier
    // would test a step begun on the wrong cart, which fails without sending anything.
    ASSERT_TRUE(testing_support::waitUntil([this] { return applies("d2").size() == 1; }));

    // Another order is opened meanwhile.
    Order other;
    other.id = QStringLiteral("77");
    chain.setCart(other);
    release->finish();
    // Dropped differs from failed in that staff are told nothing: the answer belongs to an order
    // no longer on screen, so the cart stays at 77 and no notice appears.
    EXPECT_EQ(awaitTask(std::move(applying)), DealStepOutcome::dropped);
    EXPECT_EQ(chain.cart()->id, "77");
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(DealFixture, AnApplyAnswerNamingAnotherOrderIsNotAdopted)
{
    // The request succeeds, but its answer names order 99 while the deal was sent for 42. It is
    // treated as a failure with the general text, and the picks stay recorded for another try.
    server.on("POST", "/api/v3/deals/d2/apply", FakeResponse::json(cartAnswer("99")));
    openDeal("Pizza and drink");
    choose("Margherita");
    ASSERT_EQ(choose("Cola"), DealStepOutcome::failed);
    EXPECT_EQ(chain.cart()->id, "42");
    EXPECT_EQ(notices, QStringList({ "Failed to apply deal. Please try again." }));
    EXPECT_EQ(progress().completedDealLines.size(), 2);
}

TEST_F(DealFixture, AStepStartedAfterTheTillMovedOnSendsNothingForTheOldCart)
{
    openDeal("Pizza and drink");
    choose("Margherita");
    Order other;
    other.id = QStringLiteral("77");
    chain.setCart(other);
    // The deal is still bound to cart 42, on which its first step was recorded, while 77 is now
    // shown. The step fails before a request is made, so neither order receives the deal.
    ASSERT_EQ(choose("Cola"), DealStepOutcome::failed);
    EXPECT_TRUE(applies("d2").isEmpty());
    // Reopening the first step binds the deal to the cart now shown.
    builder().reopenDealLine(0);
    settleMenu();
    // The answer has to name 77 as well, as one naming a different order would be refused.
    server.on("POST", "/api/v3/deals/d2/apply", FakeResponse::json(cartAnswer("77")));
    choose("Margherita");
    ASSERT_EQ(choose("Cola"), DealStepOutcome::applied);
    // Searches the raw text, because applyBody only builds bodies for order 42. indexOf gives -1
    // when the text is absent.
    EXPECT_NE(applies("d2").first().body.indexOf(R"("order_id":"77")"), -1);
}

TEST_F(DealFixture, ATableOrderGetsItsTablePatchedAfterTheDeal)
{
    server.on("PATCH", "/api/v3/carts/42", FakeResponse::json(cartAnswer()));
    // The table is set before the deal is opened, because the first pick creates the cart and
    // takes the order type from this context.
    chain.updateContext([](OrderContext &c) {
        c.orderType = OrderType::tableOrder;
        c.tableId = QStringLiteral("T5");
    });
    openDeal("Pizza and drink");
    choose("Margherita");
    ASSERT_EQ(choose("Cola"), DealStepOutcome::applied);
    const auto patches = server.requestsTo("PATCH", "/api/v3/carts/42");
    ASSERT_EQ(patches.size(), 1);
    EXPECT_NE(patches.first().body.indexOf("T5"), -1);
    EXPECT_NE(server.requestsTo("POST", "/api/v3/carts").first().body.indexOf("table_order"), -1)
        << "the cart is made for the screen's order type";
}

// With the logging switch on, both failures are reported with what the back office needs to
// find the deal and the cart.
class DealReports : public DealFixture
{
protected:
    // The recorder is a member and so already exists when this body installs it.
    DealReports()
    {
        platform::CrashReportClient::install(&recorder);
        logging = true;
    }
    // Uninstalls the client before the recorder is destroyed, since members are destroyed after
    // the destructor's body. Otherwise the global client would point to a dead object, also for
    // tests that run later.
    ~DealReports() override { platform::CrashReportClient::install(nullptr); }

    // Gives the hint of the first recorded event with this location, or an empty map when there is
    // none. Callers check for the empty map first, so that a missing report is told apart from a
    // report with wrong values.
    QVariantMap hintAt(const QString &location) const
    {
        for (const platform::ReportEvent &event : recorder.events()) {
            if (event.hint.value(QStringLiteral("location")) == location) {
                return event.hint;
            }
        }
        return {};
    }

    platform::RecordingCrashReportClient recorder;
};

TEST_F(DealReports, AFailedApplicationCarriesTheRequestAndTheStaffText)
{
    server.on("POST", "/api/v3/deals/d2/apply", FakeResponse::json("{}", 409));
    openDeal("Pizza and drink");
    choose("Margherita");
    ASSERT_EQ(choose("Cola"), DealStepOutcome::failed);
    const QVariantMap hint = hintAt(DealBuilder::kApplyDealLocation);
    ASSERT_FALSE(hint.isEmpty()) << "no report of the failed application";
    EXPECT_EQ(hint.value("errorMessage"), "Conflict detected. Please refresh and try again.");
    EXPECT_EQ(hint.value("dealId"), "d2");
    EXPECT_EQ(hint.value("orderType"), "OrderType.takeAway");
    EXPECT_EQ(hint.value("terminalId"), "term-12");
    EXPECT_EQ(hint.value("storeName"), "High Street");
    // The request is reported as JSON text, so it can be compared in the same way as a sent body.
    // It includes the last pick, Cola as p9, although applying failed.
    EXPECT_EQ(canonical(hint.value("dealRequest").toString().toUtf8()),
        applyBody(R"({"deal_line_id":"L1","product_id":"p1","options":[]},)"
                  R"({"deal_line_id":"L2","product_id":"p9","options":[]})"));
}

TEST_F(DealReports, AFailedCartCreationNamesTheLine)
{
    server.on("POST", "/api/v3/carts", FakeResponse::json("{}", 500));
    openDeal("Pizza and drink");
    ASSERT_EQ(choose("Margherita"), DealStepOutcome::failed);
    const QVariantMap hint = hintAt(DealBuilder::kCreateCartLocation);
    ASSERT_FALSE(hint.isEmpty()) << "no report of the failed cart creation";
    // No step has been recorded at this point, so the report names the line being filled, L1,
    // where the apply report carries the whole request.
    EXPECT_EQ(hint.value("dealLineId"), "L1");
    EXPECT_EQ(hint.value("dealId"), "d2");
    EXPECT_EQ(hint.value("storeId"), "s1");
}

} // namespace deal_builder_test

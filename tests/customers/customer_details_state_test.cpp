/*
 * Drives the customer form's state through search, picking, editing and saving, and checks the
 * model it shows, the requests the fake server received and the calls to onSave. Typed text arms a
 * 400 ms timer that a test fires by hand, while submitSearch() asks at once. Answers queued with
 * enqueue() are used before the fixture's defaults, and one tied to a CompletionSignal is held
 * until finish(), which lets a test act while a request is out. The model is read again after each
 * step, because a copy taken earlier does not follow the state.
 */
#include "shared/components/customer/model/customer_details_state.h"

#include "server/customer_service.h"
#include "server/dto/order.h"
#include "utils/completion_signal.h"

#include "customer_details_fixture.h"
#include "row_name.h"

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using customer_tests::CustomerDetailsStateTest;
using customer_tests::kCreated;
using customer_tests::kTwoCustomers;
using customer_tests::tx;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// One search text that is too short to send; name labels the row in the test output.
struct ShortTermRow
{
    const char *name;
    const char *text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShortTermRow; without it a failing row would be printed as raw bytes.
void PrintTo(const ShortTermRow &row, std::ostream *os)
{
    *os << row.name;
}

class ShortSearchTest : public CustomerDetailsStateTest,
                        public ::testing::WithParamInterface<ShortTermRow>
{
};

TEST_P(ShortSearchTest, AsksToKeepTypingAndSendsNothing)
{
    open();
    state->onSearchChanged(tx(GetParam().text));
    // Submitting skips the typing delay but not the length rule, so even an explicit search sends
    // nothing here.
    state->submitSearch();

    const PosCustomerModel m = state->model();
    ASSERT_TRUE(m.results.has_value());
    EXPECT_EQ(m.results->message, CustomerDetailsState::kKeepTyping);
    EXPECT_FALSE(m.results->loading);
    EXPECT_TRUE(m.results->matches.isEmpty());
    EXPECT_EQ(m.searchText, tx(GetParam().text)); // kept as typed
    // No timer may be left waiting, or the short text would still be sent later.
    EXPECT_TRUE(timers->armed().empty());
    settle();
    EXPECT_EQ(server.requestCount(), 0);
}

// Spaces and dashes do not count towards the length: "07-70-0" is the five digits 07700. The last
// row has no letter or digit at all.
INSTANTIATE_TEST_SUITE_P(Table, ShortSearchTest,
    ::testing::Values(ShortTermRow { "five digits with spaces around", "  12345  " },
        ShortTermRow { "five digits with dashes", "07-70-0" },
        ShortTermRow { "symbols only", "& # +" }),
    testing_support::rowName);

TEST_F(CustomerDetailsStateTest, QuickKeystrokesSendOneEncodedSearchForTheLastText)
{
    open();
    state->onSearchChanged(tx("Mill"));
    state->onSearchChanged(tx("Mill &"));
    state->onSearchChanged(tx(" Mill & Co #2 "));
    // Three keystrokes leave one timer, so each new text must cancel the wait of the one before.
    EXPECT_EQ(timers->armed(), std::vector<std::chrono::milliseconds> { 400ms });
    EXPECT_TRUE(state->model().results->loading);
    // Settling before the timer fires shows that typing alone sends nothing, although the results
    // already say loading.
    settle();
    EXPECT_EQ(server.requestCount(), 0);

    ASSERT_TRUE(timers->fire(400ms));
    settle();
    const auto sent = searches();
    ASSERT_EQ(sent.size(), 1);
    // The outer spaces are trimmed and the rest is percent-encoded. A bare & would end the
    // parameter after "Mill " and a bare # would start a fragment, so the server would search for
    // the wrong text.
    EXPECT_TRUE(sent[0].query.startsWith(QStringLiteral("search_term=Mill%20%26%20Co%20%232&")))
        << sent[0].query.toStdString();
    EXPECT_EQ(sent[0].queryItem(QStringLiteral("search_term")), tx("Mill & Co #2"));

    const PosCustomerModel m = state->model();
    ASSERT_TRUE(m.results.has_value());
    EXPECT_FALSE(m.results->loading);
    EXPECT_EQ(m.results->title, tx("2 matches"));
    ASSERT_EQ(m.results->matches.size(), 2);
    EXPECT_EQ(m.results->matches[0], (PosCustomerMatch { tx("Ann Smith"), tx("07700 900123") }));
    EXPECT_EQ(m.results->matches[1], (PosCustomerMatch { tx("Bob"), tx("0113 496") }));
}

TEST_F(CustomerDetailsStateTest, AnAnswerForAnOlderTermIsDropped)
{
    open();
    auto release = std::make_shared<CompletionSignal>();
    // Queued answers are used in order: the held one goes to "ann", the empty list to "bob".
    server.enqueue("GET", "/api/v3/customers", FakeResponse::json(kTwoCustomers).until(release));
    server.enqueue("GET", "/api/v3/customers", FakeResponse::json(R"({"data":[]})"));

    state->onSearchChanged(tx("ann"));
    ASSERT_TRUE(timers->fire(400ms));
    // The request for "ann" must have reached the server before the text changes, otherwise there
    // would be no late answer to drop.
    ASSERT_TRUE(waitUntil([this] { return searches().size() == 1; }));
    state->onSearchChanged(tx("bob"));
    release->finish();
    settle();

    // The timer for "bob" has not fired yet, so loading belongs to "bob" while the two matches for
    // "ann" have already arrived.
    PosCustomerModel m = state->model();
    EXPECT_TRUE(m.results->loading) << "the answer for ann must not show while bob is typed";
    EXPECT_TRUE(m.results->matches.isEmpty());

    ASSERT_TRUE(timers->fire(400ms));
    settle();
    m = state->model();
    EXPECT_FALSE(m.results->loading);
    EXPECT_EQ(m.results->message, CustomerDetailsState::kNoMatches);
    EXPECT_EQ(searches().size(), 2);
}

TEST_F(CustomerDetailsStateTest, AnAnswerAfterTheResultsWereDismissedIsDropped)
{
    open();
    auto release = std::make_shared<CompletionSignal>();
    server.enqueue("GET", "/api/v3/customers", FakeResponse::json(kTwoCustomers).until(release));
    state->onSearchChanged(tx("ann"));
    state->submitSearch();
    // submitSearch() takes the place of the pending timer; if that stayed armed, the same term
    // would be asked for twice.
    EXPECT_TRUE(timers->armed().empty());
    ASSERT_TRUE(waitUntil([this] { return searches().size() == 1; }));
    state->onResultsDismiss();
    release->finish();
    settle();
    // The late answer must not open the results again after they were dismissed.
    EXPECT_FALSE(state->model().results.has_value());
}

TEST_F(CustomerDetailsStateTest, AFailedSearchSaysSoInTheResults)
{
    open();
    // The body is HTML rather than JSON, so the message has to be the state's own text and not
    // something read from the answer.
    server.enqueue("GET", "/api/v3/customers", FakeResponse::text("<html>down</html>", 500));
    state->onSearchChanged(tx("LS1 4AP"));
    state->submitSearch();
    settle();
    const PosCustomerModel m = state->model();
    ASSERT_TRUE(m.results.has_value());
    EXPECT_EQ(m.results->message, CustomerDetailsState::kSearchFailed);
    EXPECT_FALSE(m.results->loading);
}

TEST_F(CustomerDetailsStateTest, PickingAResultLoadsTheFullRecordAndEmptyingTheBoxForgetsTheSummary)
{
    open();
    state->onSearchChanged(tx("smith"));
    state->submitSearch();
    settle();
    // The list holds two matches, so index 7 must be ignored and the results must stay open.
    state->onResultPick(7); // outside the results: nothing
    ASSERT_TRUE(state->model().results.has_value());

    state->onResultPick(0);
    // The results close on the pick itself, before the full record has arrived.
    EXPECT_FALSE(state->model().results.has_value());
    settle();
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/customers/5").size(), 1);
    PosCustomerModel m = state->model();
    EXPECT_EQ(m.searchSummary, tx("Showing Ann Smith"));
    // The order count and lifetime value are only in the full record, not in the search row, so
    // they prove that the second request was used: "52.5" is shown as £52.50.
    ASSERT_TRUE(m.stats.has_value());
    EXPECT_EQ(m.stats->orders, tx("4"));
    EXPECT_EQ(m.stats->lifetime, tx("£52.50"));
    EXPECT_EQ(m.fieldValue(PosCustomerField::fullName), tx("Ann Smith"));
    EXPECT_EQ(m.fieldValue(PosCustomerField::email), tx("ann@example.com"));
    EXPECT_EQ(m.fieldValue(PosCustomerField::postCode), tx(""));

    // A text of blanks counts as an empty box: it closes the results and drops the summary line.
    state->onSearchChanged(tx("   "));
    m = state->model();
    EXPECT_FALSE(m.results.has_value());
    EXPECT_FALSE(m.searchSummary.has_value());
    EXPECT_TRUE(m.stats.has_value()); // the loaded customer stays
}

TEST_F(CustomerDetailsStateTest, AFullNameIsSplitButShownAsTyped)
{
    open();
    // The first word becomes the first name and the rest, joined by single spaces, the last name:
    // Ann, then "Marie Smith". The field itself keeps the typed spacing.
    state->onFieldChanged(PosCustomerField::fullName, tx("  Ann   Marie \t Smith "));
    EXPECT_EQ(state->editRecord()->firstName, tx("Ann"));
    EXPECT_EQ(state->editRecord()->lastName, tx("Marie Smith"));
    EXPECT_EQ(state->model().fieldValue(PosCustomerField::fullName), tx("  Ann   Marie \t Smith "));

    // A single word must clear the last name, or "Marie Smith" would stay behind from the text
    // before.
    state->onFieldChanged(PosCustomerField::fullName, tx("Ann"));
    EXPECT_EQ(state->editRecord()->lastName, tx(""));
}

TEST_F(CustomerDetailsStateTest, RepeatIsOfferedOnlyForACustomerWithALastOrder)
{
    QList<std::pair<QString, QString>> repeated;
    CustomerDetails details;
    details.onRepeat = [&repeated](const Order &order, const Customer &customer) {
        repeated.append({ order.id, customer.id.value_or(QString()) });
    };
    Customer withoutOrders;
    withoutOrders.id = tx("5");
    details.customer = withoutOrders;
    open(details);
    EXPECT_FALSE(state->canRepeatLastOrder());
    // Calling it without a last order must do nothing, even if the caller did not ask
    // canRepeatLastOrder() first.
    state->repeatLastOrder();
    EXPECT_TRUE(repeated.isEmpty());

    Customer regular = withoutOrders;
    auto last = std::make_shared<Order>();
    last->id = tx("901");
    regular.lastOrder = last;
    details.customer = regular;
    open(details);
    ASSERT_TRUE(state->canRepeatLastOrder());
    // The last order is the one entry in the history.
    EXPECT_EQ(state->model().history.size(), 1);
    state->repeatLastOrder();
    EXPECT_EQ(repeated, (QList<std::pair<QString, QString>> { { tx("901"), tx("5") } }));
}

TEST_F(CustomerDetailsStateTest, ACallersNumberStartsANewCustomer)
{
    CustomerDetails details;
    // The outer spaces are trimmed but the one inside the number stays.
    details.initialPhone = tx(" 07700 900555 ");
    open(details);
    EXPECT_EQ(state->model().fieldValue(PosCustomerField::mobile), tx("07700 900555"));
    EXPECT_FALSE(state->model().stats.has_value());
}

TEST_F(CustomerDetailsStateTest, SavingTwiceQuicklySavesOnce)
{
    open();
    typeNewCustomer();
    auto release = std::make_shared<CompletionSignal>();
    // Holding the create answer keeps the first save running while the second one is tried.
    server.enqueue("POST", "/api/v3/customers", FakeResponse::json(kCreated).until(release));

    QCoro::Task<void> first = state->save(true);
    // Read straight after the call: a QCoro task runs at once up to its first suspension, so the
    // saving flag must be set before that point to stop a second save.
    EXPECT_TRUE(state->model().saving);
    testing_support::awaitTask(state->save(false), 5s); // ends at once: a save is under way
    ASSERT_TRUE(
        waitUntil([this] { return server.requestsTo("POST", "/api/v3/customers").size() == 1; }));
    release->finish();
    testing_support::awaitTask(std::move(first), 5s);

    EXPECT_EQ(server.requestsTo("POST", "/api/v3/customers").size(), 1);
    // The only entry carries true, from the first call; the save(false) in between never reached
    // onSave.
    EXPECT_EQ(savedWith, (QList<std::pair<QString, bool>> { { tx("77"), true } }));
    EXPECT_FALSE(state->model().saving);
    EXPECT_FALSE(state->model().formError.has_value());
}

TEST_F(CustomerDetailsStateTest, ABrokenRuleShowsUnderItsFieldAndSendsNothing)
{
    open();
    typeNewCustomer();
    // The other fields stay valid, so exactly one error is expected and the form must stop before
    // it sends a request.
    state->onFieldChanged(PosCustomerField::postCode, tx("12345"));
    testing_support::awaitTask(state->save(true), 5s);
    const PosCustomerModel m = state->model();
    EXPECT_EQ(m.fieldErrors.value(PosCustomerField::postCode), tx("Enter a valid UK postcode"));
    EXPECT_EQ(m.fieldErrors.size(), 1);
    EXPECT_EQ(server.requestCount(), 0);

    state->onFieldChanged(PosCustomerField::postCode, tx("M1 1AE"));
    EXPECT_TRUE(state->model().fieldErrors.isEmpty()); // an edit clears the errors
}

TEST_F(CustomerDetailsStateTest, AFailedCreateShowsTheServersTextsAndKeepsWhatWasTyped)
{
    open();
    typeNewCustomer();
    server.enqueue("POST", "/api/v3/customers",
        FakeResponse::json(R"({"messages":["Mobile has already been taken"]})", 422));
    testing_support::awaitTask(state->save(false), 5s);

    const PosCustomerModel m = state->model();
    EXPECT_EQ(m.formError, tx("Mobile has already been taken"));
    EXPECT_FALSE(m.saving);
    EXPECT_EQ(m.fieldValue(PosCustomerField::line1), tx("3 Rue Ménard"));
    // Nothing was created, so the form must not take on a customer as if there were one.
    EXPECT_FALSE(state->shownCustomer().has_value());
}

TEST_F(CustomerDetailsStateTest, ARetryAfterAFailureFollowingTheCreateUpdatesTheNewCustomer)
{
    open();
    typeNewCustomer();
    // The server creates customer 77 and only then does onSave throw, so the record exists
    // although the save as a whole failed.
    failSaves = 1;
    testing_support::awaitTask(state->save(true), 5s);
    EXPECT_EQ(state->model().formError, tx("Could not save the customer. Try again."));
    // The form has to remember the created customer, because the retry needs its id.
    ASSERT_TRUE(state->shownCustomer().has_value());

    testing_support::awaitTask(state->save(true), 5s);
    // Still one POST after two saves: the retry goes out as a PUT to customer 77, and a second
    // create would have made a duplicate.
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/customers").size(), 1);
    EXPECT_EQ(server.requestsTo("PUT", "/api/v3/customers/77").size(), 1);
    EXPECT_FALSE(state->model().formError.has_value());
    EXPECT_EQ(savedWith.size(), 2);
}

TEST_F(CustomerDetailsStateTest, AnswersAfterTheFormClosedChangeNothing)
{
    open();
    auto release = std::make_shared<CompletionSignal>();
    server.enqueue("GET", "/api/v3/customers", FakeResponse::json(kTwoCustomers).until(release));
    state->onSearchChanged(tx("ann"));
    state->submitSearch();
    ASSERT_TRUE(waitUntil([this] { return searches().size() == 1; }));
    // Now one request is out and one timer is armed, so closing the form has to deal with both.
    state->onSearchChanged(tx("anne")); // a search timer is waiting
    state.reset();
    // Destroying the state cancels its timer; a callback left armed could otherwise run for an
    // object that is gone.
    EXPECT_TRUE(timers->armed().empty());
    release->finish();
    settle(); // no crash, nothing to update
}

} // namespace

/*
 * Checks the search behind the customer list and how a customer becomes a row. New text arms a
 * timer, firing it sends one request, and the answer fills the table if the text has not changed
 * since. The tests fire the timer by hand and call settle before they look at results, as answers
 * are read on another thread. A second, table-driven part needs no server and compares the row
 * built from a customer with the expected one.
 */
#include "shared/components/customer/model/customers_list_state.h"

#include "server/customer_service.h"
#include "utils/completion_signal.h"

#include "customer_test_text.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "reading_settle.h"
#include "row_name.h"

#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
using customer_tests::customersAnswer;
using customer_tests::tx;
using http_test::HttpFixture;
using testing_support::FakeResponse;
using testing_support::waitUntil;

class CustomersListTest : public HttpFixture
{
protected:
    CustomersListTest()
    {
        // Two customers are the standing answer. Tests that enqueue 60 rows or a failure can thus
        // tell from the count which answer filled the table.
        server.on("GET", "/api/v3/customers", FakeResponse::json(customersAnswer(2)));
        CustomersListState::Options options;
        // Keeps the context of each report and drops the exception, since the tests look at what
        // is said about the search.
        options.report
            = [this](std::exception_ptr, QVariantMap context) { reportContexts.append(context); };
        list = std::make_unique<CustomersListState>(service, timers, std::move(options));
    }

    void settle()
    {
        // An answer is read on the reading thread, and what it starts may ask again: settled is
        // no request out and no reading left, twice over.
        for (int round = 0; round < 2; ++round) {
            waitUntil([this] { return client->inFlightCount() == 0; });
            testing_support::drainReadingThread();
        }
    }

    QList<testing_support::RecordedRequest> searches() const
    {
        return server.requestsTo("GET", "/api/v3/customers");
    }

    std::shared_ptr<CustomerService> service = std::make_shared<CustomerService>(sharedHttp());
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    // A pointer, so that a test can close the list early while the timers and the service live on.
    std::unique_ptr<CustomersListState> list;
    QList<QVariantMap> reportContexts;
};

TEST_F(CustomersListTest, QuickTypingSendsOneSearchForTheLastTextAfterTheQuietTime)
{
    list->setSearchText(tx("A"));
    list->setSearchText(tx("Ann &"));
    list->setSearchText(tx("Ann & Bo #1"));
    // One timer for three changes: each new text replaces the wait of the one before.
    EXPECT_EQ(timers->armed(), std::vector<std::chrono::milliseconds> { 500ms });
    settle();
    // Settling does not fire the timer, so no request may have gone out yet.
    EXPECT_TRUE(searches().isEmpty());

    ASSERT_TRUE(timers->fire(500ms));
    EXPECT_TRUE(list->isLoading());
    settle();
    const auto sent = searches();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryItem(QStringLiteral("search_term")), tx("Ann & Bo #1"));
    // The raw query is checked besides the decoded one. An unescaped & would end the term after
    // "Ann " and an unescaped # would cut off the rest of the query, so they must be sent as %26
    // and %23.
    EXPECT_TRUE(sent[0].query.startsWith(QStringLiteral("search_term=Ann%20%26%20Bo%20%231&")))
        << sent[0].query.toStdString();
    EXPECT_FALSE(list->isLoading());
    EXPECT_EQ(list->rows().size(), 2);
}

TEST_F(CustomersListTest, SpacesAreSearchedAsTheyAre)
{
    // Two spaces are text like any other and are sent untrimmed. Just an empty box skips the
    // request.
    list->setSearchText(tx("  "));
    ASSERT_TRUE(timers->fire(500ms));
    settle();
    ASSERT_EQ(searches().size(), 1);
    EXPECT_EQ(searches()[0].queryItem(QStringLiteral("search_term")), tx("  "));
}

TEST_F(CustomersListTest, ClearingTheBoxEmptiesTheTableAfterTheQuietTimeWithoutARequest)
{
    list->setSearchText(tx("ann"));
    ASSERT_TRUE(timers->fire(500ms));
    settle();
    ASSERT_EQ(list->customers().size(), 2);

    list->setSearchText(QString());
    EXPECT_EQ(list->customers().size(), 2); // not before the quiet time
    ASSERT_TRUE(timers->fire(500ms));
    // The table is empty as soon as the timer fires, with no wait, because no answer is needed.
    EXPECT_TRUE(list->customers().isEmpty());
    settle();
    EXPECT_EQ(searches().size(), 1);
}

TEST_F(CustomersListTest, SixtyMatchesShowTheBadgeForFiftyOrMoreAndEveryRow)
{
    server.enqueue("GET", "/api/v3/customers", FakeResponse::json(customersAnswer(60)));
    list->setSearchText(tx("c"));
    ASSERT_TRUE(timers->fire(500ms));
    settle();
    EXPECT_EQ(list->rows().size(), 60);
    // The badge stops counting at 50, but the table does not: all 60 rows are there. 49 still
    // shows its exact number.
    EXPECT_EQ(customersListBadge(list->rows().size()), tx("50 or more Customer(s)"));
    EXPECT_EQ(customersListBadge(0), tx("0 Customer(s)"));
    EXPECT_EQ(customersListBadge(49), tx("49 Customer(s)"));
    EXPECT_EQ(customersListBadge(50), tx("50 or more Customer(s)"));
}

TEST_F(CustomersListTest, AnAnswerForTextNoLongerInTheBoxIsDropped)
{
    auto release = std::make_shared<CompletionSignal>();
    server.enqueue(
        "GET", "/api/v3/customers", FakeResponse::json(customersAnswer(60)).until(release));
    list->setSearchText(tx("ann"));
    ASSERT_TRUE(timers->fire(500ms));
    // The search for "ann" must be out before the text changes, or its held answer would not be
    // the one that comes too late.
    ASSERT_TRUE(waitUntil([this] { return searches().size() == 1; }));
    list->setSearchText(tx("bob"));
    release->finish();
    // The quiet time for "bob" has not been fired, so the answer for "ann" is the one thing that
    // could have filled the table here.
    settle();
    EXPECT_TRUE(list->customers().isEmpty()) << "ann's matches must not show for bob";

    ASSERT_TRUE(timers->fire(500ms));
    settle();
    EXPECT_EQ(list->customers().size(), 2);
}

TEST_F(CustomersListTest, AFailedSearchEmptiesTheTableAndReportsNoTypedText)
{
    list->setSearchText(tx("07700 900123"));
    ASSERT_TRUE(timers->fire(500ms));
    settle();
    // The table is filled first, so that finding it empty later is the work of the failed search.
    ASSERT_EQ(list->customers().size(), 2);

    server.enqueue("GET", "/api/v3/customers", FakeResponse::text("<html>down</html>", 500));
    list->setSearchText(tx("07700 900124"));
    ASSERT_TRUE(timers->fire(500ms));
    settle();
    EXPECT_TRUE(list->customers().isEmpty());
    EXPECT_FALSE(list->isLoading());
    ASSERT_EQ(reportContexts.size(), 1);
    EXPECT_EQ(reportContexts[0].value(QStringLiteral("location")), tx("loadCustomers"));
    EXPECT_FALSE(reportContexts[0].contains(QStringLiteral("searchTerm")));
    // A typed phone number is personal data, so it may not turn up under another key either. Every
    // value is searched for 07700, the start of both numbers typed.
    for (const QVariant &value : std::as_const(reportContexts[0])) {
        EXPECT_FALSE(value.toString().contains(QStringLiteral("07700")))
            << value.toString().toStdString();
    }
}

TEST_F(CustomersListTest, AClosedListIgnoresAWaitingSearch)
{
    list->setSearchText(tx("ann"));
    list.reset();
    // Destroying the list takes its timer with it. A timer left armed could later call into a list
    // that is gone.
    EXPECT_TRUE(timers->armed().empty());
    settle();
    EXPECT_TRUE(searches().isEmpty());
}

// A null pointer leaves the field unset, while "" sets it to an empty text. The rows below use
// both to show that neither leaves a stray comma.
Address homeOrOther(const char *type, const char *line1, const char *line2, const char *postCode)
{
    Address a;
    a.addrType = type ? std::optional<QString>(tx(type)) : std::nullopt;
    a.line1 = line1 ? std::optional<QString>(tx(line1)) : std::nullopt;
    a.line2 = line2 ? std::optional<QString>(tx(line2)) : std::nullopt;
    a.postCode = postCode ? std::optional<QString>(tx(postCode)) : std::nullopt;
    return a;
}

struct ListRowCase
{
    const char *name;
    // Builds the customer when the row's test runs, so each row can fill in just the fields it is
    // about.
    std::function<Customer()> customer;
    CustomersListRow expected;
};

void PrintTo(const ListRowCase &row, std::ostream *os)
{
    *os << row.name;
}

class CustomersListRowTest : public ::testing::TestWithParam<ListRowCase>
{
};

TEST_P(CustomersListRowTest, ShowsNameMobileAndHomeAddresses)
{
    // Compares the whole row at once: id, name, mobile and address text.
    EXPECT_EQ(CustomersListRow::from(GetParam().customer()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CustomersListRowTest,
    ::testing::Values(
        ListRowCase { "home and office",
            [] {
                Customer c;
                c.id = tx("5");
                c.firstName = tx("Zoë");
                c.lastName = tx("Éclair");
                c.mobile = tx("07700 900123");
                c.addresses
                    = QList<Address> { homeOrOther("office", "1 Work St", nullptr, "M1 1AE"),
                          homeOrOther("home", "12 Mill Lane", "Flat 2", "LS1 4AP") };
                return c;
            },
            { tx("5"), tx("Zoë Éclair"), tx("07700 900123"), tx("12 Mill Lane,Flat 2,LS1 4AP") } },
        ListRowCase { "two homes on two lines",
            [] {
                Customer c;
                c.id = tx("6");
                c.lastName = tx("Smith");
                c.addresses = QList<Address> { homeOrOther("home", "1 A St", "", "M1 1AE"),
                    homeOrOther("home", "2 B St", nullptr, nullptr) };
                return c;
            },
            { tx("6"), tx("Smith"), tx(""), tx("1 A St,M1 1AE\n2 B St") } },
        ListRowCase { "type in other case is not home",
            [] {
                Customer c;
                c.id = tx("7");
                c.firstName = tx("");
                c.addresses = QList<Address> { homeOrOther("Home", "1 A St", nullptr, "M1 1AE"),
                    homeOrOther(nullptr, "2 B St", nullptr, nullptr) };
                return c;
            },
            { tx("7"), tx(""), tx(""), tx("") } }),
    testing_support::rowName);

} // namespace

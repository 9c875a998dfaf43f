/*
 * Checks what submitCustomerForm does with a record, from the rules through the request to the
 * hand-over of the saved customer. The fixture plays the form: it passes in the id of the customer
 * shown and receives errors, the saved customer and the new id through three callbacks. Without an
 * id the record is created with POST, with one it is updated with PUT. Failures take two ways out:
 * those of a new customer leave the task as an exception, while broken rules and failures of an
 * update go to the errors callback and the task ends normally.
 */
#include "shared/components/customer/model/customer_form_submission.h"

#include "server/app_http_exception.h"
#include "server/customer_service.h"

#include "customer_test_text.h"
#include "http_fixture.h"
#include "row_name.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using http_test::HttpFixture;
using testing_support::FakeResponse;

constexpr const char *kCreatedAnswer
    = R"({"data":{"id":"77","type":"customer","attributes":{"first_name":"Ann","mobile":"07700900123"},"relationships":{}}})";
constexpr const char *kUpdatedAnswer
    = R"({"data":{"id":"5","type":"customer","attributes":{"first_name":"Ann","mobile":"07700900123"},"relationships":{}}})";

using customer_tests::tx;

CustomerDetailsData deliveryRecord()
{
    CustomerEdits e;
    e.firstName = tx("Ann");
    e.mobile = tx("07700900123");
    e.line1 = tx("12 Mill Lane");
    e.postCode = tx("LS1 4AP");
    return CustomerDetailsData::updateModel(std::nullopt, e);
}

// What the customer form keeps between saves: the customer it shows, what it heard.
class CustomerSubmissionTest : public HttpFixture
{
protected:
    CustomerSubmissionTest()
    {
        server.on("POST", "/api/v3/customers", FakeResponse::json(kCreatedAnswer));
        server.on("PUT", "/api/v3/customers/5", FakeResponse::json(kUpdatedAnswer));
        // Serves the retry after a create, when the id 77 from the POST answer has become the
        // shown customer.
        server.on("PUT", "/api/v3/customers/77", FakeResponse::json(kCreatedAnswer));
    }

    // The callbacks hold this fixture, so the task must be finished before the test ends. Two
    // saves in one test share shownCustomerId, errors and saved, which is how a retry sees what
    // the first attempt left behind.
    QCoro::Task<void> save(std::optional<CustomerDetailsData> record, bool collection = false)
    {
        return submitCustomerForm(
            service, shownCustomerId, collection, std::move(record),
            [this](CustomerFormErrors e) { errors.append(e); },
            [this](Customer c) -> QCoro::Task<void> {
                // The id is noted before the throw, so saved counts hand-overs that were tried,
                // failed ones included. With failSaves at 1 the first call throws, the count drops
                // to 0 and the second goes through.
                saved.append(c.id.value_or(QString()));
                if (failSaves > 0) {
                    --failSaves;
                    throw std::runtime_error("the cart could not be patched");
                }
                co_return;
            },
            [this](const Customer &c) { shownCustomerId = c.id; });
    }

    int count(const QByteArray &method, const QString &path) const
    {
        return int(server.requestsTo(method, path).size());
    }

    std::shared_ptr<CustomerService> service = std::make_shared<CustomerService>(sharedHttp());
    // Empty means a new customer. The last callback of save fills it, and the next save reads it.
    std::optional<QString> shownCustomerId;
    QList<CustomerFormErrors> errors;
    QStringList saved;
    int failSaves = 0;
};

TEST_F(CustomerSubmissionTest, CreatesANewCustomerOnceAndHandsItOver)
{
    // failureOf gives the exception the task ended with, or null when it ended normally.
    EXPECT_EQ(failureOf(save(deliveryRecord())), nullptr);

    ASSERT_EQ(count("POST", "/api/v3/customers"), 1);
    const auto body = nlohmann::json::parse(server.lastRequest().body.toStdString());
    // The edits in deliveryRecord name no address type, so "home" is filled in on the way to the
    // request body.
    EXPECT_EQ(body["customer"]["addresses_attributes"][0]["addr_type"], "home");
    EXPECT_EQ(body["customer"]["first_name"], "Ann");
    EXPECT_EQ(saved, QStringList { tx("77") });
    EXPECT_EQ(shownCustomerId, tx("77"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CustomerSubmissionTest, ARetryAfterAFailureFollowingACreateUpdatesThatCustomer)
{
    failSaves = 1;
    const std::exception_ptr failure = failureOf(save(deliveryRecord()));
    ASSERT_NE(failure, nullptr); // a failure after a create reaches the form
    // The id is kept although the hand-over threw. Without it the second save would send another
    // POST and create the same customer twice.
    EXPECT_EQ(shownCustomerId, tx("77"));

    // The same record without an id is sent again, and yet it goes to /customers/77, because the
    // id comes from the shown customer.
    EXPECT_EQ(failureOf(save(deliveryRecord())), nullptr);
    EXPECT_EQ(count("POST", "/api/v3/customers"), 1);
    EXPECT_EQ(count("PUT", "/api/v3/customers/77"), 1);
    EXPECT_EQ(saved, (QStringList { tx("77"), tx("77") }));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CustomerSubmissionTest, AFailedCreateReachesTheCallerAndLeavesNoCustomerShown)
{
    // An enqueued answer is used once and before the standing one from the constructor, so the
    // first POST is refused with 422 and the retry below succeeds.
    server.enqueue("POST", "/api/v3/customers",
        FakeResponse::json(R"({"messages":["Mobile has already been taken"]})", 422));

    const std::exception_ptr failure = failureOf(save(deliveryRecord()));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(customerErrorMessages(failure), QStringList { tx("Mobile has already been taken") });
    EXPECT_FALSE(shownCustomerId.has_value());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    EXPECT_EQ(failureOf(save(deliveryRecord())), nullptr); // the retry creates
    // Two POSTs: the refused one and the retry. The refusal left no id behind, so there was
    // nothing to update.
    EXPECT_EQ(count("POST", "/api/v3/customers"), 2);
}

TEST_F(CustomerSubmissionTest, AnExistingCustomerIsUpdated)
{
    shownCustomerId = tx("5");
    EXPECT_EQ(failureOf(save(deliveryRecord(), true)), nullptr);
    EXPECT_EQ(count("PUT", "/api/v3/customers/5"), 1);
    EXPECT_EQ(count("POST", "/api/v3/customers"), 0);
    EXPECT_EQ(saved, QStringList { tx("5") });
}

TEST_F(CustomerSubmissionTest, ABrokenRuleSendsNothing)
{
    CustomerEdits e;
    e.firstName = tx("Ann");
    e.mobile = tx("07700900123");
    e.line1 = tx("Rose Cottage");
    e.postCode = tx("LS1 4AP");
    EXPECT_EQ(failureOf(save(CustomerDetailsData::updateModel(std::nullopt, e))), nullptr);
    // Having no record at all is reported as a missing name, for collection too.
    EXPECT_EQ(failureOf(save(std::nullopt, true)), nullptr);

    // Counts requests of every method and path, so neither broken form reached the server.
    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(
        errors[0], (CustomerFormErrors { { tx("line1"), tx("Add a house or building number") } }));
    EXPECT_EQ(errors[1], (CustomerFormErrors { { tx("fullName"), tx("Name is required") } }));
    EXPECT_TRUE(saved.isEmpty());
}

struct FailedUpdateRow
{
    const char *name;
    // A function, so the answer is made when the row's test runs and not while the table is being
    // registered.
    std::function<FakeResponse()> answer;
    const char *errorsText;
};

void PrintTo(const FailedUpdateRow &row, std::ostream *os)
{
    *os << row.name;
}

class FailedUpdateTest : public CustomerSubmissionTest,
                         public ::testing::WithParamInterface<FailedUpdateRow>
{
};

TEST_P(FailedUpdateTest, IsShownUnderErrors)
{
    shownCustomerId = tx("5");
    server.enqueue("PUT", "/api/v3/customers/5", GetParam().answer());

    // Null although the PUT failed: with a customer already shown, the failure ends up in errors.
    // A refused create comes out of the task instead.
    EXPECT_EQ(failureOf(save(deliveryRecord())), nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], (CustomerFormErrors { { tx("errors"), tx(GetParam().errorsText) } }));
    EXPECT_TRUE(saved.isEmpty());
}

// The server's "messages" are shown as they are, joined by a line break when there are two. Text
// under "error" is for developers and is replaced by a plain sentence, whatever the status: the
// 404 and the 409 row read the same. A 500 and a 502 without usable JSON get different sentences,
// and a broken connection has its own.
INSTANTIATE_TEST_SUITE_P(Table, FailedUpdateTest,
    ::testing::Values(
        FailedUpdateRow { "each message on its own line",
            [] {
                return FakeResponse::json(
                    R"({"messages":["Mobile has already been taken","Email is invalid"]})", 409);
            },
            "Mobile has already been taken\nEmail is invalid" },
        FailedUpdateRow { "validation with the server's text",
            [] { return FakeResponse::json(R"({"messages":["Postcode is not served"]})", 422); },
            "Postcode is not served" },
        FailedUpdateRow { "server error without a body",
            [] { return FakeResponse::text("<html>oops</html>", 500); },
            "A server error occurred. Please try again later." },
        FailedUpdateRow { "a body that is not JSON",
            [] { return FakeResponse::text("Bad Gateway", 502); },
            "Something went wrong. Try again, or contact support if it keeps happening." },
        FailedUpdateRow { "connection reset", [] { return FakeResponse::reset(); },
            "Network connection was interrupted. Please try again." },
        FailedUpdateRow { "an answer whose only text is a developer's",
            [] {
                return FakeResponse::json(
                    R"({"error":"no route in the fake back office for PUT /api/v3/customers/5"})",
                    404);
            },
            "Could not save the customer. Try again." },
        FailedUpdateRow { "a refusal whose only text is a developer's",
            [] {
                return FakeResponse::json(
                    R"({"success":false,"error":"NoMethodError: undefined method `id'"})", 409);
            },
            "Could not save the customer. Try again." }),
    testing_support::rowName);

// The failure's own text is a developer's: staff read a plain sentence.
TEST_F(CustomerSubmissionTest, AFailureWhileHandingOverAnUpdateIsShownUnderErrors)
{
    shownCustomerId = tx("5");
    // The PUT itself succeeds and the hand-over then throws. After a create the same failure would
    // reach the caller, but here the customer was already shown.
    failSaves = 1;
    EXPECT_EQ(failureOf(save(deliveryRecord())), nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].value(tx("errors")), tx("Could not save the customer. Try again."));
}

TEST(CustomerErrorMessagesTest, UnwrapsIgnoredFailuresAndFallsBackToTheFailuresText)
{
    // The wrapper holds another exception, and the text has to come from that inner one.
    const auto ignored = std::make_exception_ptr(
        IgnoredError(std::make_exception_ptr(NotFoundException(tx("No such customer")))));
    EXPECT_EQ(customerErrorMessages(ignored), QStringList { tx("No such customer") });

    // Both "Conflict" texts lose to the messages in the body, which come back as separate entries,
    // not joined.
    const auto client = std::make_exception_ptr(HttpClientError(HttpClientError::Kind::badResponse,
        tx("Conflict"), 409, tx("Conflict"), QByteArray(R"({"messages":["A","B"]})")));
    EXPECT_EQ(customerErrorMessages(client), (QStringList { tx("A"), tx("B") }));

    // Here the raw text is returned. The plain sentence staff read for such a failure is put in
    // its place by the submission, not by this function.
    const auto plain = std::make_exception_ptr(std::runtime_error("disk full"));
    EXPECT_EQ(customerErrorMessages(plain), QStringList { tx("disk full") });
}

} // namespace

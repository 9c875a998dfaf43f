/*
 * Checks how the two card services turn server answers into values or failures, using a fake
 * server and the real parsing code. Each test sets an answer for a route, makes the call and looks
 * at the result: awaitTask() hands over the value, while failureOf() hands over the exception, or
 * null if the call succeeded. Valid answers come with near misses, such as a list where an object
 * belongs, to show that a malformed answer fails instead of becoming an empty result. The last
 * test covers the amount text alone and needs no server.
 */
#include "server/app_http_exception.h"
#include "server/dto/requests/create_payment_intent_request.h"
#include "server/json/json_errors.h"
#include "server/stripe_service.h"
#include "services/stripe_terminal_reader_service.h"

#include "http_fixture.h"

#include <QLocale>

namespace {

using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::FakeResponse;

class CardAnswersTest : public HttpFixture
{
protected:
    StripeTerminalReaderService readers { sharedHttp() };
    StripeService stripe { sharedHttp() };

    // Empty if the call succeeded or failed with another exception type, so callers check the
    // optional before they read the message.
    std::optional<StripeLocationException> locationFailure(const char *answer)
    {
        server.on("GET", "/api/v3/stripe/locations", FakeResponse::json(answer));
        return http_test::as<StripeLocationException>(failureOf(stripe.getLocation()));
    }
};

TEST_F(CardAnswersTest, ReadsTheReaderAnswers)
{
    // The second reader lacks its provider id and is left out; the others keep their order.
    server.on("GET", "/api/v3/stripe/terminal_readers", FakeResponse::json(R"({"data":[
        {"id":17,"attributes":{"stripe_reader_id":"tmr_a","label":"Front","status":"online"}},
        {"id":"18","attributes":{"label":"Back"}},
        {"id":"19","attributes":{"stripe_reader_id":"tmr_c","device_type":"bbpos_wisepos_e"}}]})"));
    const QList<TerminalReader> list = awaitTask(readers.getReaders());
    // Ids come out as text whether the server sent the number 17 or the string "19".
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).id, QStringLiteral("17"));
    EXPECT_EQ(list.at(0).status, QStringLiteral("online"));
    EXPECT_EQ(list.at(1).id, QStringLiteral("19"));

    server.on("GET", "/api/v3/stripe/terminal_readers/tmr_a/status",
        FakeResponse::json(
            R"({"data":{"payment_intent":{"id":"pi_1","status":"succeeded"},"order":{"id":1234,"payment_status":"paid"}}})"));
    // This answer has no action part, so a status must be readable without one. The numeric order
    // id 1234 is also turned into text.
    const TerminalReaderStatus status = awaitTask(readers.getStatus(QStringLiteral("tmr_a")));
    EXPECT_EQ(status.paymentIntentId, QStringLiteral("pi_1"));
    EXPECT_EQ(status.orderId, QStringLiteral("1234"));
    EXPECT_TRUE(status.orderIsPaid());

    server.on("POST", "/api/v3/stripe/terminal_readers/tmr_a/collect",
        FakeResponse::json(R"({"data":{"payment_intent_id":"pi_2"}})"));
    EXPECT_EQ(awaitTask(readers.collect(QStringLiteral("tmr_a"), QStringLiteral("1"), 3.0))
                  .paymentIntentId,
        QStringLiteral("pi_2"));

    // Cancelling reads nothing of the answer.
    server.on("POST", "/api/v3/stripe/terminal_readers/tmr_a/cancel", FakeResponse::empty(204));
    // A 204 has no body, so a cancel that tried to parse the answer would fail here.
    EXPECT_EQ(failureOf(readers.cancel(QStringLiteral("tmr_a"))), nullptr);
}

TEST_F(CardAnswersTest, ReaderAnswersOfTheWrongShapeFail)
{
    // An empty list is a valid answer, but a missing, null or object `data` must not be taken for
    // a store without readers.
    for (const char *answer : { R"({"data":{}})", R"({"data":null})", R"({})" }) {
        server.on("GET", "/api/v3/stripe/terminal_readers", FakeResponse::json(answer));
        EXPECT_NE(failureOf(readers.getReaders()), nullptr) << answer;
    }
    // The status needs an object, so even an empty list is refused.
    for (const char *answer : { R"({"data":[]})", R"({"data":null})", R"({"data":"idle"})" }) {
        server.on("GET", "/api/v3/stripe/terminal_readers/r/status", FakeResponse::json(answer));
        EXPECT_NE(failureOf(readers.getStatus(QStringLiteral("r"))), nullptr) << answer;
    }
    // The intent id is needed, and it counts only inside `data`: the last row has it at the top
    // level and still fails.
    for (const char *answer :
        { R"({"data":[]})", R"({"data":{}})", R"({"payment_intent_id":"pi"})" }) {
        server.on("POST", "/api/v3/stripe/terminal_readers/r/collect", FakeResponse::json(answer));
        EXPECT_NE(failureOf(readers.collect(QStringLiteral("r"), QStringLiteral("1"), {})), nullptr)
            << answer;
    }
}

// A reader the server refuses to start, or a failed cancel, reaches the caller unchanged.
TEST_F(CardAnswersTest, RefusedReaderCallsFail)
{
    // The two refusals differ in status code and in the key that carries their text, yet both must
    // arrive as AppHttpException.
    server.on("POST", "/api/v3/stripe/terminal_readers/r/collect",
        FakeResponse::json(R"({"success":false,"message":"Reader is busy"})", 422));
    EXPECT_TRUE(http_test::as<AppHttpException>(
        failureOf(readers.collect(QStringLiteral("r"), QStringLiteral("1"), 5.0)))
                    .has_value());
    server.on("POST", "/api/v3/stripe/terminal_readers/r/cancel",
        FakeResponse::json(R"({"error":"offline"})", 500));
    EXPECT_TRUE(http_test::as<AppHttpException>(failureOf(readers.cancel(QStringLiteral("r"))))
                    .has_value());
}

TEST_F(CardAnswersTest, ThePaymentIntentComesFromTheTopOfTheAnswer)
{
    // Both places hold a well-formed intent with different ids, so reading `data` by mistake would
    // give pi_x instead of pi_9.
    server.on("POST", "/api/v3/stripe/payment_intent",
        FakeResponse::json(
            R"({"data":{"object":"payment_intent","id":"pi_x","client_secret":"s_x"},"payment_intent":{"object":"payment_intent","id":"pi_9","client_secret":"s_9"}})"));
    const PaymentIntent intent = awaitTask(stripe.createPaymentIntent({}));
    EXPECT_EQ(intent.id, QStringLiteral("pi_9"));
    EXPECT_EQ(intent.clientSecret, QStringLiteral("s_9"));

    // The first row has a good intent in the wrong place. The others have a null, a string, an
    // object of another kind, a list at the root and text that is not JSON.
    for (const char *answer : {
             R"({"data":{"object":"payment_intent","id":"pi_x","client_secret":"s_x"}})",
             R"({"payment_intent":null})",
             R"({"payment_intent":"pi_9"})",
             R"({"payment_intent":{"object":"charge","id":"pi_9","client_secret":"s"}})",
             R"([{"payment_intent":{}}])",
             R"(not json)",
         }) {
        server.on("POST", "/api/v3/stripe/payment_intent", FakeResponse::json(answer));
        EXPECT_NE(failureOf(stripe.createPaymentIntent({})), nullptr) << answer;
    }
}

TEST_F(CardAnswersTest, ReadsTheLocationOrSaysWhatCameInstead)
{
    server.on("GET", "/api/v3/stripe/locations",
        FakeResponse::json(R"({"data":{"type":"stripe_location","id":"tml_1"}})"));
    EXPECT_EQ(awaitTask(stripe.getLocation()).id, QStringLiteral("tml_1"));

    // `found` is the word the message uses for what arrived. A missing `data` reads the same as a
    // null one.
    const struct
    {
        const char *answer;
        const char *found;
    } missing[] = {
        { R"({"data":null})", "null" },
        { R"({})", "null" },
        { R"({"data":[{"type":"stripe_location","id":"tml_1"}]})", "list" },
        { R"({"data":"tml_1"})", "text" },
    };
    for (const auto &c : missing) {
        const auto failure = locationFailure(c.answer);
        ASSERT_TRUE(failure.has_value()) << c.answer;
        const QString message = QStringLiteral("No Stripe location in response (data was ")
            + QLatin1String(c.found)
            + QStringLiteral("). Check that this store has a Stripe Terminal location configured.");
        EXPECT_EQ(failure->message(), message) << c.answer;
        // what() puts the type name in front for logs, while message() holds the bare text.
        EXPECT_EQ(QString::fromUtf8(failure->what()),
            QStringLiteral("StripeLocationException: ") + message);
    }

    // A location object that is not one fails in its own reading.
    for (const char *answer : { R"({"data":{"type":"store","id":"tml_1"}})",
             R"({"data":{"type":"stripe_location","id":""}})" }) {
        // Here `data` is an object, so the "data was" check passes and the wrong type or the empty
        // id is rejected while the location is read. That gives a different exception type.
        server.on("GET", "/api/v3/stripe/locations", FakeResponse::json(answer));
        EXPECT_TRUE(
            http_test::as<InvalidArgumentError>(failureOf(stripe.getLocation())).has_value())
            << answer;
    }
}

TEST(CollectAmountText, AlwaysTwoDecimalsWhateverTheLocale)
{
    // A default-constructed QLocale holds the current default. It is put back at the end because
    // the default applies to the whole process, and the checks are EXPECT so that a failure still
    // reaches that line.
    const QLocale previous;
    // German writes 1234.0 as "1.234,00", so locale-aware formatting would show up at once.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(StripeTerminalReaderService::collectAmountText(12.5), QStringLiteral("12.50"));
    EXPECT_EQ(StripeTerminalReaderService::collectAmountText(1234.0), QStringLiteral("1234.00"));
    // The text is rounded, not cut: 19.999 becomes "20.00", where cutting would give "19.99".
    EXPECT_EQ(StripeTerminalReaderService::collectAmountText(19.999), QStringLiteral("20.00"));
    QLocale::setDefault(previous);
}

} // namespace

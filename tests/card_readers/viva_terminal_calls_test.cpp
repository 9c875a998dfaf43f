/*
 * Checks the Viva terminal service at its HTTP edge, in both directions. The first table makes a
 * call per row and compares the request the server received with the expected method, path and
 * body. The tests after it feed written answers to the service and check the records it reads from
 * them, and the last table feeds answers that have to fail the call. A route must be registered
 * before the call it answers, and the small functions in the middle wrap calls for both of the
 * later groups.
 */
#include "services/viva_terminal_service.h"

#include "row_name.h"
#include "service_call_case.h"

#include "server/json/json_errors.h"
#include "utils/errors.h"

namespace {

using namespace http_test;
using testing_support::awaitTask;

using VivaCallCase = http_test::ServiceCallCase<VivaTerminalService>;

// One answer good enough for the calls that do not read a list. The viva_refund part has to keep
// its session and terminal: without them startRefund fails before the request can be compared.
constexpr const char *kVivaAnyAnswer
    = R"({"data":{"session_id":"s1","action_status":"in_progress","client_transaction_id":"c1"},"meta":{"viva_refund":{"session_id":"r1","terminal_id":"t1"}}})";

class VivaCallsTest : public HttpFixture, public ::testing::WithParamInterface<VivaCallCase>
{
};

TEST_P(VivaCallsTest, SendsTheExpectedRequest)
{
    const VivaCallCase &c = GetParam();
    // The list call needs data to be an array, where the shared answer has an object, so it gets
    // an empty list of its own.
    const bool list = c.path == QLatin1String("viva/terminals");
    server.on(c.method, QStringLiteral("/api/v3/") + c.path,
        FakeResponse::json(list ? R"({"data":[]})" : kVivaAnyAnswer));
    VivaTerminalService service(sharedHttp());
    awaitTask(c.call(service), 10s);
    http_test::expectSentRequest(server, c);
}

// Takes the amount with whatever sign the caller gives, so the rows can show what the service does
// with it. The payment method 4 and the pin are fixed because the expected bodies repeat them.
VivaRefundRequest vivaRefund(MinorUnits amount, std::optional<QString> chargeId, bool app)
{
    VivaRefundRequest r;
    r.orderId = QStringLiteral("1234");
    r.amount = amount;
    r.chargeId = std::move(chargeId);
    r.paymentMethodId = 4;
    r.userPin = QStringLiteral("9999");
    r.vivaApp = app;
    return r;
}

// Money takes two forms on the wire: a refund of 1250 goes as the number -12.5, a sale of 1250 as
// the text "12.50". Values that are absent leave their key out instead of sending null. The id
// "a/b?c" is sent as a%2Fb%3Fc; unencoded, the slash would add a path segment and the question
// mark would start a query.
INSTANTIATE_TEST_SUITE_P(Table, VivaCallsTest,
    ::testing::Values(VivaCallCase { "terminal list",
                          [](VivaTerminalService &s) { return dropResult(s.getTerminals()); },
                          "GET", "viva/terminals", "", "" },
        VivaCallCase { "status of an id that needs encoding",
            [](VivaTerminalService &s) { return dropResult(s.getStatus(QStringLiteral("a/b?c"))); },
            "GET", "viva/terminals/a%2Fb%3Fc/status", "", "" },
        VivaCallCase { "cancel sends an empty object",
            [](VivaTerminalService &s) { return s.cancel(QStringLiteral("7")); }, "POST",
            "viva/terminals/7/cancel", "", "{}" },
        VivaCallCase { "app result with every key",
            [](VivaTerminalService &s) {
                // Filled by position: client transaction, status, transaction, message, brand,
                // last four. Swapping two would still compile and show up just in the body.
                VivaAppResultReport r { QStringLiteral("c1"), QStringLiteral("success"),
                    QStringLiteral("tx"), QStringLiteral("ok"), QStringLiteral("VISA"),
                    QStringLiteral("4242") };
                return dropResult(s.appResult(QStringLiteral("7"), r));
            },
            "POST", "viva/terminals/7/app_result", "",
            R"({"client_transaction_id":"c1","status":"success","transaction_id":"tx","message":"ok","card_brand":"VISA","card_last4":"4242"})" },
        VivaCallCase { "app result leaves out what it does not have",
            [](VivaTerminalService &s) {
                // The last four are left unset, and the body then holds two keys, with no nulls or
                // empty texts.
                VivaAppResultReport r { QStringLiteral("c1"), QStringLiteral("fail"), {}, {}, {},
                    {} };
                return dropResult(s.appResult(QStringLiteral("7"), r));
            },
            "POST", "viva/terminals/7/app_result", "",
            R"({"client_transaction_id":"c1","status":"fail"})" },
        VivaCallCase { "refund given positive is sent negative",
            [](VivaTerminalService &s) {
                // Callers may give a refund with either sign. 1250 here and -1250 in the next row
                // both go out as -12.5, so a negative amount is not turned into a charge.
                return dropResult(s.startRefund(vivaRefund(1250, QStringLiteral("ch_1"), true)));
            },
            "POST", "orders/1234/payments", "",
            R"({"order_payment":{"amount":-12.5,"payment_method_id":4,"charge_id":"ch_1","user_pin":"9999","viva_app":true}})" },
        VivaCallCase { "refund given negative, no charge, no app",
            [](VivaTerminalService &s) {
                // With no charge and no app, both keys disappear; viva_app is not sent as false.
                return dropResult(s.startRefund(vivaRefund(-1250, std::nullopt, false)));
            },
            "POST", "orders/1234/payments", "",
            R"({"order_payment":{"amount":-12.5,"payment_method_id":4,"user_pin":"9999"}})" },
        VivaCallCase { "sale of one leg",
            [](VivaTerminalService &s) {
                // The leg is sent as text with two decimals, so 1000 becomes "10.00" and not 10.
                return dropResult(s.sale(QStringLiteral("7"), QStringLiteral("1234"), 1000));
            },
            "POST", "viva/terminals/7/sale", "", R"({"order_id":"1234","amount":"10.00"})" },
        VivaCallCase { "sale of the whole amount",
            [](VivaTerminalService &s) {
                // Without an amount the key is left out, and the request names the order alone.
                return dropResult(
                    s.sale(QStringLiteral("7"), QStringLiteral("1234"), std::nullopt));
            },
            "POST", "viva/terminals/7/sale", "", R"({"order_id":"1234"})" },
        VivaCallCase { "app sale",
            [](VivaTerminalService &s) {
                return dropResult(s.appSale(QStringLiteral("7"), QStringLiteral("1234"), 1250));
            },
            "POST", "viva/terminals/7/app_sale", "", R"({"order_id":"1234","amount":"12.50"})" },
        VivaCallCase { "timing report",
            [](VivaTerminalService &s) {
                // QMap runs through its keys in sorted order, so to_result comes before
                // to_sale_started however the marks were added.
                QMap<QString, qint64> marks { { QStringLiteral("to_result"), 5100 },
                    { QStringLiteral("to_sale_started"), 320 } };
                // The outcome comes before the route here, the other way round from the body. Both
                // are strings, so the compiler would not notice a swap.
                return s.reportTiming(QStringLiteral("7"), QStringLiteral("1234"),
                    QStringLiteral("paid"), QStringLiteral("cloud"), marks);
            },
            "POST", "viva/terminals/7/timing", "",
            R"({"order_id":"1234","route":"cloud","outcome":"paid","timings":{"to_result":5100,"to_sale_started":320}})" }),
    testing_support::rowName);

// Answers read into records, and answers of the wrong shape.
class VivaAnswersTest : public HttpFixture
{
protected:
    // Built after the base fixture, so the HTTP client it shares already exists.
    VivaTerminalService service { sharedHttp() };

    // The call is a plain function pointer so that T can be deduced from its return type; a lambda
    // would not convert while the template is being deduced. The route is registered first, since
    // the call sends its request to it.
    template<class T>
    T read(const char *method, const QString &path, const char *answer,
        QCoro::Task<T> (*call)(VivaTerminalService &))
    {
        server.on(method, QStringLiteral("/api/v3/") + path, FakeResponse::json(answer));
        return awaitTask(call(service), 10s);
    }
};

// This and the four functions below are not coroutines: they return the service's own task, and
// their signatures fit the pointer that read() takes.
QCoro::Task<VivaTerminalList> vivaList(VivaTerminalService &s)
{
    return s.getTerminals();
}
QCoro::Task<VivaTerminalStatus> vivaStatus(VivaTerminalService &s)
{
    return s.getStatus(QStringLiteral("7"));
}
QCoro::Task<VivaRefundStart> vivaRefundStart(VivaTerminalService &s)
{
    return s.startRefund(vivaRefund(500, std::nullopt, false));
}
QCoro::Task<VivaAppSale> vivaAppSale(VivaTerminalService &s)
{
    return s.appSale(QStringLiteral("7"), QStringLiteral("1234"), std::nullopt);
}
QCoro::Task<VivaSaleResult> vivaSale(VivaTerminalService &s)
{
    return s.sale(QStringLiteral("7"), QStringLiteral("1234"), std::nullopt);
}

// The shown name is the trimmed label, then the terminal id, then the record's id. "  Front  "
// gives Front, a blank label with an empty terminal id gives 12, an empty label with T-3 gives
// T-3, and a record without attributes gives 14. The number 11 is read as the text "11".
TEST_F(VivaAnswersTest, TerminalListReadsProviderAndNames)
{
    const VivaTerminalList list = read("GET", "viva/terminals",
        R"({"data":[{"id":11,"attributes":{"terminal_id":"T-1","label":"  Front  ","route":"app"}},
                    {"id":"12","attributes":{"terminal_id":"","label":"   "}},
                    {"id":"13","attributes":{"terminal_id":"T-3","label":""}},
                    {"id":"14"}],
            "meta":{"card_terminal_provider":"viva"}})",
        vivaList);
    EXPECT_TRUE(list.isViva());
    // Stops the test here if an entry was dropped, since the lines below index up to 3.
    ASSERT_EQ(list.terminals.size(), 4);
    EXPECT_EQ(list.terminals[0].id, "11");
    EXPECT_TRUE(list.terminals[0].appRoute);
    EXPECT_EQ(list.terminals[0].displayName(), "Front");
    // A terminal that names no route is not treated as an app terminal.
    EXPECT_FALSE(list.terminals[1].appRoute);
    EXPECT_EQ(list.terminals[1].displayName(), "12");
    EXPECT_EQ(list.terminals[2].displayName(), "T-3");
    EXPECT_EQ(list.terminals[3].displayName(), "14");
}

// An answer without meta names no provider and falls back to stripe, so isViva() is false. Missing
// data is an empty list and not an error.
TEST_F(VivaAnswersTest, TerminalListWithoutMetaIsStripeAndWithoutDataIsEmpty)
{
    const VivaTerminalList noMeta
        = read("GET", "viva/terminals", R"({"data":[{"id":"1"}]})", vivaList);
    EXPECT_EQ(noMeta.provider, "stripe");
    EXPECT_FALSE(noMeta.isViva());
    // The same path is answered twice in this test, so the first answer is removed before the
    // second is set.
    server.clearRoutes();
    const VivaTerminalList noData
        = read("GET", "viva/terminals", R"({"meta":{"card_terminal_provider":"viva"}})", vivaList);
    EXPECT_TRUE(noData.isViva());
    EXPECT_TRUE(noData.terminals.isEmpty());
}

// Ids sent as numbers become text, so 55 reads as "55". An empty failure_message counts as none,
// which lets a caller fall back on its own wording. The balance " 20.004 " is trimmed and rounded
// to 2000 minor units.
TEST_F(VivaAnswersTest, StatusReadsEveryField)
{
    const VivaTerminalStatus s = read("GET", "viva/terminals/7/status",
        R"({"data":{"session_id":55,"action_status":"timed_out","failure_message":"",
            "transaction_id":"tx","order":{"id":1234,"payment_status":"paid","payment_due":" 20.004 "}}})",
        vivaStatus);
    EXPECT_EQ(s.sessionId, "55");
    EXPECT_EQ(s.actionStatus, VivaActionStatus::timedOut);
    EXPECT_FALSE(s.failureMessage.has_value());
    EXPECT_EQ(s.transactionId, "tx");
    EXPECT_EQ(s.orderId, "1234");
    EXPECT_TRUE(s.orderIsPaid());
    EXPECT_EQ(s.orderPaymentDue, 2000);
}

// A status code the service does not know becomes unknown and does not fail the call. A balance
// that is no number, such as "soon", is left unset and not taken as 0, which would look like a
// paid order.
TEST_F(VivaAnswersTest, StatusWithOddCodesAndNoNumber)
{
    const VivaTerminalStatus s = read("GET", "viva/terminals/7/status",
        R"({"data":{"action_status":"rebooting","failure_message":"Card expired",
            "order":{"id":"1","payment_due":"soon"}}})",
        vivaStatus);
    EXPECT_EQ(s.actionStatus, VivaActionStatus::unknown);
    EXPECT_EQ(s.failureMessage, "Card expired");
    EXPECT_FALSE(s.orderPaymentDue.has_value());
    server.clearRoutes();
    // Even an empty object gives a record, with the action unknown and no order id.
    const VivaTerminalStatus empty = read("GET", "viva/terminals/7/status", "{}", vivaStatus);
    EXPECT_EQ(empty.actionStatus, VivaActionStatus::unknown);
    EXPECT_FALSE(empty.orderId.has_value());
}

// The refund is read from meta.viva_refund; the payment under data plays no part in these checks.
// amount_minor is cut to a whole number and not rounded, so 500.7 gives 500.
TEST_F(VivaAnswersTest, RefundStartReadsTheAppRefund)
{
    const VivaRefundStart r = read("POST", "orders/1234/payments",
        R"({"data":{"id":"p1"},"meta":{"viva_refund":{"session_id":"s","terminal_id":"t","amount":"5.00",
            "app_refund":{"client_transaction_id":"c9","amount_minor":500.7,"order_code":"OC"}}}})",
        vivaRefundStart);
    EXPECT_EQ(r.sessionId, "s");
    EXPECT_EQ(r.terminalId, "t");
    // The lines below dereference the optional, so the test must stop here if it is empty.
    ASSERT_TRUE(r.appRefund.has_value());
    EXPECT_EQ(r.appRefund->clientTransactionId, "c9");
    EXPECT_EQ(r.appRefund->amountMinor, 500);
    EXPECT_EQ(r.appRefund->orderCode, "OC");
}

// The two answers count money differently: the sale's "12.5" is in major units and becomes 1250,
// while the app sale's amount_minor is 1250 already. The isv values are kept as text, so the
// number 5 reads as "5".
TEST_F(VivaAnswersTest, SaleAnswersRead)
{
    const VivaSaleResult sale = read("POST", "viva/terminals/7/sale",
        R"({"data":{"session_id":"s1","action_status":"in_progress","amount":"12.5"}})", vivaSale);
    EXPECT_EQ(sale.sessionId, "s1");
    EXPECT_EQ(sale.amount, 1250);
    const VivaAppSale app = read("POST", "viva/terminals/7/app_sale",
        R"({"data":{"client_transaction_id":77,"amount_minor":1250,"customer_trns":"Order 12",
            "currency_code":"826","isv":{"merchantId":"m1","amount":5}}})",
        vivaAppSale);
    EXPECT_EQ(app.clientTransactionId, "77");
    EXPECT_EQ(app.amountMinor, 1250);
    EXPECT_EQ(app.customerTrns, "Order 12");
    ASSERT_TRUE(app.isv.has_value());
    EXPECT_EQ(app.isv->value("merchantId"), "m1");
    EXPECT_EQ(app.isv->value("amount"), "5");
}

struct VivaBadAnswerCase
{
    const char *name;
    const char *method;
    const char *path;
    const char *answer;
    // Returns a task without a value, so calls with different results fit in one table; dropResult
    // does the conversion.
    std::function<QCoro::Task<void>(VivaTerminalService &)> call;
    bool stateError; // else a type error
};

void PrintTo(const VivaBadAnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class VivaBadAnswersTest : public HttpFixture,
                           public ::testing::WithParamInterface<VivaBadAnswerCase>
{
};

// Two kinds of failure are told apart: an answer of the wrong shape gives a JSON type error, and a
// refund answer that does not name a started refund gives a StateError with words for staff.
TEST_P(VivaBadAnswersTest, FailsTheCall)
{
    const VivaBadAnswerCase &c = GetParam();
    server.on(c.method, QStringLiteral("/api/v3/") + c.path, FakeResponse::json(c.answer));
    VivaTerminalService service(sharedHttp());
    const std::exception_ptr failure = failureOf(c.call(service));
    // Rethrowing an empty exception_ptr is undefined, so a call that wrongly succeeded has to stop
    // the test here.
    ASSERT_TRUE(failure) << c.name;
    // Handlers are tried from top to bottom, so the general one has to stay last; it turns an
    // error of another kind into a failure that shows its text.
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &e) {
        EXPECT_TRUE(c.stateError) << c.name;
        EXPECT_STREQ(e.what(), "The card refund did not start on the Viva terminal.");
    } catch (const JsonTypeError &) {
        EXPECT_FALSE(c.stateError) << c.name;
    } catch (const std::exception &e) {
        ADD_FAILURE() << c.name << ": " << e.what();
    }
}

// An app amount sent as text fails the call, unlike the balance of a status, which may be text.
// The row with the app refund names a session and a terminal, so its amount is what fails it. In
// the last two rows the JSON is well formed but an empty terminal id or a missing meta means there
// is no refund to follow.
INSTANTIATE_TEST_SUITE_P(Table, VivaBadAnswersTest,
    ::testing::Values(
        VivaBadAnswerCase { "list answer that is a list", "GET", "viva/terminals", "[1,2]",
            [](VivaTerminalService &s) { return dropResult(s.getTerminals()); }, false },
        VivaBadAnswerCase { "list element that is no object", "GET", "viva/terminals",
            R"({"data":["T-1"]})",
            [](VivaTerminalService &s) { return dropResult(s.getTerminals()); }, false },
        VivaBadAnswerCase { "status answer that is a text", "GET", "viva/terminals/7/status",
            R"("busy")",
            [](VivaTerminalService &s) { return dropResult(s.getStatus(QStringLiteral("7"))); },
            false },
        VivaBadAnswerCase { "app sale amount as text", "POST", "viva/terminals/7/app_sale",
            R"({"data":{"client_transaction_id":"c","amount_minor":"1250"}})",
            [](VivaTerminalService &s) { return dropResult(vivaAppSale(s)); }, false },
        VivaBadAnswerCase { "app refund amount as text", "POST", "orders/1234/payments",
            R"({"meta":{"viva_refund":{"session_id":"s","terminal_id":"t","app_refund":{"amount_minor":"5"}}}})",
            [](VivaTerminalService &s) { return dropResult(vivaRefundStart(s)); }, false },
        VivaBadAnswerCase { "refund without a terminal", "POST", "orders/1234/payments",
            R"({"meta":{"viva_refund":{"session_id":"s","terminal_id":""}}})",
            [](VivaTerminalService &s) { return dropResult(vivaRefundStart(s)); }, true },
        VivaBadAnswerCase { "refund without meta", "POST", "orders/1234/payments",
            R"({"data":{"id":"p1"}})",
            [](VivaTerminalService &s) { return dropResult(vivaRefundStart(s)); }, true }),
    testing_support::rowName);

} // namespace

// "Did the server take it?" has one answer, given by the transport as it reads the reply: done,
// refused (the server answered and changed nothing) or unknown (it may have acted). Every status
// and every way a connection fails, on a write through the real client and service.
#include "http_fixture.h"

#include "server/app_http_exception.h"
#include "server/json/server_document.h"

#include "row_name.h"

#include <QTcpServer>

#include <ostream>

void PrintTo(CallOutcome outcome, std::ostream *os)
{
    switch (outcome) {
    case CallOutcome::done:
        *os << "done";
        return;
    case CallOutcome::refused:
        *os << "refused";
        return;
    case CallOutcome::unknown:
        *os << "unknown";
        return;
    }
}

namespace http_test {
namespace {

const QString kPath = QStringLiteral("/api/v3/orders/12/payments");

// How the call ends besides the fake's answer.
enum class Road {
    answered, // the fake answers as the row says
    stalled, // the fake never answers: the client gives up at its limit
    nobodyListening, // no connection can be made
    unreadable, // answered 200, but the body is not a document
};

struct OutcomeRow
{
    const char *name;
    Road road;
    std::function<FakeResponse()> answer;
    CallOutcome outcome;
};

void PrintTo(const OutcomeRow &row, std::ostream *os)
{
    *os << row.name;
}

FakeResponse failingWith(int code)
{
    return FakeResponse::json(R"({"errors":["no"]})", code);
}

OutcomeRow refusedBy(const char *name, int code)
{
    return { name, Road::answered, [code] { return failingWith(code); }, CallOutcome::refused };
}

OutcomeRow unknownAfter(const char *name, int code)
{
    return { name, Road::answered, [code] { return failingWith(code); }, CallOutcome::unknown };
}

class CallOutcomeFixture : public HttpFixture
{
protected:
    // Posts a payment and reads the answer as a document, as the money calls do.
    QCoro::Task<void> pay(HttpService &service)
    {
        ApiAnswer answer = co_await service.post(ApiPath("orders/12/payments"), Json::object());
        const ServerDocument document = std::move(answer).document();
        (void)document;
    }
};

class CallOutcomes : public CallOutcomeFixture, public testing::WithParamInterface<OutcomeRow>
{
};

TEST_P(CallOutcomes, TheTransportSaysWhatTheCallDid)
{
    const OutcomeRow &row = GetParam();
    std::exception_ptr failure;
    switch (row.road) {
    case Road::answered:
    case Road::unreadable:
        server.on("POST", kPath, row.answer());
        failure = failureOf(pay(*http));
        break;
    case Road::stalled:
        server.on("POST", kPath, FakeResponse::stall());
        setShortAnswerLimit(true);
        failure = failureOf(pay(*http));
        setShortAnswerLimit(false);
        break;
    case Road::nobodyListening: {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        HttpService nowhere(client, QStringLiteral("http://127.0.0.1:%1/").arg(port), {});
        failure = failureOf(pay(nowhere));
        break;
    }
    }
    EXPECT_EQ(callOutcome(failure), row.outcome) << describeError(failure).toStdString();
}

const char *const kPaid = R"({"data":{"id":"12","type":"order","attributes":{}}})";

INSTANTIATE_TEST_SUITE_P(Table, CallOutcomes,
    testing::Values(OutcomeRow { "answered", Road::answered,
                        [] { return FakeResponse::json(kPaid); }, CallOutcome::done },
        OutcomeRow { "successFalse", Road::answered,
            [] { return FakeResponse::json(R"({"success":false,"messages":"Shift closed"})"); },
            CallOutcome::refused },
        refusedBy("badRequest", 400), refusedBy("unauthorized", 401),
        refusedBy("paymentRequired", 402), refusedBy("forbidden", 403), refusedBy("notFound", 404),
        refusedBy("methodNotAllowed", 405), refusedBy("notAcceptable", 406),
        unknownAfter("requestTimeout", 408), unknownAfter("conflict", 409), refusedBy("gone", 410),
        refusedBy("tooLarge", 413), refusedBy("unsupportedType", 415),
        refusedBy("unprocessable", 422), refusedBy("locked", 423),
        refusedBy("preconditionRequired", 428), refusedBy("tooManyRequests", 429),
        unknownAfter("serverError", 500), unknownAfter("notImplemented", 501),
        unknownAfter("badGateway", 502), unknownAfter("unavailable", 503),
        unknownAfter("gatewayTimeout", 504), unknownAfter("insufficientStorage", 507),
        OutcomeRow { "badGatewayPage", Road::answered,
            [] { return FakeResponse::text("<html>Bad gateway</html>", 502); },
            CallOutcome::unknown },
        OutcomeRow { "notADocument", Road::unreadable,
            [] { return FakeResponse::text("<html>proxy</html>"); }, CallOutcome::unknown },
        OutcomeRow { "answerCutShort", Road::answered, [] { return FakeResponse::cutOff(); },
            CallOutcome::unknown },
        OutcomeRow { "connectionReset", Road::answered, [] { return FakeResponse::reset(); },
            CallOutcome::unknown },
        OutcomeRow { "noAnswer", Road::stalled, {}, CallOutcome::unknown },
        OutcomeRow { "nobodyListening", Road::nobodyListening, {}, CallOutcome::unknown }),
    testing_support::rowName);

} // namespace
} // namespace http_test

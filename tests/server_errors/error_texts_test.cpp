/*
 * Checks the sentences staff get to read for a failure. A table feeds humanizeError one exception
 * and one context key per row, with answer() building failures that carry an HTTP status and
 * wrap() nesting them in NonIgnoredError. A second test covers the printing failures, whose own
 * texts come from posErrorMessage and not from humanizeError. The last one pins the what() text of
 * NonIgnoredError.
 */
#include "peripheral/print_delivery_exceptions.h"
#include "server/app_http_exception.h"
#include "server/error_texts.h"
#include "server/http_client_error.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using Kind = HttpClientError::Kind;

// A null body, the default, is passed on as no body at all, while an empty but non-null array
// would count as a body that is present. So answer(502) has a status and nothing to search for a
// message.
HttpClientError answer(int status, QByteArray body = {})
{
    return HttpClientError(Kind::badResponse, QStringLiteral("bad response"), status,
        QStringLiteral("status"), body.isNull() ? std::nullopt : std::optional<QByteArray>(body));
}

// Each call adds one layer, so wrap(wrap(x)) needs two steps of unwrapping before x decides the
// text.
std::exception_ptr wrap(const std::exception_ptr &inner)
{
    return std::make_exception_ptr(NonIgnoredError(inner));
}

struct HumanizeCase
{
    const char *name;
    // Kept as an exception_ptr so a row can hold anything that can be thrown, down to the plain
    // int 42 in the last row.
    std::exception_ptr error;
    // With "pin" a 401 that has only the fixed text reads as staff_texts::pin, with an empty key
    // as staff_texts::expired. A text that came from the server is shown unchanged even on "pin".
    const char *contextKey;
    QString expected;
};

// GoogleTest finds this overload by argument type and prints the row's name on a failure instead
// of the bytes of the struct.
void PrintTo(const HumanizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class Humanize : public ::testing::TestWithParam<HumanizeCase>
{
};

TEST_P(Humanize, GivesTheStaffText)
{
    const HumanizeCase &c = GetParam();
    EXPECT_EQ(humanizeError(c.error, QString::fromLatin1(c.contextKey)), c.expected);
}

// The raw rows hand an HttpClientError straight to humanizeError, without mapClientFailure in
// between, and the results differ in places. An "errors" object on a 422 is passed over for the
// fixed validation sentence, and an abort that is known only by its message text stays generic. A
// body is searched for text first: the 409 gives its "detail", while the HTML of the 500 yields
// nothing and leaves the fixed server sentence.
INSTANTIATE_TEST_SUITE_P(Table, Humanize,
    ::testing::Values(
        HumanizeCase { "ignored",
            std::make_exception_ptr(IgnoredError(std::make_exception_ptr(answer(500)))), "", "" },
        HumanizeCase { "unauthorizedFixedOnPinPage",
            std::make_exception_ptr(UnauthorizedException(staff_texts::expired, false)), "pin",
            staff_texts::pin },
        HumanizeCase { "unauthorizedFixedElsewhere",
            std::make_exception_ptr(UnauthorizedException(staff_texts::expired, false)), "",
            staff_texts::expired },
        HumanizeCase { "unauthorizedServerTextOnPinPage",
            std::make_exception_ptr(UnauthorizedException("User is inactive", true)), "pin",
            "User is inactive" },
        HumanizeCase { "apiMessage", std::make_exception_ptr(ApiException("Store closed")), "",
            "Store closed" },
        HumanizeCase {
            "network", std::make_exception_ptr(NetworkException()), "", staff_texts::connection },
        HumanizeCase { "nonIgnoredAroundNonIgnoredAround403",
            wrap(wrap(std::make_exception_ptr(answer(403)))), "", staff_texts::forbidden },
        HumanizeCase {
            "raw401OnPinPage", std::make_exception_ptr(answer(401)), "pin", staff_texts::pin },
        HumanizeCase {
            "raw401Elsewhere", std::make_exception_ptr(answer(401)), "", staff_texts::expired },
        HumanizeCase { "raw404EmptyMessagesAndError",
            std::make_exception_ptr(answer(404, R"({"messages": [], "error": "No such order"})")),
            "", "No such order" },
        HumanizeCase { "rawErrorsObjectIgnored",
            std::make_exception_ptr(answer(422, R"({"errors": {"name": ["blank"]}})")), "",
            staff_texts::validation },
        HumanizeCase { "rawErrorDetails",
            std::make_exception_ptr(answer(409, R"({"errors": [{"detail": "Order is locked"}]})")),
            "", "Order is locked" },
        HumanizeCase { "rawMessagesList",
            std::make_exception_ptr(answer(400, R"({"messages": ["a", 2, null]})")), "",
            "a, 2, null" },
        HumanizeCase { "raw500", std::make_exception_ptr(answer(500, "<html>oops</html>")), "",
            staff_texts::server },
        HumanizeCase {
            "raw502NoBody", std::make_exception_ptr(answer(502)), "", staff_texts::generic },
        HumanizeCase { "rawTimeout",
            std::make_exception_ptr(HttpClientError(Kind::receiveTimeout, "timed out")), "",
            staff_texts::connection },
        HumanizeCase { "rawAbortIsNotToldApart",
            std::make_exception_ptr(
                HttpClientError(Kind::other, "Software caused connection abort")),
            "", staff_texts::generic },
        HumanizeCase { "stateError", std::make_exception_ptr(std::logic_error("bad state")), "",
            staff_texts::generic },
        HumanizeCase { "notAStdException", std::make_exception_ptr(42), "", staff_texts::generic }),
    testing_support::rowName);

TEST(PosErrorMessage, AddsThePrintingFailures)
{
    const auto quota = std::make_exception_ptr(PrintDeliveryQuotaException());
    EXPECT_EQ(posErrorMessage(wrap(quota)), staff_texts::printQuota);
    // Same input as the line before: only posErrorMessage knows the printing texts, so
    // humanizeError falls back to the generic one.
    EXPECT_EQ(humanizeError(wrap(quota)), staff_texts::generic);
    EXPECT_EQ(posErrorMessage(std::make_exception_ptr(PrintDeliveryHistoryFullException())),
        staff_texts::printHistoryFull);
    // IgnoredError outranks what it holds. The quota failure inside would have a text of its own,
    // yet the result is empty.
    EXPECT_EQ(posErrorMessage(std::make_exception_ptr(IgnoredError(quota))), QString());
    // No context key: a fixed 401 reads as an expired session.
    EXPECT_EQ(posErrorMessage(std::make_exception_ptr(answer(401))), staff_texts::expired);
}

TEST(NonIgnoredError, ReadsAsTheGenericSentence)
{
    // The wrapped 502 has no influence on what(). The sentence is spelled out below, so a change
    // of wording must be made here too.
    const NonIgnoredError e(std::make_exception_ptr(answer(502)));
    EXPECT_STREQ(
        e.what(), "Something went wrong. Try again, or contact support if it keeps happening.");
}

} // namespace

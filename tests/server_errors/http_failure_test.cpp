/*
 * Follows a failed HTTP answer to the exception and the report made from it. The first tests cover
 * the text helpers: finding a message in the JSON body, grouping paths, cutting long text,
 * filtering secrets and writing JSON as plain text. The later ones check mapClientFailure, which
 * returns an exception together with a flag that says whether to report it. They look inside that
 * exception through as(), whose result lives only until the next call for the same type. The last
 * test covers isSuccessFalse.
 */
#include "server/app_http_exception.h"
#include "server/http_failure_mapping.h"
#include "server/http_failure_text.h"
#include "server/json/parsed_json.h"

#include <gtest/gtest.h>

namespace {

using Kind = HttpClientError::Kind;

// The result is a QString of its own, so it stays valid after the local parse is gone.
std::optional<QString> serverText(const char *json)
{
    const ParsedJson parsed = ParsedJson::parse(QByteArrayView(json));
    return extractApiErrorMessage(parsed.root());
}

// The keys are tried in the order messages, errors, error. An empty "messages" list or string
// moves on to the next key, but an empty "errors" list or string is already an answer, giving "[]"
// or "". A null or boolean "errors" is skipped, while the number 3 is taken as text.
TEST(ExtractApiErrorMessage, FirstMatchWins)
{
    // No message at all differs from an empty one: {"errors": ""} gives an optional that holds an
    // empty string, and that does not equal this value.
    const std::optional<QString> none;
    EXPECT_EQ(serverText(R"({"messages": ["Closed", "Try later"], "error": "x"})"),
        QStringLiteral("Closed, Try later"));
    EXPECT_EQ(serverText(R"({"messages": "Closed", "errors": ["x"]})"), QStringLiteral("Closed"));
    // Elements without a "detail" are written in the plain text form and joined with a comma, so
    // 1.0 keeps its fraction.
    EXPECT_EQ(serverText(R"({"messages": [], "errors": [{"field": "pin", "n": 1.0}, 2]})"),
        QStringLiteral("{field: pin, n: 1.0}, 2"));
    EXPECT_EQ(serverText(R"({"messages": "", "errors": "Bad"})"), QStringLiteral("Bad"));
    EXPECT_EQ(serverText(R"({"errors": [{"detail": "Order is locked"}, {"detail": "Paid"}]})"),
        QStringLiteral("Order is locked, Paid"));
    // A "detail" counts only when it is a string. With the number 4 the whole element is printed.
    EXPECT_EQ(serverText(R"({"errors": [{"detail": 4}]})"), QStringLiteral("{detail: 4}"));
    EXPECT_EQ(serverText(R"({"errors": {"name": ["can't be blank"]}})"),
        QStringLiteral("{name: [can't be blank]}"));
    EXPECT_EQ(serverText(R"({"errors": [], "error": "x"})"), QStringLiteral("[]"));
    EXPECT_EQ(serverText(R"({"errors": "", "error": "x"})"), QStringLiteral(""));
    EXPECT_EQ(serverText(R"({"errors": 3})"), QStringLiteral("3"));
    EXPECT_EQ(serverText(R"({"errors": true, "error": "Denied"})"), QStringLiteral("Denied"));
    EXPECT_EQ(serverText(R"({"errors": null, "error": ""})"), none);
    EXPECT_EQ(serverText(R"({"success": false})"), none);
    EXPECT_EQ(serverText(R"(["not", "a", "map"])"), none);
}

TEST(NormalisePathForGrouping, ReplacesNumericSegmentsAndDropsTheQuery)
{
    // The id 123 becomes :id, so requests for different orders share one path, and everything from
    // the question mark on is dropped.
    EXPECT_EQ(normalisePathForGrouping("orders/123/confirm?include=cart_items&page=2"),
        QStringLiteral("orders/:id/confirm"));
    // The hexadecimal 0x1F counts as a number but ab12 does not, and the slashes at both ends are
    // kept.
    EXPECT_EQ(normalisePathForGrouping("/stores/0x1F/tables/ab12/"),
        QStringLiteral("/stores/:id/tables/ab12/"));
    EXPECT_EQ(normalisePathForGrouping("terminals/verify"), QStringLiteral("terminals/verify"));
}

TEST(TruncateForReport, CutsAtTheLimitWithAMarker)
{
    // Exactly 4096 characters pass unchanged. Of 5000, the first 4096 stay and the marker names
    // the other 904, so the result is slightly longer than the limit.
    const QString exact(4096, QLatin1Char('a'));
    EXPECT_EQ(truncateForReport(exact), exact);
    const QString cut = truncateForReport(QString(5000, QLatin1Char('b')));
    EXPECT_EQ(
        cut, QString(4096, QLatin1Char('b')) + QStringLiteral("\u2026 (truncated 904 chars)"));
}

TEST(ReportBodyText, ScrubsSecretsAtAnyDepth)
{
    // A filtered value is replaced whole, whether it is a string, a number or an object, and at
    // any depth, including inside the "pairing" list. Letter case and hyphens in the key do not
    // hide it, as API_KEY and X-Api-Key show. "pinned" survives, so merely containing the letters
    // "pin" is not enough.
    const ParsedJson body = ParsedJson::parse(
        R"({"user_pin": "1234", "terminal": {"API_KEY": "k", "X-Api-Key": "k2", "name": "Till 1"},
            "pairing": [{"pin": 123456}], "client_secret": {"a": 1}, "pinned": true})");
    EXPECT_EQ(reportBodyText(body.root()),
        QStringLiteral("{user_pin: [Filtered], terminal: {API_KEY: [Filtered], X-Api-Key: "
                       "[Filtered], name: Till 1}, pairing: [{pin: [Filtered]}], "
                       "client_secret: [Filtered], pinned: true}"));
}

TEST(ReportBodyText, TruncatesLargeBodiesLikeTheirWholeText)
{
    // A big list of short entries, with non-ASCII text so characters and bytes differ.
    QByteArray json = "[";
    for (int i = 0; i < 2000; ++i) {
        // Each entry is 7 UTF-16 units, the last sign taking two, but 10 bytes in UTF-8. A cut
        // counted in bytes would land elsewhere than one counted on the QString.
        json += (i ? ",\"" : "\"") + QByteArray("caf\xc3\xa9 \xf0\x9f\x8d\x95") + "\"";
    }
    json += "]";
    const ParsedJson body = ParsedJson::parse(json);
    // The reference: build the whole text and cut it.
    QStringList parts;
    for (int i = 0; i < 2000; ++i) {
        parts << QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x8d\x95");
    }
    // 2000 entries of 7 units, 1999 separators of 2 and the two brackets make 18000 units. Should
    // reportBodyText stop writing early, it must still know this full length, because the marker
    // states how much was cut.
    const QString whole = QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    EXPECT_EQ(reportBodyText(body.root()), truncateForReport(whole));
    // The overload for raw bytes has to parse them first: the JSON source has quotes and no space
    // after its commas, yet the result equals that of the parsed body.
    EXPECT_EQ(reportBodyText(QByteArrayView(json)), truncateForReport(whole));

    // Bytes that are not JSON are reported as they stand, with the same limit: 6000 characters
    // leave 4096 and a marker for 1904.
    const QByteArray html = QByteArray(6000, 'x');
    EXPECT_EQ(reportBodyText(QByteArrayView(html)), truncateForReport(QString(6000, 'x')));
    EXPECT_EQ(reportBodyText(QByteArrayView("short, not json")), QStringLiteral("short, not json"));
}

TEST(JsonTextForm, WritesEachKind)
{
    // 51 and 51.0 must stay apart in the text, strings lose their quotes, and the keys keep the
    // order of the document.
    const ParsedJson v = ParsedJson::parse(
        R"({"t": "x", "i": 51, "d": 51.0, "f": 0.1, "b": false, "n": null, "l": [], "o": {}})");
    EXPECT_EQ(jsonTextForm(v.root()),
        QStringLiteral("{t: x, i: 51, d: 51.0, f: 0.1, b: false, n: null, l: [], o: {}}"));
}

// ---- mapping of client failures ----------------------------------------------------------------

template<class E> const E *as(const std::exception_ptr &error)
{
    // Throwing the error again is the way to reach its type. The handler also accepts classes
    // derived from E, of which only the E part is copied. The pointer passed in must not be null,
    // as std::rethrow_exception requires.
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        // The copy is needed because the error may belong to a temporary mapping that is gone once
        // the caller's expression ends. There is one slot per type and thread, so the next as()
        // call for the same E overwrites what an earlier pointer refers to.
        static thread_local std::optional<E> keep;
        keep.emplace(e);
        return &*keep;
    } catch (...) {
        return nullptr;
    }
}

// A null body means that no body was received, which leads to the fixed sentences. A text is
// passed on as received, JSON or not.
HttpClientError withStatus(int status, const char *body = nullptr)
{
    return HttpClientError(Kind::badResponse, "bad response", status, "status",
        body ? std::optional<QByteArray>(body) : std::nullopt);
}

TEST(MapClientFailure, ConnectionFailuresAndAbortsBecomeNetworkExceptions)
{
    for (const Kind kind :
        { Kind::connectionError, Kind::connectTimeout, Kind::sendTimeout, Kind::receiveTimeout }) {
        const ClientFailureMapping m = mapClientFailure(HttpClientError(kind, "x"), false);
        ASSERT_TRUE(as<NetworkException>(m.error));
        EXPECT_EQ(as<NetworkException>(m.error)->message(), staff_texts::connection);
        EXPECT_FALSE(m.report);
    }
    // An abort is recognised by its own kind or, under Kind::other, by words inside the message.
    // Both give the "interrupted" text instead of the "connection" one.
    for (const HttpClientError &aborted : { HttpClientError(Kind::connectionAborted, "x"),
             HttpClientError(
                 Kind::other, "OS Error: Software caused connection abort, errno = 103") }) {
        const ClientFailureMapping m = mapClientFailure(aborted, false);
        ASSERT_TRUE(as<NetworkException>(m.error));
        EXPECT_EQ(as<NetworkException>(m.error)->message(), staff_texts::interrupted);
        EXPECT_FALSE(m.report);
    }
}

TEST(MapClientFailure, StatusesBecomeTheirKinds)
{
    {
        const auto m = mapClientFailure(withStatus(401), false);
        ASSERT_TRUE(as<UnauthorizedException>(m.error));
        EXPECT_EQ(as<UnauthorizedException>(m.error)->message(), staff_texts::expired);
        // The flag records where the text came from. humanizeError depends on it: only a fixed
        // text is exchanged for the PIN sentence on the PIN page.
        EXPECT_FALSE(as<UnauthorizedException>(m.error)->fromServer());
        EXPECT_FALSE(m.report);
    }
    {
        const auto m = mapClientFailure(withStatus(401, R"({"error": "Wrong PIN"})"), false);
        EXPECT_EQ(as<UnauthorizedException>(m.error)->message(), QStringLiteral("Wrong PIN"));
        EXPECT_TRUE(as<UnauthorizedException>(m.error)->fromServer());
    }
    {
        // Here an "errors" object does become the message, unlike in humanizeError when it gets
        // the raw 422.
        const auto m = mapClientFailure(withStatus(422, R"({"errors": {"a": 1}})"), false);
        EXPECT_EQ(as<ValidationException>(m.error)->message(), QStringLiteral("{a: 1}"));
    }
    {
        // An empty list still counts as a server message, so the fixed validation sentence is not
        // used.
        const auto m = mapClientFailure(withStatus(422, R"({"errors": []})"), false);
        EXPECT_EQ(as<ValidationException>(m.error)->message(), QStringLiteral("[]"));
    }
    EXPECT_TRUE(as<ForbiddenException>(mapClientFailure(withStatus(403), false).error));
    {
        const auto m = mapClientFailure(withStatus(404), false);
        EXPECT_EQ(as<NotFoundException>(m.error)->message(), staff_texts::notFound);
        EXPECT_FALSE(m.report);
    }
    {
        const auto m = mapClientFailure(withStatus(500, "<html/>"), false);
        EXPECT_EQ(as<ServerException>(m.error)->message(), staff_texts::server);
        EXPECT_TRUE(m.report);
    }
    {
        // A 502 gets the general ApiException, which carries the client error along so that the
        // status can still be read. The pointer below stays valid through the block, as no other
        // as() call for ApiException follows.
        const auto m = mapClientFailure(withStatus(502), false);
        const auto *api = as<ApiException>(m.error);
        ASSERT_TRUE(api);
        EXPECT_EQ(api->message(), staff_texts::generic);
        ASSERT_TRUE(api->transportError());
        EXPECT_EQ(api->transportError()->statusCode(), 502);
        EXPECT_TRUE(m.report);
    }
}

TEST(MapClientFailure, LeftoversAreWrapped)
{
    // A cancelled request has no status and no exception type of its own, so it is only wrapped.
    // The second argument picks the wrapper: false gives NonIgnoredError, true gives IgnoredError.
    const HttpClientError cancelled(Kind::cancelled, "cancelled");
    const auto normal = mapClientFailure(cancelled, false);
    EXPECT_TRUE(as<NonIgnoredError>(normal.error));
    EXPECT_TRUE(normal.report) << "no status is reported";
    EXPECT_TRUE(as<IgnoredError>(mapClientFailure(cancelled, true).error));
    // A status below 400 that still failed (a redirect the client did not follow).
    const auto redirect = mapClientFailure(withStatus(302), true);
    EXPECT_TRUE(as<IgnoredError>(redirect.error));
    EXPECT_FALSE(redirect.report);
}

} // namespace

namespace {

TEST(IsSuccessFalse, OnlyTheJsonValueFalse)
{
    // Six candidates, and only the first may count. Null, a missing key, the string "false" and a
    // bare false outside an object all fail the test.
    const ParsedJson v = ParsedJson::parse(
        R"([{"success": false}, {"success": null}, {}, {"success": "false"}, {"success": true}, false])");
    QList<bool> got;
    for (const JsonValue answer : v.root().elements()) {
        got << isSuccessFalse(answer);
    }
    EXPECT_EQ(got, (QList<bool> { true, false, false, false, false, false }));
}

} // namespace

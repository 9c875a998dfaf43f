/*
 * Checks how an answer saying that the store is disabled is recognised, how its reason is read,
 * and how the same answer is produced locally. The envelope test and the message reader work
 * separately on the root of a parsed body. The last test joins them by feeding the interceptor's
 * own answer through both, so the writing and reading sides cannot drift apart.
 */
#include "server/http_service.h"
#include "server/json/parsed_json.h"
#include "services/store_status_interceptor.h"
#include "shared/controllers/store_status_controller.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace {

struct EnvelopeCase
{
    const char *name;
    const char *body;
    bool isEnvelope;
};

// Prints the body next to the name, so a failed case shows its input.
void PrintTo(const EnvelopeCase &c, std::ostream *os)
{
    *os << c.name << ": " << c.body;
}

class StoreEnvelopeTest : public ::testing::TestWithParam<EnvelopeCase>
{
};

TEST_P(StoreEnvelopeTest, OnlyTwoBooleanFalsesMakeTheEnvelope)
{
    const ParsedJson json = ParsedJson::parse(QByteArray(GetParam().body));
    // Both keys must be present and hold the boolean false. Look-alikes such as 0, null or the
    // text "false" do not count, nor does an envelope wrapped in a list.
    EXPECT_EQ(http_service::isStoreDisabledEnvelope(json.root()), GetParam().isEnvelope)
        << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(Bodies, StoreEnvelopeTest,
    ::testing::Values(
        EnvelopeCase { "both_false", R"({"success":false,"store_enabled":false})", true },
        EnvelopeCase { "both_false_beside_other_keys",
            R"({"store_enabled":false,"messages":"x","success":false})", true },
        EnvelopeCase { "store_enabled", R"({"success":false,"store_enabled":true})", false },
        EnvelopeCase { "success_as_text", R"({"success":"false","store_enabled":false})", false },
        EnvelopeCase {
            "store_enabled_as_text", R"({"success":false,"store_enabled":"false"})", false },
        EnvelopeCase { "success_as_number", R"({"success":0,"store_enabled":false})", false },
        EnvelopeCase { "store_enabled_null", R"({"success":false,"store_enabled":null})", false },
        EnvelopeCase { "store_enabled_missing", R"({"success":false})", false },
        EnvelopeCase { "success_missing", R"({"store_enabled":false})", false },
        EnvelopeCase {
            "envelope_inside_a_list", R"([{"success":false,"store_enabled":false}])", false },
        EnvelopeCase { "text", R"("false")", false }, EnvelopeCase { "boolean", "false", false },
        EnvelopeCase { "null", "null", false }),
    testing_support::rowName);

TEST(StoreEnvelopeMessage, JoinsTheListOrTakesTheText)
{
    // List entries are joined with a comma and a space, and a number becomes text, so "Code" and
    // 42 give "Code, 42". An empty list gives no message rather than an empty one, and a map is
    // not searched for text.
    const struct
    {
        const char *body;
        std::optional<QString> message;
    } cases[] = {
        { R"({"messages":["Account suspended","Call support"]})",
            QStringLiteral("Account suspended, Call support") },
        { R"({"messages":["Only one"]})", QStringLiteral("Only one") },
        { R"({"messages":"As text"})", QStringLiteral("As text") },
        { R"({"messages":["Code",42]})", QStringLiteral("Code, 42") },
        { R"({"messages":[]})", std::nullopt },
        { R"({"messages":null})", std::nullopt },
        { R"({"messages":{"a":"b"}})", std::nullopt },
        { R"({"success":false})", std::nullopt },
    };
    for (const auto &c : cases) {
        const ParsedJson json = ParsedJson::parse(QByteArray(c.body));
        EXPECT_EQ(StoreStatusController::messageFrom(json.root()), c.message) << c.body;
    }
}

TEST(StoreEnvelopeLocalAnswer, HasTheThreeKeysInOrderAndReadsBackAsTheEnvelope)
{
    const HttpResponse answer
        = StoreStatusInterceptor::localAnswer(QStringLiteral("Said \"no\" – ünïcode"));
    // The status is a success, so a caller can tell the refusal only from the body.
    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_EQ(answer.body,
        QByteArray(
            R"({"success":false,"store_enabled":false,"messages":["Said \"no\" – ünïcode"]})"));
    const ParsedJson json = ParsedJson::parse(answer.body);
    // The local answer must pass the same test as one from the server, and the message must come
    // back unchanged after escaping and parsing.
    EXPECT_TRUE(http_service::isStoreDisabledEnvelope(json.root()));
    EXPECT_EQ(
        StoreStatusController::messageFrom(json.root()), QStringLiteral("Said \"no\" – ünïcode"));
}

} // namespace

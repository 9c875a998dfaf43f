#include "server/http_service.h"
#include "server/json/parsed_json.h"
#include "services/store_status_interceptor.h"
#include "shared/controllers/store_status_controller.h"

#include <gtest/gtest.h>

namespace {

struct EnvelopeCase
{
    const char *body;
    bool isEnvelope;
};

class StoreEnvelopeTest : public ::testing::TestWithParam<EnvelopeCase>
{
};

TEST_P(StoreEnvelopeTest, OnlyTwoBooleanFalsesMakeTheEnvelope)
{
    const ParsedJson json = ParsedJson::parse(QByteArray(GetParam().body));
    EXPECT_EQ(http_service::isStoreDisabledEnvelope(json.root()), GetParam().isEnvelope)
        << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(Bodies, StoreEnvelopeTest,
    ::testing::Values(EnvelopeCase { R"({"success":false,"store_enabled":false})", true },
        EnvelopeCase { R"({"store_enabled":false,"messages":"x","success":false})", true },
        EnvelopeCase { R"({"success":false,"store_enabled":true})", false },
        EnvelopeCase { R"({"success":"false","store_enabled":false})", false },
        EnvelopeCase { R"({"success":false,"store_enabled":"false"})", false },
        EnvelopeCase { R"({"success":0,"store_enabled":false})", false },
        EnvelopeCase { R"({"success":false,"store_enabled":null})", false },
        EnvelopeCase { R"({"success":false})", false },
        EnvelopeCase { R"({"store_enabled":false})", false },
        EnvelopeCase { R"([{"success":false,"store_enabled":false}])", false },
        EnvelopeCase { R"("false")", false }, EnvelopeCase { "false", false },
        EnvelopeCase { "null", false }));

TEST(StoreEnvelopeMessage, JoinsTheListOrTakesTheText)
{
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
    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_EQ(answer.body,
        QByteArray(
            R"({"success":false,"store_enabled":false,"messages":["Said \"no\" – ünïcode"]})"));
    const ParsedJson json = ParsedJson::parse(answer.body);
    EXPECT_TRUE(http_service::isStoreDisabledEnvelope(json.root()));
    EXPECT_EQ(
        StoreStatusController::messageFrom(json.root()), QStringLiteral("Said \"no\" – ünïcode"));
}

} // namespace

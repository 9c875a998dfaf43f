/*
 * Checks what the HTTP code hands to crash reporting. A recorder is installed as the crash report
 * client, requests go through a service to the fixture's fake server, and the tests then read back
 * the recorded events and breadcrumbs. One test flattens that record into a single text and
 * searches it for values that must not be there; another compares breadcrumbs field by field. The
 * last test needs no server: it feeds failures it builds itself straight to the event filter.
 */
#include "http_fixture.h"

#include "server/crash_report_http_integration.h"
#include "server/http_client_error.h"
#include "server/json/json_write.h"
#include "utils/crash_report_setup.h"

#include "platform/crash_report_recorder.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace http_test {
namespace {

// Everything a report or breadcrumb carries, as one text to search.
QString everythingIn(const platform::RecordingCrashReportClient &recorder)
{
    QString all;
    // A QJsonDocument has an object or an array at its top, so the value is wrapped under the key
    // "v" first. Maps, lists and plain strings can then take the same path into the text.
    const auto add = [&all](const QVariant &value) {
        all += QString::fromUtf8(
                   QJsonDocument(QJsonObject::fromVariantMap({ { "v", value } })).toJson())
            + QLatin1Char('\n');
    };
    for (const platform::ReportEvent &event : recorder.events()) {
        all += event.message + QLatin1Char('\n');
        for (const auto &exception : event.exceptions) {
            all += exception.type + QLatin1Char(' ') + exception.value + QLatin1Char('\n');
        }
        for (auto it = event.contexts.begin(); it != event.contexts.end(); ++it) {
            add(it.value());
        }
        add(event.extra);
        all += event.fingerprint.join(QLatin1Char(' ')) + QLatin1Char('\n');
        for (const auto &crumb : event.breadcrumbs) {
            all += crumb.message + QLatin1Char('\n');
            add(crumb.data);
        }
    }
    for (const platform::Breadcrumb &crumb : recorder.breadcrumbs()) {
        all += crumb.message + QLatin1Char('\n');
        add(crumb.data);
    }
    return all;
}

class HttpReportsTest : public HttpFixture
{
protected:
    HttpReportsTest()
    {
        platform::CrashReportClient::install(&recorder);
        // The key is the only value this class registers as a secret. The PIN and the search
        // number are not registered here, so their absence from a report cannot come from this
        // call.
        recorder.addSecretValue(apiKey);
        attachCrashReportHttpIntegration(*client);
        // This service shares the fixture's client, so the integration attached above sees its
        // requests too.
        reporting = std::make_unique<HttpService>(
            client, server.baseUrl().toString(), http_service::sentryErrorReporter);
    }
    // The destructor body runs before the members are destroyed, so the installed pointer is
    // cleared while the recorder still exists.
    ~HttpReportsTest() override { platform::CrashReportClient::install(nullptr); }

    platform::RecordingCrashReportClient recorder;
    std::unique_ptr<HttpService> reporting;
};

TEST_F(HttpReportsTest, AReportNeverCarriesTheApiKeyAPinOrAQuery)
{
    // The server echoes what it was sent, as some failure pages do.
    const QByteArray echo = QByteArray(R"({"error":"bad request for key )") + apiKey.toUtf8()
        + R"(","pin":"4821","user_pin":"4821","api_key":")" + apiKey.toUtf8()
        + R"(","params":{"pin":"4821"}})";
    server.on("POST", "/api/v3/users/sign_in", FakeResponse::json(echo, 500));
    server.on("GET", "/api/v3/customers", FakeResponse::json(echo, 503));
    server.on("PUT", "/api/v3/terminals/9",
        FakeResponse::json(QByteArray(R"({"success":false,"pin":"4821","messages":["No"]})")));

    Json pin;
    pin["user_pin"] = "4821";
    EXPECT_ANY_THROW(testing_support::awaitTask(reporting->post(ApiPath("users/sign_in"), pin)));
    EXPECT_ANY_THROW(testing_support::awaitTask(reporting->get(
        ApiPath("customers").withQuery("search", "07700900123").withQuery("pin", "4821"))));
    // The answer to this call has no failing status; it raises because its body says success is
    // false. The three reports thus cover both ways to fail: by status and by envelope.
    EXPECT_ANY_THROW(testing_support::awaitTask(reporting->put(ApiPath("terminals/9"), pin)));

    ASSERT_EQ(recorder.events().size(), 3);
    EXPECT_EQ(recorder.events()[0].exceptions.value(0).type, QStringLiteral("HttpClientError"));
    EXPECT_EQ(recorder.events()[0].fingerprint,
        QStringList({ "http_service", "transport_failure", "users/sign_in", "500" }));
    EXPECT_TRUE(recorder.events()[0].contexts.contains(QStringLiteral("api_response")));
    const QString all = everythingIn(recorder);
    EXPECT_FALSE(all.contains(apiKey)) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("4821"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("07700900123"))) << all.toStdString();
    // A question mark anywhere would mean that an address was recorded together with its query,
    // whatever the query held.
    EXPECT_FALSE(all.contains(QLatin1Char('?'))) << all.toStdString();
}

TEST_F(HttpReportsTest, BreadcrumbsCarryMethodGroupedPathAndStatusOnly)
{
    server.on("GET", "/api/v3/orders/123/lines", FakeResponse::json("{}"));
    server.on("DELETE", "/api/v3/carts/5", FakeResponse::json("{}", 404));
    testing_support::awaitTask(reporting->get(ApiPath("orders/123/lines").withQuery("page", "3")));
    EXPECT_ANY_THROW(testing_support::awaitTask(reporting->del(ApiPath("carts/5"))));

    const auto &crumbs = recorder.breadcrumbs();
    ASSERT_EQ(crumbs.size(), 2);
    EXPECT_EQ(crumbs[0].category, QStringLiteral("http"));
    // The order number 123 is replaced by ":id" and the query page=3 is left off.
    EXPECT_EQ(crumbs[0].message, QStringLiteral("GET /api/v3/orders/:id/lines"));
    // The whole map is compared, so an additional key in the breadcrumb data would fail the test.
    EXPECT_EQ(crumbs[0].data,
        QVariantMap({ { "method", "GET" }, { "path", "/api/v3/orders/:id/lines" },
            { "status_code", 200 } }));
    EXPECT_EQ(crumbs[1].data.value("status_code").toInt(), 404);
    EXPECT_EQ(crumbs[1].level, platform::ReportLevel::Warning);
}

} // namespace
} // namespace http_test

namespace http_test {
namespace {

TEST(HttpClientFailureReports, TheEventFilterKnowsTheClientsOwnFailureByItsTypeName)
{
    const auto eventOf = [](int status) {
        platform::ReportEvent event;
        event.exceptions.append(platform::reportExceptionFrom(
            std::make_exception_ptr(HttpClientError(HttpClientError::Kind::badResponse,
                QStringLiteral("The request failed with status code of %1").arg(status), status))));
        return event;
    };
    // Both events come from the same exception class and differ only in the status, so the
    // opposite results show that the filter tells a 401 from a 500.
    EXPECT_FALSE(utils::crashEventFilter(eventOf(401)));
    EXPECT_TRUE(utils::crashEventFilter(eventOf(500)));
}

} // namespace
} // namespace http_test

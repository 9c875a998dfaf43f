#include "envelope_listener.h"

#include "await.h"
#include "platform/crash_report_dsn.h"
#include "platform/crash_report_envelope_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using reporting_test::EnvelopeListener;
using testing_support::awaitTask;
using testing_support::waitUntil;

namespace {

// The envelope split into its header, item header and payload lines, each checked as JSON.
struct Envelope
{
    QJsonObject header;
    QJsonObject itemHeader;
    QByteArray payload;
    QJsonObject item;
};

Envelope parseEnvelope(const QByteArray &body)
{
    Envelope out;
    const qsizetype first = body.indexOf('\n');
    const qsizetype second = body.indexOf('\n', first + 1);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    QJsonParseError error;
    out.header = QJsonDocument::fromJson(body.left(first), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body.left(first).constData();
    out.itemHeader
        = QJsonDocument::fromJson(body.mid(first + 1, second - first - 1), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    const qsizetype length = out.itemHeader.value("length").toInteger(-1);
    out.payload = body.mid(second + 1, length);
    EXPECT_EQ(out.payload.size(), length) << "the item's length counts its payload's bytes";
    EXPECT_EQ(body.mid(second + 1 + length), QByteArray("\n"));
    out.item = QJsonDocument::fromJson(out.payload, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    return out;
}

class EnvelopeClientTest : public ::testing::Test
{
protected:
    QString dsn() const
    {
        return QStringLiteral("http://publickey@127.0.0.1:%1/reports/42").arg(listener.port());
    }

    std::unique_ptr<platform::CrashReportClient> startClient()
    {
        platform::CrashReportOptions options;
        options.dsn = dsn();
        options.environment = QStringLiteral("production");
        options.release = QStringLiteral("orvanta-pos@1.0.0+1");
        options.enableLogs = true;
        return platform::startCrashReportClient(options);
    }

    EnvelopeListener listener;
};

TEST_F(EnvelopeClientTest, PostsAWellFormedEventEnvelopeToTheDsnEndpoint)
{
    auto client = startClient();
    client->setTag(QStringLiteral("terminal_id"), QStringLiteral("T-7"));
    client->addBreadcrumb({ {}, QStringLiteral("memory_pressure"), QStringLiteral("device.event"),
        platform::ReportLevel::Warning, {} });
    platform::ReportScope scope;
    scope.fingerprint
        = QStringList { QStringLiteral("http_service"), QStringLiteral("orders/:id") };
    scope.contexts.insert(
        QStringLiteral("api_response"), { { QStringLiteral("status_code"), 502 } });
    const QString id = client->captureException(
        { QStringLiteral("ServerException"), QStringLiteral("Bad gateway"), {}, true },
        platform::ReportLevel::Error, scope);

    ASSERT_TRUE(waitUntil([&] { return listener.requests().size() == 1; }));
    const EnvelopeListener::Request &request = listener.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/reports/api/42/envelope/");
    EXPECT_EQ(request.headers.value("content-type"), "application/x-sentry-envelope");
    EXPECT_TRUE(request.headers.value("x-sentry-auth").startsWith("Sentry sentry_version=7"));
    EXPECT_TRUE(request.headers.value("x-sentry-auth").contains("sentry_key=publickey"));

    const Envelope envelope = parseEnvelope(request.body);
    EXPECT_EQ(envelope.header.value("event_id").toString(), id);
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(envelope.header.value("dsn").toString(), dsn());
    EXPECT_TRUE(
        QDateTime::fromString(envelope.header.value("sent_at").toString(), Qt::ISODateWithMs)
            .isValid());
    EXPECT_EQ(envelope.itemHeader.value("type").toString(), "event");

    const QJsonObject &event = envelope.item;
    EXPECT_EQ(event.value("event_id").toString(), id);
    EXPECT_EQ(event.value("level").toString(), "error");
    EXPECT_EQ(event.value("environment").toString(), "production");
    EXPECT_EQ(event.value("release").toString(), "orvanta-pos@1.0.0+1");
    const QJsonObject exception = event["exception"]["values"][0].toObject();
    EXPECT_EQ(exception.value("type").toString(), "ServerException");
    EXPECT_EQ(exception.value("value").toString(), "Bad gateway");
    EXPECT_EQ(event["tags"]["terminal_id"].toString(), "T-7");
    EXPECT_EQ(event["contexts"]["api_response"]["status_code"].toInt(), 502);
    EXPECT_EQ(event["fingerprint"].toArray(), QJsonArray({ "http_service", "orders/:id" }));
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["category"].toString(), "device.event");

    awaitTask(client->flush(2s));
}

TEST_F(EnvelopeClientTest, BatchesLogRecordsIntoOneItem)
{
    auto client = startClient();
    client->log(platform::ReportLevel::Info, QStringLiteral("[QLB-1179] beacon"),
        { { QStringLiteral("terminal_id"), QStringLiteral("T-7") } });
    client->log(platform::ReportLevel::Warning, QStringLiteral("slow frame"));
    awaitTask(client->flush(5s));

    ASSERT_EQ(listener.requests().size(), 1);
    const Envelope envelope = parseEnvelope(listener.requests()[0].body);
    EXPECT_EQ(envelope.itemHeader.value("type").toString(), "log");
    EXPECT_EQ(envelope.itemHeader.value("item_count").toInt(), 2);
    EXPECT_EQ(envelope.itemHeader.value("content_type").toString(),
        "application/vnd.sentry.items.log+json");
    const QJsonArray items = envelope.item.value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]["body"].toString(), "[QLB-1179] beacon");
    EXPECT_EQ(items[0]["attributes"]["terminal_id"].toObject(),
        QJsonObject({ { "value", "T-7" }, { "type", "string" } }));
    EXPECT_EQ(items[1]["level"].toString(), "warn");
    EXPECT_EQ(items[0]["trace_id"].toString().size(), 32);
}

TEST_F(EnvelopeClientTest, RefusedReportChangesNothingForTheCaller)
{
    listener.setStatus(429);
    auto client = startClient();
    client->captureMessage(QStringLiteral("first"));
    client->captureMessage(QStringLiteral("second"));
    awaitTask(client->flush(5s));
    EXPECT_EQ(listener.requests().size(), 2);
    EXPECT_EQ(static_cast<platform::EnvelopeCrashReportClient &>(*client).sendsInProgress(), 0);
}

TEST_F(EnvelopeClientTest, StalledEndpointHoldsNothingUp)
{
    listener.setStalled(true);
    platform::EnvelopeClientSettings settings;
    settings.sendTimeout = 200ms;
    auto client = std::make_unique<platform::EnvelopeCrashReportClient>(
        *platform::CrashReportDsn::parse(dsn()), settings);
    platform::CrashReportClient &reporter = *client;
    reporter.start({});
    reporter.captureMessage(QStringLiteral("stalled"));
    awaitTask(client->flush(5s));
    EXPECT_EQ(client->sendsInProgress(), 0) << "the send gave up after its time-out";

    reporter.captureMessage(QStringLiteral("left open"));
    ASSERT_TRUE(waitUntil([&] { return listener.requests().size() == 2; }));
    EXPECT_EQ(client->sendsInProgress(), 1);
    client.reset(); // a send still open must not outlive the client
    EXPECT_TRUE(waitUntil([&] { return listener.openConnections() == 0; }));
}

TEST(CrashReportStartTest, NoOrUnusableAddressStartsWithoutReporting)
{
    for (const QString &dsn : { QString(), QStringLiteral("http://key@reports.example/42") }) {
        platform::CrashReportOptions options;
        options.dsn = dsn;
        auto client = platform::startCrashReportClient(options);
        EXPECT_TRUE(client->isStarted());
        EXPECT_EQ(client->captureMessage(QStringLiteral("hello")),
            QString::fromLatin1(platform::kEmptyEventId));
        EXPECT_EQ(dynamic_cast<platform::EnvelopeCrashReportClient *>(client.get()), nullptr)
            << dsn.toStdString();
    }
}

struct DsnCase
{
    const char *text;
    bool usable;
    const char *endpoint;
};

TEST(CrashReportDsnTest, AcceptsOnlySafeCompleteAddresses)
{
    const DsnCase cases[] = {
        { "https://abc@o1.ingest.example/77", true, "https://o1.ingest.example/api/77/envelope/" },
        { "https://abc:legacysecret@host.example:8443/p/77", true,
            "https://host.example:8443/p/api/77/envelope/" },
        { "http://abc@localhost:9000/3", true, "http://localhost:9000/api/3/envelope/" },
        { "http://abc@[::1]/3", true, "http://[::1]/api/3/envelope/" },
        { "http://abc@reports.example/3", false, "" },
        { "ftp://abc@reports.example/3", false, "" },
        { "https://reports.example/3", false, "" },
        { "https://abc@reports.example/", false, "" },
        { "https://abc@reports.example/3?x=1", false, "" },
        { "not an address", false, "" },
    };
    for (const DsnCase &c : cases) {
        QString why;
        const auto dsn = platform::CrashReportDsn::parse(QString::fromLatin1(c.text), &why);
        ASSERT_EQ(dsn.has_value(), c.usable) << c.text;
        if (dsn) {
            EXPECT_EQ(dsn->envelopeUrl().toString(), QString::fromLatin1(c.endpoint)) << c.text;
            EXPECT_FALSE(dsn->toString().contains("legacysecret"));
        } else {
            EXPECT_FALSE(why.isEmpty()) << c.text;
        }
    }
}

} // namespace

/*
 * Pushes one set of careless reports, full of keys and PINs, through the crash-report clients and
 * searches what comes out for them. reportCarelessly() feeds the same calls to the envelope
 * client, whose requests are caught by a local listener, and to the recorder, whose stored events,
 * logs and filter input are inspected directly. expectClean() is the shared check for both. A last
 * test guards the other side: ordinary text must pass unchanged.
 */
#include "envelope_listener.h"

#include "await.h"
#include "platform/crash_report_envelope_client.h"
#include "platform/crash_report_recorder.h"
#include "platform/crash_report_scrubber.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::waitUntil;

namespace {

const QString kApiKey = QStringLiteral("sk_live_7f3a9c2e4b");
const QString kStaffPin = QStringLiteral("4821");
const QString kPairingCode = QStringLiteral("739154");

// Everything a careless caller might put into a report: the key in a socket address, in a header
// dump and in a stored terminal document; PINs in request bodies and maps.
void reportCarelessly(platform::CrashReportClient &client)
{
    // Only the key is registered as a secret value, and it must be so before the first report. The
    // PINs and the client secret are never registered, so they have to be recognised by the names
    // of the fields or parameters that hold them.
    client.addSecretValue(kApiKey);
    client.setTag(QStringLiteral("api_key"), kApiKey);
    // The second address is relative and mixes a harmless page=2 with a token; expectClean() wants
    // both gone, so removing just the token is not enough.
    client.addBreadcrumb(
        { {}, QStringLiteral("GET https://pos.example/api/v3/orders?api_key=") + kApiKey,
            QStringLiteral("http"), platform::ReportLevel::Info,
            { { QStringLiteral("url"), QStringLiteral("orders?page=2&token=abc") } } });
    platform::ReportScope scope;
    // The values sit at several depths and in several forms: a query, loose text without quotes,
    // an upper-case map key, and a header map inside a list inside a map.
    scope.contexts.insert(QStringLiteral("api_response"),
        { { QStringLiteral("url"), QStringLiteral("users/sign_in_with_pin?pin=") + kStaffPin },
            { QStringLiteral("response_body"),
                QStringLiteral("{pin: %1, name: Ana}").arg(kStaffPin) },
            { QStringLiteral("request"),
                QVariantMap { { QStringLiteral("PIN"), kPairingCode },
                    { QStringLiteral("headers"),
                        QVariantList {
                            QVariantMap { { QStringLiteral("X-API-Key"), kApiKey } } } } } } });
    // Here the PIN is inside JSON held as a string, {"user_pin":"4821"}, so looking at the map's
    // own key, "body", would not find it.
    scope.extra.insert(
        QStringLiteral("body"), QStringLiteral(R"({"user_pin":"%1"})").arg(kStaffPin));
    client.captureException(
        { QStringLiteral("WebSocketError"),
            QStringLiteral("cannot open wss://pos.example/cable?api_key=%1&client=pos")
                .arg(kApiKey),
            QStringLiteral("X-API-Key: %1").arg(kApiKey), true },
        platform::ReportLevel::Error, scope,
        { { QStringLiteral("terminal"),
            QVariantMap {
                { QStringLiteral("api_key"), kApiKey }, { QStringLiteral("id"), 7 } } } });
    // Plain prose with both kinds: the pairing code is marked by "pin=", the key only by its
    // registered value.
    client.captureMessage(
        QStringLiteral("pairing with pin=%1 failed; key %2").arg(kPairingCode, kApiKey));
    client.log(platform::ReportLevel::Info, QStringLiteral("signed in"),
        { { QStringLiteral("user_pin"), kStaffPin },
            { QStringLiteral("client_secret"), QStringLiteral("pi_secret_xyz") } });
}

void expectClean(const QString &what, const QString &text)
{
    // page=2 and client=pos are no secrets; they stand for the rest of a query, which has to go as
    // a whole.
    for (const QString &secret :
        { kApiKey, kStaffPin, kPairingCode, QStringLiteral("pi_secret_xyz"),
            QStringLiteral("page=2"), QStringLiteral("client=pos") }) {
        EXPECT_FALSE(text.contains(secret))
            << what.toStdString() << " carries " << secret.toStdString() << ":\n"
            << text.toStdString();
    }
}

// An envelope without the values the client makes up itself: the address it sends to (its port
// is whatever the system gave the listener), its random ids and its clocks. Any of them can hold a
// PIN's digits by chance, and none carries what a caller reported.
QString withoutGeneratedValues(const QString &envelope)
{
    // Matches a quoted name followed by a JSON string, escapes included, or by a number. For
    // example "timestamp":1700.4821 becomes "timestamp":"-", which keeps the digits 4821 from
    // looking like a leaked PIN.
    static const QRegularExpression generated(QStringLiteral(
        R"re("(dsn|event_id|trace_id|span_id|sent_at|timestamp)"\s*:\s*("(?:[^"\\]|\\.)*"|[-+.0-9eE]+))re"));
    QString text = envelope;
    return text.replace(generated, QStringLiteral(R"("\1":"-")"));
}

TEST(ScrubbingTest, NothingSecretReachesTheWire)
{
    reporting_test::EnvelopeListener listener;
    platform::CrashReportOptions options;
    // The project's number has the staff PIN's digits, as the listener's port may by chance.
    options.dsn = QStringLiteral("http://pk@127.0.0.1:%1/%2").arg(listener.port()).arg(kStaffPin);
    options.enableLogs = true;
    // The listener is declared before the client and so outlives it, which leaves the client an
    // address that answers until it is destroyed.
    auto client = platform::startCrashReportClient(options);

    reportCarelessly(*client);
    // Sending needs the event loop and some time; waiting for the flush lets the requests arrive
    // before they are counted.
    awaitTask(client->flush(5s));

    ASSERT_EQ(listener.requests().size(), 3); // two events and one log batch
    for (const auto &request : listener.requests()) {
        expectClean(
            QStringLiteral("envelope"), withoutGeneratedValues(QString::fromUtf8(request.body)));
        EXPECT_FALSE(request.path.contains('?'));
    }
    // The exception was reported first, so its envelope is expected first. These checks show that
    // scrubbing replaced parts of the text instead of dropping it all.
    const QString all = QString::fromUtf8(listener.requests()[0].body);
    EXPECT_TRUE(all.contains(QStringLiteral("wss://pos.example/cable"))) << "the address stays";
    EXPECT_TRUE(all.contains(platform::ReportScrubber::kFiltered));
}

TEST(ScrubbingTest, FiltersSeeScrubbedEventsAndRecordsStayClean)
{
    platform::RecordingCrashReportClient recorder(false);
    platform::CrashReportOptions options;
    options.enableLogs = true;
    QStringList judged;
    options.eventFilter = [&](const platform::ReportEvent &event) {
        // The message event has no exception; value(0) then gives an empty one, so both kinds of
        // event can be joined the same way.
        judged.append(event.message + event.exceptions.value(0).value);
        return true;
    };
    recorder.start(options);

    reportCarelessly(recorder);

    ASSERT_EQ(recorder.events().size(), 2);
    expectClean(QStringLiteral("filter input"), judged.join('\n'));
    for (const platform::ReportEvent &event : recorder.events()) {
        // Gathers the event's text-bearing parts into one string, with nested maps written as JSON
        // so that a secret at any depth can be found by a plain search.
        QStringList parts { event.message };
        for (const auto &e : event.exceptions) {
            parts << e.value << e.stackTrace;
        }
        parts << event.tags.values();
        for (const auto &context : event.contexts) {
            parts << QString::fromUtf8(QVariant(context).toJsonDocument().toJson());
        }
        parts << QString::fromUtf8(QVariant(event.extra).toJsonDocument().toJson());
        parts << QString::fromUtf8(QVariant(event.hint).toJsonDocument().toJson());
        for (const auto &crumb : event.breadcrumbs) {
            parts << crumb.message
                  << QString::fromUtf8(QVariant(crumb.data).toJsonDocument().toJson());
        }
        expectClean(QStringLiteral("event"), parts.join('\n'));
    }
    ASSERT_EQ(recorder.logs().size(), 1);
    expectClean(QStringLiteral("log"), recorder.logs()[0].attributes.values().join('\n'));
    // The attribute itself stays, with the placeholder as its value, so a reader can see that
    // something was there.
    EXPECT_EQ(recorder.logs()[0].attributes.value(QStringLiteral("user_pin")),
        platform::ReportScrubber::kFiltered);
}

TEST(ScrubbingTest, LeavesOrdinaryTextAlone)
{
    platform::ReportScrubber scrubber;
    // The registered value does occur in the second text, as the order number, and must survive
    // there. The first text has the word PIN without a value, and the third an address without a
    // query.
    scrubber.addSecretValue(QStringLiteral("1234")); // too short to hunt for in every text
    for (const QString &text : { QStringLiteral("That PIN didn't match. Try again."),
             QStringLiteral("Order 1234 spinning: 3 items"),
             QStringLiteral("https://pos.example/api/v3/orders/12") }) {
        EXPECT_EQ(scrubber.scrubText(text), text);
    }
}

} // namespace

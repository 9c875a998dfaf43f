/*
 * Runs the settings sync from end to end for its tests. Snapshot and pendingAnswer() write the
 * JSON that the fake server hands out, startAndSettle() and cycle() run polls to their end, and
 * acks(), receipt() and `applied` show what came of them. A test sets its answers and any stored
 * receipt before startAndSettle(), since the first poll already uses them. SetUp() leaves standing
 * answers for "nothing pending" and "accepted", which a test replaces where it needs to.
 */
#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/http_hooks.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"
#include "server/web_socket_service.h"
#include "services/terminal_settings_application.h"
#include "services/terminal_settings_safety.h"
#include "services/terminal_settings_sync.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "fake_push_channel.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace sync_test {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using testing_support::spin;
using testing_support::waitUntil;

// The same id is written out in the two paths and in the receipt key below, so a change here has
// to be made there too.
inline const QString kTerminalId = QStringLiteral("t-31");
// Tests look for this key, or for its "key-" part, in places where it must not appear, so a new
// value has to keep that part.
inline const QString kApiKey = QStringLiteral("paired-key-91c2e7");
inline const QString kSyncPath = QStringLiteral("/api/v3/terminals/t-31/settings_sync");
inline const QString kAckPath = QStringLiteral("/api/v3/terminals/t-31/settings_sync/acknowledge");
inline const QString kReceiptKey = QStringLiteral("terminalSettingsSyncReceipt.t-31");
inline const QString kChannel = QStringLiteral(R"({"channel":"StoreSettingsChannel"})");

// The order counts: a snapshot listing these methods the other way round is refused.
inline const QString kPaymentMethods
    = QStringLiteral(R"({"data": [{"id": "pm-1", "type": "payment_method"},
        {"id": "pm-2", "type": "payment_method"}]})");

// A terminal snapshot as the back office sends it. `attributes` go before the usual ones;
// `relationships` are added to the store and payment methods.
struct Snapshot
{
    QString id = kTerminalId;
    QString name = QStringLiteral("Till 1");
    QString attributes;
    QString storeId = QStringLiteral("s-1");
    QString extraRelationships;
    QString paymentMethods = kPaymentMethods;

    // Callable on a temporary only, like the other with... methods. Each moves the object on and
    // returns it by value, so calls can be chained; a named Snapshot would need std::move.
    Snapshot withId(QString v) &&
    {
        id = std::move(v);
        return std::move(*this);
    }
    Snapshot withName(QString v) &&
    {
        name = std::move(v);
        return std::move(*this);
    }
    Snapshot withAttributes(QString v) &&
    {
        attributes = std::move(v);
        return std::move(*this);
    }
    Snapshot withStore(QString v) &&
    {
        storeId = std::move(v);
        return std::move(*this);
    }
    Snapshot withRelationships(QString v) &&
    {
        extraRelationships = std::move(v);
        return std::move(*this);
    }
    Snapshot withPaymentMethods(QString v) &&
    {
        paymentMethods = std::move(v);
        return std::move(*this);
    }

    QByteArray json() const
    {
        QString attrs = QStringLiteral(R"("name": "%1", "enable_logging": true)").arg(name);
        // The text must be bare members with no trailing comma, such as "training_mode": true,
        // because the comma is added here.
        if (!attributes.isEmpty()) {
            attrs = attributes + QStringLiteral(", ") + attrs;
        }
        QString relationships = QStringLiteral(R"("store": {"data": {"id": "%1", "type": "store"}},
            "payment_methods": %2)")
                                    .arg(storeId, paymentMethods);
        if (!extraRelationships.isEmpty()) {
            relationships += QStringLiteral(", ") + extraRelationships;
        }
        // A template filled twice, for s-1 and s-2. Both stores are always included, so a snapshot
        // that points to s-2 fails for belonging to another store and not for missing data.
        const QString store = QStringLiteral(R"({"id": "%1", "type": "store", "attributes":
            {"name": "High St", "logo": {"url": null}}, "relationships": {}})");
        // The several-argument form of arg() replaces its markers in one pass, so a percent sign
        // followed by a digit inside inserted text is not taken for a marker.
        return QStringLiteral(R"({"data": {"id": "%1", "type": "terminal", "attributes": {%2},
            "relationships": {%3}}, "included": [%4, %5,
            {"id": "pm-1", "type": "payment_method", "attributes": {"name": "Cash"}},
            {"id": "pm-2", "type": "payment_method", "attributes": {"name": "Card"}}]})")
            .arg(id, attrs, relationships, store.arg(QStringLiteral("s-1")),
                store.arg(QStringLiteral("s-2")))
            .toUtf8();
    }
};

// The answer of the settings-sync address with one pending request.
inline QByteArray pendingAnswer(const QString &requestId, int version, const QString &status,
    const QByteArray &snapshot = Snapshot {}.json())
{
    // The snapshot goes in with the last arg() call. Put in earlier, its text would be searched
    // for markers by the calls that follow.
    return QStringLiteral(R"({"sync": {"request_id": "%1", "version": %2, "status": "%3",
        "settings": %4}})")
        .arg(requestId)
        .arg(version)
        .arg(status, QString::fromUtf8(snapshot))
        .toUtf8();
}

inline FakeResponse accepted()
{
    return FakeResponse::json(QByteArray(R"({"accepted": true})"));
}

// A paired terminal, its settings application and a stopped sync over the real HTTP client and
// push client, against the fake back office. The tick is driven by the test.
class SyncTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        prefs = std::make_shared<MemoryPreferencesStore>();
        // The address comes from the running fake server, and the config text is completed before
        // anything that reads it is built.
        config = testing_support::configFromAsset(tempPath("production.json"),
            QStringLiteral(R"({"apiUrl": "%1", "useWebSockets": %2})")
                .arg(server.baseUrl().toString(), pushChannel ? "true" : "false")
                .toUtf8(),
            prefs);
        client = std::make_shared<HttpClient>();
        client->appendInterceptor(std::make_shared<AppHttpHooks>(appHttpHookSources(config)));
        // The terminal is paired before the sync exists, so each test starts from a registered
        // till with a known key.
        pair(kApiKey);
        application = std::make_shared<TerminalSettingsApplication>(
            config,
            [this](std::shared_ptr<TerminalDetails> record) -> QCoro::Task<void> {
                // Records the name of each applied terminal, which lets a test check both how
                // often settings were applied and which ones. A record without a name adds an
                // empty string.
                applied.append(record->name.value_or(QString()));
                co_return;
            },
            nullptr);
        // A weak pointer, so the key callback does not keep the config alive. Once the config is
        // gone it returns an empty key.
        const std::weak_ptr<AppConfig> weak = config;
        sync = std::make_unique<TerminalSettingsSync>(application, config,
            std::make_unique<WebSocketService>(config->webSocketUrl(),
                [weak] {
                    const auto c = weak.lock();
                    return c ? c->apiKey() : QString();
                }),
            std::make_unique<HttpTerminalSettingsTransport>(client, config),
            TerminalSettingsSyncOptions { .tickInterval = std::chrono::hours(1) });
        server.on("POST", kAckPath, accepted());
        server.on("GET", kSyncPath, FakeResponse::json(QByteArray(R"({"sync": null})")));
    }

    void TearDown() override
    {
        // The sync goes first so that it can start nothing new. Only then does waiting for the
        // unfinished requests make sense.
        sync.reset();
        // What the sync left running ends before the client and the server go.
        waitUntil([this] { return client->unfinishedRequests().isEmpty(); });
        spin();
    }

    // Stores the paired terminal with this key, as pairing does.
    void pair(const QString &key)
    {
        // Uses the same snapshot form as a settings request, with the key added. Both the parsed
        // record and the raw answer are handed over for registration.
        QByteArray answer
            = Snapshot().withAttributes(QStringLiteral(R"("api_key": "%1")").arg(key)).json();
        auto record = readServerDocument(answer, [](const ServerDocument &d) {
            return std::make_shared<TerminalDetails>(
                TerminalDetails::fromJson(d.resource(), d.included()));
        });
        awaitTask(config->registerTerminal(record, answer));
    }

    // Starts the sync and waits for its first cycle.
    void startAndSettle()
    {
        sync->start();
        // Waits on the poll as well, because start() alone returns before the first cycle has
        // finished.
        awaitTask(sync->poll());
    }

    void cycle() { awaitTask(sync->poll()); }

    // The acknowledgements as "status" or "status:error_code", in the order they were sent.
    QStringList acks() const
    {
        QStringList out;
        for (const auto &request : server.requestsTo("POST", kAckPath)) {
            const ParsedJson body = ParsedJson::parse(request.body);
            QString entry = body.root()["status"].text();
            // The error code is added only when the body has one, giving
            // "failed:terminal_mismatch" for a failure and plain "applied" for a success.
            if (body.root()["error_code"].isText()) {
                entry += QLatin1Char(':') + body.root()["error_code"].text();
            }
            out.append(entry);
        }
        return out;
    }

    // The stored receipt as JSON text; "" when there is none.
    QString receipt() const { return prefs->value(kReceiptKey).toString(); }

    // Read once, in SetUp(), to write the config. A fixture that wants the push channel has to set
    // it before then, for example in its constructor.
    bool pushChannel = false;
    // Members are destroyed in reverse order, so the server, declared before the client and the
    // sync, outlives them both.
    FakeBackOffice server;
    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<TerminalSettingsApplication> application;
    std::unique_ptr<TerminalSettingsSync> sync;
    QStringList applied;
};

} // namespace sync_test

/*
 * Fetches the settings document the server holds ready for the registered terminal, has it applied
 * through TerminalSettingsApplication and reports the outcome back. The timer, a confirmed
 * subscription and pushed frames lead to poll(), which joins the cycle in flight or starts one. A
 * cycle settles identity, subscription and an unreported receipt first, then fetches a request and
 * passes it to handleRequest(). The receipt is written to the preferences before its outcome is
 * sent, so a later cycle can send again what did not get through. Because the sync may be
 * destroyed or the terminal replaced while a coroutine is suspended, code that goes on with
 * members checks the weak Life pointer or stillCurrent() first.
 */
#include "services/terminal_settings_sync.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "server/api_path.h"
#include "server/app_http_exception.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/http_client_error.h"
#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "server/web_socket_service.h"
#include "services/terminal_settings_application.h"
#include "services/terminal_settings_safety.h"
#include "utils/log_categories.h"

#include <QTimer>

#include <coroutine>
#include <vector>

namespace {

const QString kSyncInvalidAnswer = QStringLiteral("invalid_sync_response");
const QString kSyncInvalidAck = QStringLiteral("invalid_ack_response");
const QString kSyncTerminalMismatch = QStringLiteral("terminal_mismatch");
const QString kSyncReceiptNotStored = QStringLiteral("receipt_persistence_failed");
// Not thrown like the codes above: it goes into a failed receipt when an apply ends with something
// other than a SettingsApplicationException, which brings its own code.
const QString kSyncApplyFailed = QStringLiteral("settings_application_failed");
const char *const kStoreSettingsChannel = "StoreSettingsChannel";

ApiPath syncPath(const QString &terminalId)
{
    return ApiPath("terminals", terminalId, "settings_sync");
}

// The text form of an id or version: a text as it is, an integer in decimals; none otherwise.
std::optional<QString> syncTextForm(JsonValue value)
{
    if (value.isText()) {
        return value.text();
    }
    // Both 17 and "17" become the text "17", so a pushed terminal id matches the registered one in
    // either form.
    if (value.isInteger()) {
        return QString::number(value.toInt());
    }
    return std::nullopt;
}

// Signs the stored document the same way as an incoming snapshot so the two can be compared. A
// document that is absent or does not parse gives none, which handleRequest() takes as "not
// applied now".
std::optional<QByteArray> syncDocumentSignature(const std::optional<QByteArray> &document)
{
    if (!document) {
        return std::nullopt;
    }
    try {
        const ParsedJson parsed = ParsedJson::parse(*document);
        return TerminalSettingsSync::snapshotSignature(toOrderedJson(parsed.root()));
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

} // namespace

// ---- transport ------------------------------------------------------------------------------

void HttpTerminalSettingsTransport::checkIdentity(const QString &terminalId) const
{
    // Guards both calls against a terminalId read before the registration changed: a different id,
    // no id or an empty API key throws before a request is built.
    const auto &registered = m_config->terminalDetails();
    if (!registered || registered->id != terminalId || m_config->apiKey().isEmpty()) {
        throw SettingsApplicationException(kSyncTerminalMismatch);
    }
}

QCoro::Task<std::optional<QByteArray>> HttpTerminalSettingsTransport::pending(QString terminalId)
{
    checkIdentity(terminalId);
    // The sync reports nothing itself: its failures end a cycle and the next one tries again.
    HttpService http(m_client, m_config->apiUrl(), {});
    const ApiAnswer answer = co_await http.get(syncPath(terminalId));
    const JsonValue root = answer.json();
    // A missing "sync" is a malformed answer, while a null one means that nothing is pending: {}
    // throws, {"sync": null} gives none.
    if (answer.statusCode() != 200 || !root.isObject() || root["sync"].isMissing()) {
        throw SettingsApplicationException(kSyncInvalidAnswer);
    }
    const JsonValue sync = root["sync"];
    if (sync.isNull()) {
        co_return std::nullopt;
    }
    if (!sync.isObject()) {
        throw SettingsApplicationException(kSyncInvalidAnswer);
    }
    co_return dumpJson(toOrderedJson(sync));
}

// True means accepted and false means a 409 answer; everything else throws, so callers can tell an
// overtaken request from a failed delivery.
QCoro::Task<bool> HttpTerminalSettingsTransport::acknowledge(QString terminalId, Json body)
{
    checkIdentity(terminalId);
    HttpService http(m_client, m_config->apiUrl(), {});
    std::optional<ApiAnswer> answer;
    try {
        answer.emplace(co_await http.post(
            ApiPath("terminals", terminalId, "settings_sync", "acknowledge"), std::move(body)));
    } catch (const ApiException &e) {
        // The server no longer wants this acknowledgement (another request overtook it).
        if (e.transportError() && e.transportError()->statusCode() == 409) {
            co_return false;
        }
        throw;
    }
    const JsonValue root = answer->json();
    // A 200 answer with "accepted" false throws as well; it is not turned into the false that
    // stands for 409.
    if (answer->statusCode() != 200 || !root.isObject() || !root["accepted"].isBool()
        || !root["accepted"].toBool()) {
        throw SettingsApplicationException(kSyncInvalidAck);
    }
    co_return true;
}

// ---- receipt --------------------------------------------------------------------------------

// The last request handled for a terminal and whether the server has heard of its outcome.
class TerminalSettingsSync::Receipt
{
public:
    QString requestId;
    // Orders requests: one with a lower version than the receipt is ignored, and one with the same
    // version and id is checked against the receipt before it is applied.
    qint64 version = 0;
    QString status; // "applied" or "failed"
    // True from the moment the outcome is stored until deliver() has got it to the server; a cycle
    // that finds it true sends the outcome before fetching anything new.
    bool ackPending = false;
    std::optional<QString> errorCode; // only for "failed"
    // The canonical text of the applied snapshot without its API key, compared later with both a
    // repeated request and the stored document.
    std::optional<QString> signature; // only for "applied"

    // A stored receipt; none when it does not read (damaged receipts are written over).
    static std::optional<Receipt> read(const QString &text)
    {
        try {
            const ParsedJson parsed = ParsedJson::parse(text.toUtf8());
            const JsonValue r = parsed.root();
            // These four members are required with their types; error_code and signature may be
            // absent and then stay unset.
            if (!r.isObject() || !r["request_id"].isText() || !r["version"].isInteger()
                || !r["status"].isText() || !r["ack_pending"].isBool()) {
                return std::nullopt;
            }
            Receipt receipt;
            receipt.requestId = r["request_id"].text();
            receipt.version = r["version"].toInt();
            receipt.status = r["status"].text();
            receipt.ackPending = r["ack_pending"].toBool();
            if (r["error_code"].isText()) {
                receipt.errorCode = r["error_code"].text();
            }
            if (r["signature"].isText()) {
                receipt.signature = r["signature"].text();
            }
            return receipt;
        } catch (const JsonReadError &) {
            return std::nullopt;
        }
    }

    // The names written here must stay those that read() looks up, or stored receipts would count
    // as damaged.
    QByteArray toJson() const
    {
        Json out = Json::object();
        out["request_id"] = jsonText(requestId);
        out["version"] = version;
        out["status"] = jsonText(status);
        out["ack_pending"] = ackPending;
        putIfSet(out, "error_code", errorCode);
        putIfSet(out, "signature", signature);
        return dumpJson(out);
    }

    // Leaves out signature and ack_pending, which serve the bookkeeping on this side.
    Json acknowledgement() const
    {
        Json body = Json::object();
        body["request_id"] = jsonText(requestId);
        body["version"] = version;
        body["status"] = jsonText(status);
        putIfSet(body, "error_code", errorCode);
        return body;
    }
};

// ---- sync -----------------------------------------------------------------------------------

QByteArray TerminalSettingsSync::snapshotSignature(Json snapshot)
{
    // The API key is dropped so that documents differing in nothing else compare equal: attributes
    // {"name":"A","api_key":"k"} and {"name":"A"} give the same bytes. The snapshot is a copy, so
    // the caller's value keeps its key.
    if (snapshot.is_object() && snapshot.contains("data") && snapshot["data"].is_object()) {
        Json &data = snapshot["data"];
        if (data.contains("attributes") && data["attributes"].is_object()) {
            data["attributes"].erase("api_key");
        }
    }
    return TerminalSettingsApplication::canonicalJson(snapshot);
}

const QString TerminalSettingsSync::kReceiptKeyPrefix
    = QStringLiteral("terminalSettingsSyncReceipt.");

// The cycle in flight, awaited by every poll that arrives while it runs.
struct TerminalSettingsSync::Flight
{
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        // Set before resuming, so that a poll reaching its co_await after the cycle has ended does
        // not suspend; nobody would resume it any more.
        done = true;
        // The list is emptied before the first resume, so a resumed coroutine cannot disturb the
        // loop. The caller's shared pointer keeps the flight alive while resumed polls drop
        // theirs.
        for (const std::coroutine_handle<> h : std::exchange(waiters, {})) {
            h.resume();
        }
    }

    // Holds a plain pointer: the poll that awaits keeps the flight alive, and an awaiter that
    // owned memory would be destroyed twice inside a co_await under g++ 12.
    struct Awaiter
    {
        Flight *flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
        void await_resume() const noexcept { }
    };
};

// m_life is the lasting strong reference to the Life object; coroutines keep weak ones, so
// resetting it in the destructor tells them that the sync is gone. The timer is configured here
// but started by start().
TerminalSettingsSync::TerminalSettingsSync(std::shared_ptr<TerminalSettingsApplication> application,
    std::shared_ptr<AppConfig> config, std::unique_ptr<WebSocketService> socket,
    std::unique_ptr<TerminalSettingsTransport> transport, TerminalSettingsSyncOptions options)
    : m_application(std::move(application))
    , m_config(std::move(config))
    , m_socket(std::move(socket))
    , m_transport(std::move(transport))
    , m_options(options)
    , m_tickTimer(new QTimer(this))
    , m_life(std::make_shared<Life>(Life { this }))
{
    m_tickTimer->setInterval(m_options.tickInterval);
    connect(m_tickTimer, &QTimer::timeout, this, &TerminalSettingsSync::tick);
}

TerminalSettingsSync::~TerminalSettingsSync()
{
    // A cycle still waiting on the network finds its sync gone and ends there.
    m_life.reset();
    m_subscription.cancel();
}

void TerminalSettingsSync::start()
{
    if (!m_stopped) {
        return;
    }
    // Must come before the poll, which returns at once while m_stopped is set.
    m_stopped = false;
    pollInBackground();
    m_tickTimer->start();
}

void TerminalSettingsSync::stop()
{
    // Does not abort a cycle in flight: the flag makes stillCurrent() false, and the cycle ends at
    // its next such check.
    m_stopped = true;
    m_tickTimer->stop();
    m_subscription.cancel();
    m_socket->dispose();
    // m_identity is kept, so after a restart with the same terminal it is this flag that makes the
    // cycle subscribe again.
    m_listening = false;
    m_subscribed = false;
}

void TerminalSettingsSync::tick()
{
    ++m_ticks;
    // The period depends on whether the channel is confirmed. m_ticks is not reset when it
    // changes, so the next regular poll falls on the next multiple: at tick 7, a switch to a
    // period of 5 would poll at tick 10.
    const int period = m_subscribed ? kSubscribedPollPeriodTicks : kPollPeriodTicks;
    if (m_ticks % period == 0) {
        // Between regular polls, a request put off because the gate was busy is taken up at the
        // first tick that finds the gate safe.
        pollInBackground();
    } else if (m_deferredWaiting && m_config->settingsSafety().isSafe()) {
        pollInBackground();
    }
}

void TerminalSettingsSync::pollInBackground()
{
    // The cycle keeps itself alive; nobody needs to wait for it here.
    [[maybe_unused]] QCoro::Task<void> cycle = poll();
}

QCoro::Task<void> TerminalSettingsSync::poll()
{
    if (m_stopped) {
        co_return;
    }
    // A local reference is needed because runFlight() may clear m_flight before this coroutine
    // gets to its co_await, and the awaiter holds just a plain pointer.
    std::shared_ptr<Flight> flight = m_flight;
    if (!flight) {
        flight = std::make_shared<Flight>();
        // Set before runFlight(), which runs straight away up to its first suspension: a poll made
        // during that stretch joins this flight, and a cycle that ends within it can clear the
        // member again.
        m_flight = flight;
        ++m_polls;
        [[maybe_unused]] QCoro::Task<void> run = runFlight(flight);
    }
    // No member is touched after this point, so a poll may be resumed even after the sync has been
    // destroyed.
    co_await Flight::Awaiter { flight.get() };
}

QCoro::Task<void> TerminalSettingsSync::runFlight(std::shared_ptr<Flight> flight)
{
    const std::weak_ptr<Life> life = m_life;
    try {
        co_await cycle();
    } catch (...) {
        // Every failure of a cycle ends it; the next tick or push tries again.
    }
    // The cycle may have outlasted the sync, so m_flight is reached only while Life still exists,
    // and cleared only if it is still this flight.
    if (const auto alive = life.lock()) {
        if (m_flight == flight) {
            m_flight.reset();
        }
    }
    // Runs even when the sync is gone, or the waiting polls would stay suspended. With m_flight
    // cleared first, a resumed caller that polls again starts a new cycle instead of joining the
    // finished one.
    flight->finish();
}

// Joins id and key, as in "42:abc", so that a changed key counts as a change just like a changed
// id. cycle() builds the same form; if the two differed, stillCurrent() would fail after each
// suspension.
QString TerminalSettingsSync::currentIdentity() const
{
    const auto &terminal = m_config->terminalDetails();
    const QString id = terminal && terminal->id ? *terminal->id : QString();
    return id + QLatin1Char(':') + m_config->apiKey();
}

bool TerminalSettingsSync::stillCurrent(const std::weak_ptr<Life> &life, const QString &identity)
{
    // Members are reached through the locked Life object and not through this, because the caller
    // may have been resumed after the sync was destroyed.
    const auto alive = life.lock();
    return alive && !alive->self->m_stopped && alive->self->currentIdentity() == identity;
}

void TerminalSettingsSync::dropSubscription()
{
    m_subscription.cancel();
    m_socket->dispose();
    // Lets the next cycle with a registered terminal subscribe again.
    m_listening = false;
    m_subscribed = false;
}

std::optional<TerminalSettingsSync::Receipt> TerminalSettingsSync::readReceipt(
    const QString &terminalId) const
{
    // The key contains the terminal id, so each terminal has its own receipt. Nothing stored gives
    // none silently and a damaged receipt gives none with a warning; in both cases the next
    // request counts as not handled before.
    const QVariant stored = m_config->preferences()->value(kReceiptKeyPrefix + terminalId);
    if (!stored.isValid()) {
        return std::nullopt;
    }
    std::optional<Receipt> receipt = Receipt::read(stored.toString());
    if (!receipt) {
        qCWarning(lcConfig).noquote()
            << QStringLiteral("The settings sync receipt of terminal %1 does not read; it is "
                              "written anew with the next request")
                   .arg(terminalId);
    }
    return receipt;
}

void TerminalSettingsSync::storeReceipt(const QString &terminalId, const Receipt &receipt) const
{
    // A failed write throws and so ends the cycle. In handleRequest() this comes before the
    // outcome is sent, so the server does not hear of an outcome that was not recorded here.
    if (!m_config->preferences()->setValue(
            kReceiptKeyPrefix + terminalId, QString::fromUtf8(receipt.toJson()))) {
        throw SettingsApplicationException(kSyncReceiptNotStored);
    }
}

QCoro::Task<void> TerminalSettingsSync::cycle()
{
    const std::weak_ptr<Life> life = m_life;
    m_deferredWaiting = false;
    const auto &terminal = m_config->terminalDetails();
    // Id and key are copied because the registered terminal may be replaced while the cycle is
    // suspended.
    const QString terminalId = terminal && terminal->id ? *terminal->id : QString();
    const QString apiKey = m_config->apiKey();
    if (terminalId.isEmpty() || apiKey.isEmpty()) {
        dropSubscription();
        // Forgetting the identity makes a later registration count as new, even one with the same
        // id and key.
        m_identity.reset();
        co_return;
    }
    const QString identity = terminalId + QLatin1Char(':') + apiKey;
    if (m_identity != identity) {
        // Another terminal or key: nothing of the old one's channel or deferral carries over.
        dropSubscription();
        m_identity = identity;
        m_deferredRequestId.reset();
        m_deferredWaiting = false;
    }
    if (!m_listening) {
        // An old subscription has to go first, because listen() returns without doing anything
        // while one is active.
        m_subscription.cancel();
        listen(terminalId);
    }

    std::optional<Receipt> receipt = readReceipt(terminalId);
    // An outcome still owed to the server goes first. If sending it throws, the cycle ends here
    // and no new request is fetched until a later cycle gets it through.
    if (receipt && receipt->ackPending) {
        co_await deliver(terminalId, *receipt);
        if (!stillCurrent(life, identity)) {
            co_return;
        }
        // deliver() worked on its own copy, so this one is brought in line by hand.
        receipt->ackPending = false;
    }

    const std::optional<QByteArray> request = co_await m_transport->pending(terminalId);
    if (!stillCurrent(life, identity)) {
        co_return;
    }
    m_deferredWaiting = false;
    if (request) {
        co_await handleRequest(life, identity, terminalId, *request, std::move(receipt));
    }
}

QCoro::Task<void> TerminalSettingsSync::handleRequest(std::weak_ptr<Life> life, QString identity,
    QString terminalId, QByteArray requestText, std::optional<Receipt> receipt)
{
    Receipt handled;
    // Declared outside the block because it is needed after the parsed request has gone out of
    // scope.
    Json snapshot;
    {
        const ParsedJson parsed = ParsedJson::parse(requestText);
        const JsonValue request = parsed.root();
        // A request without a usable id, a version of at least 1 or one of these three statuses is
        // passed over silently. "applying" is among them so that a request cut off after that
        // report can be taken up again.
        const JsonValue status = request["status"];
        if (!request["request_id"].isText() || request["request_id"].text().isEmpty()
            || !request["version"].isInteger() || request["version"].toInt() < 1 || !status.isText()
            || (status.text() != u"pending" && status.text() != u"deferred"
                && status.text() != u"applying")) {
            co_return;
        }
        handled.requestId = request["request_id"].text();
        handled.version = request["version"].toInt();
        // An older request than the one last handled is not acted on.
        if (receipt && receipt->version > handled.version) {
            // With a receipt at version 7, a request of version 6 ends here, while 7 and 8 go on.
            co_return;
        }
        if (!request["settings"].isObject()) {
            throw SettingsApplicationException(kSyncInvalidAnswer);
        }
        snapshot = toOrderedJson(request["settings"]);
    }
    Json base = Json::object();
    base["request_id"] = jsonText(handled.requestId);
    base["version"] = handled.version;
    // Each call copies base, so the reports differ in nothing but their status.
    const auto withStatus = [&base](const char *status) {
        Json body = base;
        body["status"] = status;
        return body;
    };
    const QByteArray signature = snapshotSignature(snapshot);

    // The same request handled before is answered from the receipt, never applied twice.
    if (receipt && receipt->requestId == handled.requestId && receipt->version == handled.version) {
        // An earlier "applied" counts only if the last apply in this process succeeded and the
        // receipt's signature equals both the request's and that of the document stored now.
        // lastApplySucceeded() starts out false in a new process, so the receipt alone is not
        // enough after a restart.
        const std::optional<QByteArray> documentNow
            = syncDocumentSignature(m_config->terminalDocument());
        const bool appliedNow = m_application->lastApplySucceeded() && receipt->signature
            && receipt->signature->toUtf8() == signature && documentNow
            && receipt->signature->toUtf8() == *documentNow;
        // A failed request is answered with its old error and not tried again under the same id
        // and version. An "applied" receipt that no longer matches falls through, and the request
        // is applied once more.
        if (receipt->status == u"failed" || appliedNow) {
            co_await m_transport->acknowledge(terminalId, receipt->acknowledgement());
            co_return;
        }
    }

    if (!m_config->settingsSafety().isSafe()) {
        // Makes tick() poll as soon as the gate is safe, without waiting for the regular period.
        m_deferredWaiting = true;
        if (m_deferredRequestId != handled.requestId) {
            // Reported once, however many cycles find the gate busy.
            const bool acknowledged
                = co_await m_transport->acknowledge(terminalId, withStatus("deferred"));
            // Remembered only once the server accepted the report; after a 409 the next cycle that
            // finds the gate busy reports it again.
            if (acknowledged && stillCurrent(life, identity)) {
                m_deferredRequestId = handled.requestId;
            }
        }
        co_return;
    }

    // The server has to accept this report before anything changes here: a 409 ends the cycle with
    // the settings untouched.
    const bool acknowledged = co_await m_transport->acknowledge(terminalId, withStatus("applying"));
    if (!acknowledged || !stillCurrent(life, identity)) {
        co_return;
    }
    try {
        // The isSafe() test above does not hold the gate, and the report suspended in between, so
        // apply() can still find it busy and return false. The last argument marks the document as
        // remote, which brings in the checks for remote changes.
        const bool applied = co_await m_application->apply(dumpJson(snapshot), terminalId, true);
        if (!stillCurrent(life, identity)) {
            co_return;
        }
        if (!applied) {
            // The gate turned busy in between: the tick tries again once it is safe.
            m_deferredWaiting = true;
            co_await m_transport->acknowledge(terminalId, withStatus("deferred"));
            if (stillCurrent(life, identity)) {
                m_deferredRequestId = handled.requestId;
            }
            co_return;
        }
        handled.status = QStringLiteral("applied");
        handled.signature = QString::fromUtf8(signature);
    } catch (const SettingsApplicationException &e) {
        // The code of a refused document is passed on to the server.
        handled.status = QStringLiteral("failed");
        handled.errorCode = e.code();
    } catch (...) {
        handled.status = QStringLiteral("failed");
        handled.errorCode = kSyncApplyFailed;
    }
    if (!stillCurrent(life, identity)) {
        co_return;
    }
    // Stored as pending before sending: if the program ends or the network fails in between, the
    // next cycle finds the receipt and sends the outcome again.
    handled.ackPending = true;
    storeReceipt(terminalId, handled);
    co_await deliver(terminalId, handled);
}

QCoro::Task<void> TerminalSettingsSync::deliver(QString terminalId, Receipt receipt)
{
    const std::weak_ptr<Life> life = m_life;
    const std::shared_ptr<PreferencesStore> prefs = m_config->preferences();
    // Whether the server took it or not, it has heard the outcome; a failure leaves the receipt
    // pending for the next cycle.
    co_await m_transport->acknowledge(terminalId, receipt.acknowledgement());
    // Checking that the sync still exists is enough, since the receipt is stored under the
    // terminalId it belongs to, even if another terminal has been registered meanwhile.
    if (life.expired()) {
        co_return;
    }
    receipt.ackPending = false;
    storeReceipt(terminalId, receipt);
}

void TerminalSettingsSync::listen(const QString &terminalId)
{
    // With web sockets switched off m_listening stays false, so each cycle comes by here again and
    // the unsubscribed poll period stays in force.
    if (!m_config->useWebSockets() || m_subscription.isActive()) {
        return;
    }
    // Says that a subscription was asked for; m_subscribed follows only when the server's
    // confirmation frame arrives.
    m_listening = true;
    WebSocketService::Command command = WebSocketService::Command::object();
    command["command"] = "subscribe";
    Json identifier = Json::object();
    identifier["channel"] = kStoreSettingsChannel;
    // The identifier is JSON text inside the JSON command, hence the separate dump: its value is
    // the string {"channel":"StoreSettingsChannel"}.
    command["identifier"] = identifier.dump();
    std::shared_ptr<PushStream> stream;
    try {
        stream = m_socket->subscribeToWS(command);
    } catch (const WebSocketException &) {
        // A failed subscription is not reported further; the cycle goes on with its fetch and the
        // next one tries again.
        m_listening = false;
        m_subscribed = false;
        return;
    }
    // The callback captures this, so the subscription must not outlive the sync; the destructor
    // cancels it. The id is copied because frames arrive long after this call.
    m_subscription = stream->listen(
        [this, terminalId](const PushEvent &event) { onPushEvent(terminalId, event); });
}

void TerminalSettingsSync::onPushEvent(const QString &terminalId, const PushEvent &event)
{
    if (event.kind != PushEvent::Kind::frame) {
        // The next cycle subscribes again.
        m_listening = false;
        m_subscribed = false;
        m_subscription.cancel();
        return;
    }
    const JsonValue frame = event.object();
    if (frame["type"].isText() && frame["type"].text() == u"confirm_subscription") {
        m_subscribed = true;
        // Changes made before the subscription was confirmed sent no frame here, so the settings
        // are polled and both a shift and a menu change are announced; the menu change carries no
        // version because none is known.
        pollInBackground();
        m_shiftChanges.add();
        m_menuChanges.add(std::nullopt);
        return;
    }
    const JsonValue body = frame["message"]["body"];
    if (!frame["message"].isObject() || !body.isObject() || !body["type"].isText()) {
        return;
    }
    const QString type = body["type"].text();
    if (type == u"shift_opened" || type == u"shift_closed") {
        m_shiftChanges.add();
    } else if (type == u"menu_updated") {
        bool ok = false;
        // Accepts 12, "12" and " 12 " alike; a missing version or one such as "abc" leaves ok
        // false, and the update is dropped.
        const int version = syncTextForm(body["version"]).value_or(QString()).trimmed().toInt(&ok);
        if (ok) {
            m_menuChanges.add(version);
        }
    } else if (type == u"terminal_settings_sync") {
        // The frame is just a prompt to poll: the settings come from the server's answer and not
        // from the push. Frames for other devices or terminals are ignored.
        if (body["device_type"].isText() && body["device_type"].text() == u"terminal"
            && syncTextForm(body["terminal_id"]) == terminalId) {
            pollInBackground();
        }
    }
}

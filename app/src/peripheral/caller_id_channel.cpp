/*
 * Keeps one push subscription open and turns its frames into incoming-call callbacks. connect()
 * opens the socket and listens; onEvent() passes frames to handleMessage() and sends errors and
 * ends to connectionLost(), which arms a timer that calls connect() again. handleMessage() drops
 * repeats, starts the acknowledgement, works out a call id and gives the number to deliver().
 * m_shouldReconnect says whether a connection is wanted, m_connected whether one is being listened
 * to. closeSocket() clears only the second, so a final close must clear the first and drop the
 * timer as well.
 */
#include "peripheral/caller_id_channel.h"

#include "config/app_config.h"
#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/json_value.h"
#include "server/json/json_write.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/timers.h"

#include <QCryptographicHash>

namespace {

// JSON held as text on purpose: the identifier is a string value inside the command, so dumpJson()
// escapes its quotes when the frame is built.
const char *const kChannelIdentifier = R"({"channel":"CallcentreWebhooksChannel"})";

// Lines carry what the back office sent; a line stays readable whatever arrived.
constexpr qsizetype kLoggedCharacters = 400;

QString bounded(const QString &line)
{
    // A line of exactly 400 characters passes whole; one of 450 becomes its first 400 followed by
    // "… (50 more characters)".
    if (line.size() <= kLoggedCharacters) {
        return line;
    }
    return line.left(kLoggedCharacters)
        + QStringLiteral("… (%1 more characters)").arg(line.size() - kLoggedCharacters);
}

void logChannel(const QString &line)
{
    qCInfo(lcCallerId).noquote() << QStringLiteral("CallerIdChannel: ") + bounded(line);
}

void warnChannel(const QString &line)
{
    qCWarning(lcCallerId).noquote() << QStringLiteral("CallerIdChannel: ") + bounded(line);
}

// A value "used as text": a text as itself, anything else in its text form; none when absent.
std::optional<QString> valueText(JsonValue value)
{
    if (value.isAbsent()) {
        return std::nullopt;
    }
    return value.isText() ? value.text() : jsonTextForm(value);
}

QString orNull(const std::optional<QString> &text)
{
    // For log lines: a missing number prints as null and an empty one as nothing, so the two can
    // be told apart.
    return text ? *text : QStringLiteral("null");
}

// The text form of an object; an absent one reads as the empty object.
QString objectTextForm(JsonValue value)
{
    return value.isObject() ? jsonTextForm(value) : QStringLiteral("{}");
}

QString contentHash(const QString &text)
{
    // Keeps 16 of the 40 hex digits of the SHA-1, that is 64 bits. Equal text gives an equal hash
    // in every run, which both the repeat filter and the generated call ids rely on.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// Sent without waiting for it; a failure is only logged. Takes copies: the channel may be gone
// by the time the back office answers.
QCoro::Task<void> acknowledgeInBackground(CallerIdChannel::Acknowledge acknowledge, QString id)
{
    // Nobody awaits this task, so an exception leaving it would reach no handler; both catch
    // clauses end it here as a log line.
    try {
        co_await acknowledge(id);
    } catch (const std::exception &e) {
        warnChannel(
            QStringLiteral("could not acknowledge %1: %2").arg(id, QString::fromUtf8(e.what())));
    } catch (...) {
        warnChannel(QStringLiteral("could not acknowledge %1: unknown error").arg(id));
    }
}

} // namespace

const QString &CallerIdChannel::subscribeFrame()
{
    static const QString frame = [] {
        Json command = Json::object();
        command["command"] = "subscribe";
        command["identifier"] = kChannelIdentifier;
        return QString::fromUtf8(dumpJson(command));
    }();
    return frame;
}

CallerIdChannel::CallerIdChannel(
    std::shared_ptr<AppConfig> config, Acknowledge acknowledge, Options options)
    : m_config(std::move(config))
    , m_acknowledge(std::move(acknowledge))
    , m_options(std::move(options))
{
    // Filled in once here so that scheduleReconnect() can use the timers without a null check.
    if (!m_options.timers) {
        m_options.timers = Timers::eventLoop();
    }
}

CallerIdChannel::~CallerIdChannel()
{
    // The reconnect timer's callback and the stream listener both capture this, so both are
    // dropped before the members go away.
    m_shouldReconnect = false;
    m_reconnect.reset();
    closeSocket();
}

void CallerIdChannel::connect()
{
    // Set before the early returns, so a call that finds the channel already connected still marks
    // it as wanted.
    m_shouldReconnect = true;
    if (m_connected) {
        logChannel(QStringLiteral("Already connected, skipping connection attempt"));
        return;
    }
    // An unregistered terminal counts as having no key. This path arms no timer, so the next
    // attempt needs another connect() call.
    const QString apiKey = m_config->terminalDetails() ? m_config->apiKey() : QString();
    if (apiKey.isEmpty()) {
        warnChannel(QStringLiteral("Cannot connect - terminal not registered or API key is empty"));
        return;
    }
    // The push rule's address (wss, or ws for a back office on this machine) with the key as the
    // one query item; the key is never part of a logged address.
    QString base = m_config->webSocketUrl();
    // Strips every trailing slash, so that the single one added below is the only one: an address
    // ending in "//" loses both and gets one back.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    logChannel(QStringLiteral("Attempting to connect to %1/cable").arg(base));

    closeSocket();
    // closeSocket() ends the connection but keeps the service object, so it is built on the first
    // attempt and reused by later ones. The key is passed as a callback holding only a weak
    // reference, which yields an empty key once the configuration is gone.
    if (!m_socket) {
        const std::weak_ptr<AppConfig> config = m_config;
        m_socket = std::make_unique<WebSocketService>(
            base + QLatin1Char('/'),
            [config] {
                const auto shared = config.lock();
                return shared ? shared->apiKey() : QString();
            },
            m_options.socket);
        QObject::connect(m_socket.get(), &WebSocketService::frameRejected, [](const QString &e) {
            warnChannel(QStringLiteral("Error processing message: %1").arg(e));
        });
    }
    logChannel(QStringLiteral("Sending subscription message: %1").arg(subscribeFrame()));
    std::shared_ptr<PushStream> stream;
    try {
        stream = m_socket->subscribeToWS(Json::parse(subscribeFrame().toStdString()));
    } catch (const std::exception &e) {
        // A failure to subscribe is treated like a lost connection, so it is retried after the
        // same delay.
        warnChannel(QStringLiteral("WebSocket Error: %1").arg(QString::fromUtf8(e.what())));
        connectionLost();
        return;
    }
    m_subscription = stream->listen([this](const PushEvent &event) { onEvent(event); });
    // True as soon as the listener is in place, without waiting for a first frame from the server.
    m_connected = true;
    logChannel(QStringLiteral("Successfully connected and listeners setup"));
}

void CallerIdChannel::dispose()
{
    m_shouldReconnect = false;
    m_reconnect.reset();
    closeSocket();
}

void CallerIdChannel::closeSocket()
{
    // The listener goes first, so that the socket's end says nothing more.
    m_subscription.cancel();
    m_connected = false;
    if (m_socket) {
        m_socket->dispose();
    }
}

void CallerIdChannel::onEvent(const PushEvent &event)
{
    switch (event.kind) {
    case PushEvent::Kind::frame:
        try {
            // Decoding and handling share one try block, so a frame that cannot be read costs only
            // itself and the subscription goes on.
            handleMessage(event.object());
        } catch (const std::exception &e) {
            warnChannel(
                QStringLiteral("Error processing message: %1").arg(QString::fromUtf8(e.what())));
        }
        return;
    case PushEvent::Kind::error:
        warnChannel(QStringLiteral("WebSocket Error: %1").arg(event.error));
        connectionLost();
        return;
    case PushEvent::Kind::end:
        logChannel(QStringLiteral("WebSocket connection closed"));
        connectionLost();
        return;
    }
}

void CallerIdChannel::connectionLost()
{
    // Must be cleared before the timer fires, or both its callback and connect() would take the
    // channel for connected and do nothing. The old socket is closed later, by connect().
    m_connected = false;
    scheduleReconnect();
}

void CallerIdChannel::scheduleReconnect()
{
    if (!m_shouldReconnect) {
        return;
    }
    // One pending reconnect at most: an error followed by the socket's end reconnects once.
    m_reconnect = m_options.timers->after(m_options.reconnectDelay, [this] {
        // Released before connect() runs: a failure in there arms a new timer in this same member,
        // and a reset afterwards would cancel it.
        m_reconnect.reset();
        // The state may have changed during the wait: an outside call to connect() can have
        // succeeded, and it does not cancel this timer.
        if (!m_shouldReconnect || m_connected) {
            return;
        }
        const auto seconds
            = std::chrono::duration_cast<std::chrono::seconds>(m_options.reconnectDelay).count();
        logChannel(QStringLiteral("Attempting reconnection after %1 seconds").arg(seconds));
        connect();
    });
}

void CallerIdChannel::handleMessage(JsonValue frame)
{
    const QString key = contentHash(QString::fromUtf8(dumpJson(toOrderedJson(frame))));
    const std::chrono::milliseconds now = Clock::instance().elapsed();
    // Whole seconds are compared, so a repeat after 9.9 s counts as 9 and is dropped, while one
    // after 10 s is handled. Only the latest frame is remembered: in the sequence A, B, A both As
    // are handled.
    if (m_lastMessageKey == key && m_lastMessageAt
        && std::chrono::duration_cast<std::chrono::seconds>(now - *m_lastMessageAt)
            < kDuplicateWindow) {
        logChannel(QStringLiteral("Duplicate message detected, ignoring"));
        return;
    }
    // Dropped repeats do not get here, so they never extend the window: equal frames at 0, 6 and
    // 12 s are handled at 0 and 12. The key is stored before parsing, so a frame that then throws
    // is remembered too.
    m_lastMessageKey = key;
    m_lastMessageAt = now;

    const JsonValue message = frame["message"];
    if (message.isObject()) {
        logChannel(QStringLiteral("Found inner message: %1").arg(jsonTextForm(message)));
        // Comes before the body is checked, so a notification without a usable body is
        // acknowledged as well.
        sendAcknowledgement(message["id"]);
        const JsonValue body = message["body"];
        if (!body.isObject()) {
            logChannel(QStringLiteral("No body found in inner message"));
            return;
        }
        const std::optional<QString> number = valueText(body["number"]);
        const QString callId = generateCallId(body, message);
        logChannel(
            QStringLiteral("Extracted phone number: %1, callId: %2").arg(orNull(number), callId));
        deliver(number, callId, QStringLiteral("phoneNumber"));
        return;
    }

    const JsonValue type = frame["type"];
    if (!type.isText() || type.textView() != "user_inbound") {
        return;
    }
    const JsonValue callerId = frame["caller_id"];
    // An absent "caller_id" is allowed and ends as a skipped callback in deliver(); any other kind
    // of value throws, and onEvent() logs it.
    if (!callerId.isAbsent() && !callerId.isText()) {
        throw JsonTypeError(QStringLiteral("\"caller_id\" is %1, not a text")
                                .arg(QString::fromLatin1(jsonKindName(callerId.kind()))));
    }
    const std::optional<QString> number
        = callerId.isText() ? std::optional<QString>(callerId.text()) : std::nullopt;
    const QString callId = generateCallId(frame, JsonValue());
    logChannel(QStringLiteral("Found user_inbound message with caller_id: %1, callId: %2")
                   .arg(orNull(number), callId));
    deliver(number, callId, QStringLiteral("callerId"));
}

void CallerIdChannel::deliver(
    const std::optional<QString> &number, const QString &callId, const QString &numberName)
{
    if (number && !number->isEmpty() && m_onIncomingCall) {
        logChannel(QStringLiteral("Triggering onIncomingCall callback with: %1, callId: %2")
                       .arg(*number, callId));
        m_onIncomingCall(*number, callId);
        return;
    }
    logChannel(QStringLiteral("Skipping callback - %1: %2, callback: %3")
                   .arg(numberName, orNull(number),
                       m_onIncomingCall ? QStringLiteral("true") : QStringLiteral("false")));
}

QString CallerIdChannel::generateCallId(JsonValue primary, JsonValue secondary)
{
    std::optional<QString> existing;
    for (const JsonValue candidate :
        { primary["id"], primary["call_id"], primary["uuid"], secondary["id"] }) {
        // The search stops at the first field present, even if its text is empty: with "id" empty
        // and "call_id" 7, the id is generated below.
        if (!candidate.isAbsent()) {
            existing = valueText(candidate);
            break;
        }
    }
    if (existing && !existing->isEmpty()) {
        logChannel(QStringLiteral("Using existing ID from message: %1").arg(*existing));
        return *existing;
    }
    // Built from content alone, with no clock or counter, so the same notification gets the same
    // id again. Without a "number" field it reads "unknown-" and 16 hex digits.
    const QString number = valueText(primary["number"]).value_or(QStringLiteral("unknown"));
    const QString id = number + QLatin1Char('-')
        + contentHash(objectTextForm(primary) + objectTextForm(secondary));
    logChannel(QStringLiteral("Generated new call ID: %1").arg(id));
    return id;
}

void CallerIdChannel::sendAcknowledgement(JsonValue id)
{
    const std::optional<QString> text = valueText(id);
    // Without an id there is nothing to acknowledge; the call itself is still delivered.
    if (!text || text->isEmpty() || !m_acknowledge) {
        return;
    }
    auto running = acknowledgeInBackground(m_acknowledge, *text);
    Q_UNUSED(running);
}

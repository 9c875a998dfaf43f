/*
 * Interprets the server's answers for Viva card terminals: the terminal list, the status of a
 * session, and the start of sales and refunds. The readers accept numbers where text is expected
 * and turn many gaps into empty strings or defaults, but a main value of the wrong kind is an
 * error. Absent data gives a default result for a status or a sale, an empty terminal list, and
 * none for a refund that lacks its ids. Amounts arrive in two ways: as decimals, converted to
 * minor units through toMinor, or already in minor units.
 */
#include "server/dto/viva_terminal.h"

#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/record_reader.h"
#include "server/json/server_document.h"
#include "server/json/value_parsers.h"

namespace {

// A text field: the value's text form (a number is accepted), none when missing or null.
std::optional<QString> vivaText(const RecordReader &in, std::string_view key)
{
    return in.optionalTextForm(key);
}

// An optional nested map read as its own record; none when missing or null.
std::optional<RecordReader> vivaNested(
    const RecordReader &in, std::string_view key, const char *record)
{
    const std::optional<JsonValue> map = in.optionalObject(key);
    if (!map) {
        return std::nullopt;
    }
    // The record name passed here identifies the nested map in error messages.
    return RecordReader::forMap(*map, record);
}

// "amount_minor" must be a number when present; a fraction is cut toward zero.
qint64 vivaAmountMinor(const RecordReader &in)
{
    const JsonValue v = in.value("amount_minor");
    if (v.isAbsent()) {
        return 0;
    }
    if (!v.isNumber()) {
        throw JsonTypeError(
            QStringLiteral("%1: \"amount_minor\" must be a number, got %2")
                .arg(QLatin1String(in.record()), QLatin1String(jsonKindName(v.kind()))));
    }
    // Integers are taken directly because a double cannot hold every 64-bit value exactly. A
    // decimal of 1250.9 gives 1250, and -1250.9 gives -1250.
    return v.isInteger() ? v.toInt() : qint64(v.toDouble());
}

} // namespace

std::optional<double> viva_terminal_service::toDouble(JsonValue value)
{
    if (value.isAbsent()) {
        return std::nullopt;
    }
    return parseDouble(value);
}

std::optional<MinorUnits> viva_terminal_service::toMinor(JsonValue value)
{
    return money::fromDecimal(toDouble(value));
}

// Hands on the data map for the readers below. Absent data is not an error, since the status and
// sale readers answer it with a default result; a list or a text is rejected here.
JsonValue viva_terminal_service::answerData(const ServerDocument &document)
{
    const JsonValue data = document.data();
    if (data.isAbsent()) {
        return JsonValue();
    }
    if (!data.isObject()) {
        throw JsonTypeError(QStringLiteral("Expected a map under \"data\", got %1")
                                .arg(QLatin1String(jsonKindName(data.kind()))));
    }
    return data;
}

QString VivaTerminal::displayName() const
{
    // Trimming makes a label of only spaces count as empty. With such a label and terminal id "16"
    // the name is "16"; the record id is shown only when the terminal id is empty too.
    const QString trimmed = label.trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    return terminalId.isEmpty() ? id : terminalId;
}

VivaTerminal VivaTerminal::fromJson(JsonValue element)
{
    const RecordReader in = RecordReader::forMap(element, "viva_terminal");
    VivaTerminal t;
    t.id = jsonTextForm(in.value("id"));
    // An entry without attributes is still kept, with just its id filled in.
    if (const std::optional<RecordReader> a = vivaNested(in, "attributes", "viva_terminal")) {
        t.terminalId = vivaText(*a, "terminal_id").value_or(QString());
        t.label = vivaText(*a, "label").value_or(QString());
        // Exact match: a missing route or any other text leaves the terminal off the app route.
        t.appRoute = vivaText(*a, "route") == QLatin1String("app");
    }
    return t;
}

VivaTerminalList VivaTerminalList::fromDocument(const ServerDocument &document)
{
    VivaTerminalList list;
    const JsonValue meta = document.meta();
    // Metadata of another kind is ignored, and the provider keeps its default, as it also does
    // when the key is missing.
    if (meta.isObject()) {
        const RecordReader in = RecordReader::forMap(meta, "viva_terminals_meta");
        list.provider = vivaText(in, "card_terminal_provider").value_or(list.provider);
    }
    const JsonValue data = document.data();
    if (data.isAbsent()) {
        return list;
    }
    if (!data.isArray()) {
        throw JsonTypeError(QStringLiteral("Expected a list of Viva terminals, got %1")
                                .arg(QLatin1String(jsonKindName(data.kind()))));
    }
    for (const JsonValue element : data.elements()) {
        // Elements are not skipped on error: one that fails to read ends the reading of the whole
        // list. The order of the answer is kept.
        list.terminals.append(VivaTerminal::fromJson(element));
    }
    return list;
}

VivaTerminalStatus VivaTerminalStatus::fromJson(JsonValue data)
{
    VivaTerminalStatus s;
    if (data.isAbsent()) {
        return s;
    }
    const RecordReader in = RecordReader::forMap(data, "viva_terminal_status");
    s.sessionId = vivaText(in, "session_id");
    // A missing code and an unrecognised one both become unknown, so the status always has a value
    // to branch on.
    s.actionStatus = EnumCodec<VivaActionStatus>::fromCode(vivaText(in, "action_status"))
                         .value_or(VivaActionStatus::unknown);
    s.failureMessage = vivaText(in, "failure_message");
    // An empty message is turned into none, so a message that is present always has text.
    if (s.failureMessage && s.failureMessage->isEmpty()) {
        s.failureMessage.reset();
    }
    s.transactionId = vivaText(in, "transaction_id");
    if (const std::optional<RecordReader> o = vivaNested(in, "order", "viva_order")) {
        s.orderId = vivaText(*o, "id");
        s.orderPaymentStatus = vivaText(*o, "payment_status");
        // The due amount is a decimal in the answer and is stored in minor units.
        s.orderPaymentDue = viva_terminal_service::toMinor(o->value("payment_due"));
    }
    return s;
}

VivaAppRefund VivaAppRefund::fromJson(JsonValue map)
{
    const RecordReader in = RecordReader::forMap(map, "viva_app_refund");
    VivaAppRefund r;
    r.clientTransactionId = vivaText(in, "client_transaction_id").value_or(QString());
    r.amountMinor = vivaAmountMinor(in);
    r.orderCode = vivaText(in, "order_code").value_or(QString());
    return r;
}

std::optional<VivaRefundStart> VivaRefundStart::fromJson(JsonValue map)
{
    const RecordReader in = RecordReader::forMap(map, "viva_refund");
    VivaRefundStart r;
    r.sessionId = vivaText(in, "session_id").value_or(QString());
    r.terminalId = vivaText(in, "terminal_id").value_or(QString());
    (void)viva_terminal_service::toDouble(in.value("amount"));
    // Both ids are required for a usable refund start. An empty string counts as missing, because
    // the fallbacks above have already merged the two cases.
    if (r.sessionId.isEmpty() || r.terminalId.isEmpty()) {
        return std::nullopt;
    }
    const JsonValue app = in.value("app_refund");
    // The app part is optional: when it is no map, it is passed over and the refund start is still
    // returned.
    if (app.isObject()) {
        r.appRefund = VivaAppRefund::fromJson(app);
    }
    return r;
}

VivaSaleResult VivaSaleResult::fromJson(JsonValue data)
{
    VivaSaleResult r;
    if (data.isAbsent()) {
        return r;
    }
    const RecordReader in = RecordReader::forMap(data, "viva_sale");
    r.sessionId = vivaText(in, "session_id");
    (void)EnumCodec<VivaActionStatus>::fromCode(vivaText(in, "action_status"));
    // Read as a decimal amount, unlike the app sale below, which receives its amount in minor
    // units already.
    r.amount = viva_terminal_service::toMinor(in.value("amount"));
    return r;
}

VivaAppSale VivaAppSale::fromJson(JsonValue data)
{
    VivaAppSale s;
    if (data.isAbsent()) {
        return s;
    }
    const RecordReader in = RecordReader::forMap(data, "viva_app_sale");
    s.clientTransactionId = vivaText(in, "client_transaction_id").value_or(QString());
    s.amountMinor = vivaAmountMinor(in);
    s.customerTrns = vivaText(in, "customer_trns");
    (void)vivaText(in, "currency_code");
    const JsonValue isv = in.value("isv");
    // Only a map is taken over; for any other kind the field keeps its initial value.
    if (isv.isObject()) {
        QMap<QString, QString> members;
        for (const JsonMember member : isv.members()) {
            // Values are flattened to text, so a number 5 becomes "5". The map sorts by key, and a
            // repeated key keeps its last value.
            members.insert(member.keyText(), jsonTextForm(member.value));
        }
        s.isv = std::move(members);
    }
    return s;
}

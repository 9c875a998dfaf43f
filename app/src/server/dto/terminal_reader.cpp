/*
 * Reads the answers about card readers: the reader list entries, the state of a running collection
 * and the reply that starts one. Some fields are checked for their kind and then discarded, so a
 * malformed answer fails even where its value is not used. A status answer is split into three
 * optional parts, and a part that is missing leaves its fields as none.
 */
#include "server/dto/terminal_reader.h"

#include "server/json/json_text_form.h"
#include "server/json/record_reader.h"

TerminalReader TerminalReader::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "terminal_reader", TypeCheck::none);
    in.requireAttributes();
    TerminalReader r;
    // Taken from the raw resource id and not through the record reader, so that a numeric id is
    // accepted as well.
    r.id = jsonTextForm(resource.id());
    in.expectText("stripe_reader_id");
    r.label = in.optionalText("label").value_or(QString());
    r.deviceType = in.optionalText("device_type");
    r.serialNumber = in.optionalText("serial_number");
    r.status = in.optionalText("status");
    return r;
}

TerminalReaderAction TerminalReaderAction::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "terminal_reader_action");
    TerminalReaderAction a;
    // A missing status and an unrecognised one both end as none, so callers cannot tell them apart
    // here.
    a.status = EnumCodec<TerminalActionStatus>::fromCode(in.optionalText("status"));
    a.failureMessage = in.optionalText("failure_message");
    in.expectOptionalText("type");
    in.expectOptionalText("failure_code");
    return a;
}

TerminalReaderStatus TerminalReaderStatus::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "terminal_reader_status");
    // All three parts are fetched before any is interpreted, so the kind of each part is checked
    // ahead of the contents of the others.
    const auto intent = in.optionalObject("payment_intent");
    const auto order = in.optionalObject("order");
    const auto action = in.optionalObject("action");
    in.expectOptionalText("reader_status");
    TerminalReaderStatus s;
    if (action) {
        s.action = TerminalReaderAction::fromJson(*action);
    }
    if (intent) {
        const RecordReader pi = RecordReader::forMap(*intent, "payment_intent");
        s.paymentIntentId = pi.optionalText("id");
        s.paymentIntentStatus = pi.optionalText("status");
    }
    if (order) {
        const RecordReader o = RecordReader::forMap(*order, "order");
        // The order id may be a number, hence the text form; the payment intent id above is read
        // as plain text.
        s.orderId = o.optionalTextForm("id");
        s.orderPaymentStatus = o.optionalText("payment_status");
    }
    return s;
}

bool TerminalReaderStatus::orderIsPaid() const
{
    // The comparison is exact and case-sensitive, and a missing payment state compares unequal, so
    // it counts as not paid.
    return orderPaymentStatus == QLatin1StringView("paid");
}

TerminalCollectResult TerminalCollectResult::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "terminal_collect_result");
    TerminalCollectResult r;
    r.paymentIntentId = in.text("payment_intent_id");
    in.expectOptionalText("reader_status");
    in.expectOptionalText("action_status");
    return r;
}

/*
 * Reads till shifts from two answer shapes into one record and writes the core fields back as
 * JSON. The resource form requires the terminal id and the start, creation and update times. The
 * flat form accepts their absence and goes on to read the summary, drawer, payment totals and
 * expenses through their own readers. Amounts in the summary, drawer and totals stay none when
 * unknown, so they remain distinct from zero.
 */
#include "server/dto/shift.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// Absence turns into 0 here, so a caller cannot tell a missing count from a real zero. Counts that
// must stay none, such as adopted_order_count, are read directly instead.
qint64 shiftStrictInt(const RecordReader &in, std::string_view key)
{
    return in.optionalInteger(key).value_or(0);
}

// An absent and an unreadable amount both end as 0, for the fields that have no none state: a
// shift's opening amount and an expense's amount.
double shiftLenientDecimal(const RecordReader &in, std::string_view key)
{
    return in.lenientDecimal(key).value_or(0);
}

// None means the list was absent, while an empty list stays an empty list. A list such as [{...},
// 5] fails on the 5, under the list's own key, and the good element before it is not returned.
template<class T> std::optional<QList<T>> shiftObjectList(const RecordReader &in, FieldKey key)
{
    const std::optional<JsonValue> list = in.optionalList(key);
    if (!list) {
        return std::nullopt;
    }
    QList<T> out;
    for (const JsonValue element : list->elements()) {
        if (!element.isObject()) {
            in.fail(key, QStringLiteral("must hold only objects"));
        }
        out.append(T::fromJson(element));
    }
    return out;
}

} // namespace

SalesSummary SalesSummary::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "sales_summary");
    SalesSummary s;
    s.totalSales = in.lenientDecimal("total_sales");
    s.refundAmount = in.lenientDecimal("refund_amount");
    s.refundCount = shiftStrictInt(in, "refund_count");
    s.voidedAmount = in.lenientDecimal("voided_amount");
    s.voidedCount = shiftStrictInt(in, "voided_count");
    s.orderCount = shiftStrictInt(in, "order_count");
    s.adoptedOrderCount = in.lenientInteger("adopted_order_count");
    // "adopted_amount" is sent but not shown anywhere; reading it leniently never fails.
    s.kioskCardSales = in.lenientDecimal("kiosk_card_sales");
    s.kioskCardCount = in.lenientInteger("kiosk_card_count");
    return s;
}

CashDrawer CashDrawer::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "cash_drawer");
    CashDrawer d;
    d.openingFloat = in.lenientDecimal("opening_float");
    d.cashSales = in.lenientDecimal("cash_sales");
    d.cashTransactionCount = shiftStrictInt(in, "cash_transaction_count");
    d.cashExpenses = in.lenientDecimal("cash_expenses");
    d.expectedCashTotal = in.lenientDecimal("expected_cash_total");
    d.adoptedCashAmount = in.lenientDecimal("adopted_cash_amount");
    return d;
}

PaymentTotal PaymentTotal::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "payment_total");
    PaymentTotal t;
    t.paymentType = in.optionalText("payment_type").value_or(QString());
    t.expectedAmount = in.lenientDecimal("expected_amount");
    t.transactionCount = shiftStrictInt(in, "transaction_count");
    return t;
}

ShiftExpense ShiftExpense::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "shift_expense");
    ShiftExpense e;
    e.amount = shiftLenientDecimal(in, "amount");
    e.description = in.optionalText("description").value_or(QString());
    e.createdAt = in.optionalDateTime("created_at");
    return e;
}

Shift Shift::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "shift", TypeCheck::expectedGot);
    Shift s;
    s.id = in.id();
    in.requireAttributes();
    s.terminalId = in.integer("terminal_id");
    s.openingAmount = shiftLenientDecimal(in, "opening_amount");
    s.closingAmount = in.lenientDecimal("closing_amount");
    s.startTime = in.dateTime("start_time");
    s.endTime = in.optionalDateTime("end_time");
    s.createdAt = in.dateTime("created_at");
    s.updatedAt = in.dateTime("updated_at");
    return s;
}

Shift Shift::fromV3Json(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "shift");
    Shift s;
    // A flat answer without an id still gives a shift, with an empty id.
    s.id = in.optionalTextForm("id").value_or(QString());
    s.terminalId = shiftStrictInt(in, "terminal_id");
    s.openingAmount = shiftLenientDecimal(in, "opening_amount");
    s.closingAmount = in.lenientDecimal("closing_amount");
    s.startTime = in.optionalDateTime("start_time");
    s.endTime = in.optionalDateTime("end_time");
    s.createdAt = in.optionalDateTime("created_at");
    s.updatedAt = in.optionalDateTime("updated_at");
    // The nested reader runs only when the object is present, so none means no summary came at
    // all, as opposed to a summary whose own figures are none. The drawer below follows the same
    // rule.
    if (const std::optional<JsonValue> summary = in.optionalObject("sales_summary")) {
        s.salesSummary = SalesSummary::fromJson(*summary);
    }
    if (const std::optional<JsonValue> drawer = in.optionalObject("cash_drawer")) {
        s.cashDrawer = CashDrawer::fromJson(*drawer);
    }
    s.paymentTotals = shiftObjectList<PaymentTotal>(in, "payment_totals");
    s.expenses = shiftObjectList<ShiftExpense>(in, "expenses");
    return s;
}

std::optional<qint64> Shift::parseInt(JsonValue value)
{
    // The leading :: is needed: inside the class a plain parseInt would find this member and call
    // itself without end.
    return ::parseInt(value);
}

Json Shift::toJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["terminal_id"] = terminalId;
    // The opening amount has no none state, so one that could not be read goes out as 0, while an
    // unknown closing amount goes out as null.
    out["opening_amount"] = openingAmount;
    out["closing_amount"] = jsonOptional(closingAmount);
    out["start_time"] = jsonDateTime(startTime);
    out["end_time"] = jsonDateTime(endTime);
    out["created_at"] = jsonDateTime(createdAt);
    out["updated_at"] = jsonDateTime(updatedAt);
    return out;
}

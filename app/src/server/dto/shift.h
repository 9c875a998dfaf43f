#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

using Json = nlohmann::ordered_json;

class JsonValue;
class Resource;

// The sales figures of a shift (flat answers only). Amounts the server left out or sent
// unreadable stay none: an X or Z read must show them as unknown, never as a takings of 0.
class SalesSummary
{
public:
    std::optional<double> totalSales;
    std::optional<double> refundAmount;
    qint64 refundCount = 0;
    std::optional<double> voidedAmount;
    qint64 voidedCount = 0;
    qint64 orderCount = 0;
    // Orders taken before the shift opened and counted into it.
    std::optional<qint64> adoptedOrderCount;
    std::optional<double> kioskCardSales;
    std::optional<qint64> kioskCardCount;

    static SalesSummary fromJson(JsonValue json);
};

// The cash drawer figures of a shift (flat answers only). A figure the server left out or sent
// unreadable is none, so an X or Z read says it is unavailable rather than showing 0.
class CashDrawer
{
public:
    std::optional<double> openingFloat;
    std::optional<double> cashSales;
    qint64 cashTransactionCount = 0;
    std::optional<double> cashExpenses;
    std::optional<double> expectedCashTotal; // the cash the drawer should hold
    std::optional<double> adoptedCashAmount;

    static CashDrawer fromJson(JsonValue json);
};

// The takings of one tender in a shift.
class PaymentTotal
{
public:
    QString paymentType; // the tender's kind code; "" when absent
    std::optional<double> expectedAmount; // none when left out or unreadable
    qint64 transactionCount = 0;

    static PaymentTotal fromJson(JsonValue json);
};

// Cash paid out of the drawer during a shift.
class ShiftExpense
{
public:
    double amount = 0;
    QString description;
    // None when the server did not say when: the time is not made up from the terminal's clock.
    std::optional<QDateTime> createdAt;

    static ShiftExpense fromJson(JsonValue json);
};

// A till shift of this terminal. Read from a "shift" resource (fromJson) or from the flat objects
// of the newer answers (fromV3Json), which alone carry the summary, drawer, totals and expenses.
class Shift
{
public:
    QString id;
    qint64 terminalId = 0;
    double openingAmount = 0; // the float counted in at the start
    std::optional<double> closingAmount; // the cash counted at the end
    // Always set by fromJson; a flat answer without them leaves them none (shown as unknown).
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime; // none while the shift is open
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<SalesSummary> salesSummary;
    std::optional<CashDrawer> cashDrawer;
    std::optional<QList<PaymentTotal>> paymentTotals;
    std::optional<QList<ShiftExpense>> expenses;

    // A resource whose "type" is not "shift" fails with "Invalid type: expected shift, got <type>".
    static Shift fromJson(const Resource &resource);
    static Shift fromV3Json(JsonValue json);

    // An integer as is, another number truncated toward zero, a text holding an integer; anything
    // else none. Never fails.
    static std::optional<qint64> parseInt(JsonValue value);

    // {"id", "terminal_id", "opening_amount", "closing_amount", "start_time", "end_time",
    // "created_at", "updated_at"}; none as null. The flat-only parts are not written.
    Json toJson() const;
};

#pragma once

#include "utils/money.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Clock;
class Order;
class PreferencesStore;

// A money call (a payment, a refund, a cash expense) that was sent and whose answer never came:
// the server may have booked it. It belongs to what it was booked on (the order, the shift), not
// to the screen that sent it, and stands until a read of that order or shift settles it. It is
// also the attempt itself: what the call's body asked for, so that a retry is known by sending
// the same and anything else is a new attempt under a new request id.
struct UnknownOutcome
{
    static inline const QString kPayment = QStringLiteral("payment");
    static inline const QString kRefund = QStringLiteral("refund");
    static inline const QString kExpense = QStringLiteral("expense");

    QString kind; // kPayment, kRefund or kExpense
    QString subjectId; // the order's id (payments, refunds) or the shift's id (expenses)
    MinorUnits amount = 0; // what the call asked the server to book
    // What else the body named: the payment method's id (payments), the method and the charge
    // (refunds), the description (expenses).
    QString tender;
    // The figure a booking moves, as it stood before the call: the order's balance (payments),
    // what its legs held (refunds), the shift's expenses (expenses).
    MinorUnits before = 0;
    MinorUnits keyed = 0; // payments: the amount handed over
    MinorUnits change = 0; // payments: the change sent with a cash tender
    bool split = false; // payments: a leg of a split payment
    // Payments: the ids of the legs the order listed when the call was sent. A leg the order
    // lists later that is not among them, of the call's tender and amount, is the call's booking.
    QStringList legsBefore;
    // Sent as the call's "Idempotency-Key"; a retry of the same call sends it again.
    QString requestId;
    QDateTime at; // when the call was sent

    // The same call: the same subject, and a body asking for the same (kind, tender, amount,
    // handed over, change).
    bool sameAttempt(const UnknownOutcome &other) const;
};

// The unknown outcomes of this terminal, in one preference ("unknown_money_outcomes": a JSON
// object keyed by kind and subject), so they outlive the screen that sent the call and a restart.
// The preferences store writes atomically. The process keeps every outcome in memory as well, per
// preferences store (read from it once), so that one whose write was refused still stands for the
// life of the program; each change is written through. A value that cannot be read counts as none
// and is replaced at the next write. UI thread only.
class UnknownOutcomeStore
{
public:
    static const QString kPreference; // "unknown_money_outcomes"

    // The clock is the process's unless given; it must outlive the store.
    explicit UnknownOutcomeStore(
        std::shared_ptr<PreferencesStore> preferences, Clock *clock = nullptr);

    std::optional<UnknownOutcome> find(const QString &kind, const QString &subjectId) const;
    // Keeps the outcome (replacing one of the same kind and subject), stamped now when it has no
    // time. It stands for this process either way; false, with a log line, when the preferences
    // refused the write, so it would not outlive a restart: the caller tells staff before it sends.
    bool keep(UnknownOutcome outcome);
    // A read settled it (or the server answered the call): it is forgotten.
    bool settle(const QString &kind, const QString &subjectId);

    // The request id of a call about to be sent: the standing outcome's when this is the same
    // attempt (a retry of it), otherwise a new one. A request id never carries two bodies.
    QString requestIdFor(const UnknownOutcome &attempt) const;
    static QString newRequestId();

    QDateTime now() const;

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    Clock *m_clock = nullptr;
};

namespace unknown_outcome {
// What the order's legs hold, for staff checking a lost call: "The order shows Cash £5.00 and
// Card · Visa ****4242 £7.50." or "The order shows no payments."
QString legsText(const Order &order, const QString &symbol);
} // namespace unknown_outcome

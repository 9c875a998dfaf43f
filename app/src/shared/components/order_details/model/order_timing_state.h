#pragma once

#include "server/dto/order_source.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// When a delivery or collection order is wanted.
enum class OrderWhen { asap, today, anotherDay };

// The choice made in the "When and how" dialog, applied to the cart by the order-taking screen.
struct OrderSourceDialogResult
{
    std::optional<QString> orderSourceCode;
    std::optional<QString> orderSourceName;
    std::optional<QDateTime> orderDate; // none: as soon as possible
    bool isCollection = false;

    bool operator==(const OrderSourceDialogResult &) const = default;
};

// What the opener of the dialog knows about the order.
struct OrderTimingInputs
{
    std::optional<QDateTime> orderDate; // none: as soon as possible
    bool isCollection = false;
    std::optional<QString> orderSourceCode;
    bool deliveryAvailable = true; // the store offers delivery and has not paused it
    std::optional<QString> deliveryUnavailableReason;
};

// The rules of the timing dialog while it is open: the order type, the due time (kept even while
// ASAP is chosen, so switching back restores it), the order sources and the submission checks.
// All dates are local times and days are counted on the calendar, so a daylight-saving change
// moves neither the chosen hour nor the last day that can be picked.
class OrderTimingState
{
public:
    // A due time less than this far ahead is the same as ASAP.
    static constexpr int kAsapWindowMinutes = 15;
    // The date picker offers today and this many following days.
    static constexpr int kPickableDays = 15;
    // The source chosen when the order has none and the server lists it.
    static constexpr const char *kPhoneCode = "pho";

    enum class Picker { none, time, date };

    struct DateRange
    {
        QDate first;
        QDate initial;
        QDate last;
    };

    // The outcome of "Update order": a result, or the error to show and no result.
    struct Submission
    {
        std::optional<OrderSourceDialogResult> result;
        QString error;
    };

    static inline const QString kPassedTimeError
        = QStringLiteral("That time has already passed · pick a later one");

    OrderTimingState(OrderTimingInputs inputs, const QDateTime &now);

    // asap without a date, today when the date falls on now's calendar day, else anotherDay.
    static OrderWhen whenFor(const std::optional<QDateTime> &date, const QDateTime &now);
    // The server's order, with every source named "other" (any case, blanks around) moved last.
    static QList<OrderSource> inDisplayOrder(QList<OrderSource> sources);
    // "pho" when listed, else the first flagged default, else the first; none for no sources.
    static std::optional<QString> defaultSourceCode(const QList<OrderSource> &sources);

    // The source list arrived: kept in display order; without a given code the default is chosen.
    void sourcesLoaded(QList<OrderSource> sources);
    // The source list could not be read: nothing to show and nothing chosen.
    void sourcesFailed();

    void setCollection(bool collection) { m_collection = collection; }
    void selectSource(const QString &code) { m_selectedCode = code; }
    // Moves the due date to fit the choice; says which picker to open next.
    Picker setWhen(OrderWhen when, const QDateTime &now);
    // A time from the time picker: the same day at that hour and minute.
    void timePicked(const QTime &time);
    // A date from the date picker: that day at the same hour and minute.
    void datePicked(const QDate &date, const QDateTime &now);
    // The date picker's days: today to today plus kPickableDays, starting at the due date.
    DateRange dateRange(const QDateTime &now) const;

    Submission submit(const QDateTime &now) const;

    bool isCollection() const { return m_collection; }
    // Delivery can be chosen when the store offers it, or when the order already is a delivery.
    bool deliveryEnabled() const { return m_inputs.deliveryAvailable || !m_inputs.isCollection; }
    const std::optional<QString> &deliveryUnavailableReason() const
    {
        return m_inputs.deliveryUnavailableReason;
    }
    OrderWhen when() const { return m_when; }
    const QDateTime &deliveryDate() const { return m_deliveryDate; }
    const std::optional<QString> &selectedSourceCode() const { return m_selectedCode; }
    // The name of the selected source among the loaded ones.
    std::optional<QString> orderSourceName() const;
    const QList<OrderSource> &sources() const { return m_sources; }
    bool loadingSources() const { return m_loading; }

private:
    OrderTimingInputs m_inputs;
    std::optional<QString> m_selectedCode;
    bool m_collection;
    QDateTime m_deliveryDate;
    OrderWhen m_when;
    QList<OrderSource> m_sources;
    bool m_loading = true;
};

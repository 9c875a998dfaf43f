#pragma once

#include "server/dto/enums/order_status_filter_id.h"
#include "shared/pos_status_tone.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

class Order;
class OrderStatusFilter;
class User;
struct PosDriverCard;

// The right-hand control of a tracking row.
enum class PosTrackTrailingKind { none, driver, noDriver, take };

struct PosTrackTag
{
    QString text;
    PosStatusTone tone = PosStatusTone::neutral;
    bool operator==(const PosTrackTag &) const = default;
};

// One order of the order hub's list as its row shows it.
struct PosTrackRow
{
    QString id;
    QString dueText;
    std::optional<QString> dueCaption;
    PosStatusTone dueTone = PosStatusTone::neutral;
    bool scheduled = false;
    QString title;
    QString sourceLine;
    std::optional<quint32> sourceColor;
    QList<PosTrackTag> tags;
    QString statusLabel;
    PosStatusTone statusTone = PosStatusTone::neutral;
    std::optional<QString> kitchenCaption;
    PosStatusTone kitchenTone = PosStatusTone::neutral;
    PosTrackTrailingKind trailing = PosTrackTrailingKind::none;
    std::optional<QString> trailingLabel;
    std::optional<quint32> groupColor;
    bool open = false;
    bool selected = false;

    bool operator==(const PosTrackRow &) const = default;
};

// One status tab of the hub.
struct PosTrackTab
{
    QString key; // the tab id's name: "scheduled", "pending", "ready", "completed"
    QString label;
    qint64 count = 0;
    bool active = false;
    bool operator==(const PosTrackTab &) const = default;
};

// A caption with the tone it is drawn in.
using PosTrackCaption = std::pair<std::optional<QString>, PosStatusTone>;

// Maps orders, tabs and drivers to what the order hub's views show. All static; every time is
// compared in local time against one reading of the process clock per row.
class PosTrackMapper
{
public:
    // The three date formats (default locale).
    static const QString &hhmm();
    static const QString &dayTime();

    // Local wall times of many instants read together (the rows of one list): the system zone's
    // offset is looked up once per quarter hour of UTC, at both ends of it, because every lookup
    // goes to the C library's zone code, which reads the zone file's status each time. A quarter
    // in which the offset changes is looked up instant by instant. The times given carry their
    // offset from UTC and read, compare and format as the local times they are.
    class LocalTimes
    {
    public:
        QDateTime operator()(const QDateTime &t);

    private:
        // By quarter of UTC, and of the local wall clock; none: the offset changes inside it.
        QHash<qint64, std::optional<int>> m_offsets;
        QHash<qint64, std::optional<int>> m_wallOffsets;
    };

    static PosTrackRow row(
        const Order &order, const QString &currencySymbol, bool selected, bool open);
    // As row(), against a given `now` (local).
    static PosTrackRow rowAt(const Order &order, const QString &currencySymbol, bool selected,
        bool open, const QDateTime &now);
    // As rowAt(), reading local times through `local` (shared by the rows built together).
    static PosTrackRow rowAt(const Order &order, const QString &currencySymbol, bool selected,
        bool open, const QDateTime &now, LocalTimes &local);
    static QList<PosTrackTab> tabs(
        const QList<OrderStatusFilter> &filters, OrderStatusFilterId active);
    static std::optional<OrderStatusFilterId> tabId(const QString &key);

    static PosTrackCaption dueCaptionFor(
        const std::optional<QDateTime> &due, bool completed, const QDateTime &now, bool scheduled);
    static PosTrackCaption kitchenFor(
        const std::optional<QDateTime> &kitchenTime, const QDateTime &now, bool sent);

    // Non-negative durations; whole units truncated.
    static QString span(std::chrono::milliseconds d);
    static QString shortSpan(std::chrono::milliseconds d);

    static bool sameDay(const QDateTime &a, const QDateTime &b);
    // "readyToDispatch" → "Ready to dispatch"; none for none or "".
    static std::optional<QString> humanise(const std::optional<QString> &text);

    // The first letters of the driver's first two names (profile names, else the name's words).
    static QString initials(const User &driver);
    // Why drivers cannot be assigned to these orders yet; none when every one of them (and at
    // least one) is ready to dispatch or assigned.
    static std::optional<QString> driversLockedReason(const QList<Order> &orders);

    // A driver's card on the drivers view, against the process clock or a given `now` (local).
    static PosDriverCard driver(const User &driver, const QString &currencySymbol);
    static PosDriverCard driverAt(
        const User &driver, const QString &currencySymbol, const QDateTime &now);
    // "<1m", "45m", "1h 05m" (hours not folded into days); negative durations read "<1m".
    static QString elapsed(std::chrono::milliseconds d);
};

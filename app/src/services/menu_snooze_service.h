#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class HttpService;
class JsonValue;

// How long a snooze lasts. `untilBack` (no end) is what the snooze actions use when staff choose
// nothing.
enum class SnoozeLength { thirtyMinutes, oneHour, restOfToday, untilBack };

// Whether a menu item is switched off, and until when (local time; none for open-ended).
struct SnoozeState
{
    bool snoozed = false;
    std::optional<QDateTime> snoozedUntil;

    bool operator==(const SnoozeState &) const = default;
};

// One entry of the server's list of snoozed items.
struct SnoozedItem
{
    QString type;
    QString id; // the text form of whatever the server sent ("null" when it sent none)
    QString name; // "" when missing or null
    std::optional<QDateTime> snoozedUntil; // local time; none when missing or unreadable

    static SnoozedItem fromJson(JsonValue json);
};

// A menu item named by its kind ("Product", "ProductAttribute", "ProductOptionValue") and id.
struct MenuItemRef
{
    QString kind;
    QString id;
};

// Menu availability: switches menu items off for a while and back on, keeps the server's list of
// snoozed items, and remembers what this terminal set until the next menu brings those states, so
// the menu shows them at once. One instance for the process; views rebuild when `changes` moves.
class MenuSnoozeService : public QObject
{
    Q_OBJECT
public:
    // Times come from `clock`, or from the process clock when none is given.
    explicit MenuSnoozeService(
        std::shared_ptr<HttpService> http, const Clock *clock = nullptr, QObject *parent = nullptr);
    ~MenuSnoozeService() override;

    int changes() const { return m_changes; }
    bool supported() const { return m_supported; }
    bool loaded() const { return m_loaded; }
    const QList<SnoozedItem> &snoozedItems() const { return m_snoozedItems; }

    // Reads the server's list; never fails (a failure keeps what was there). An answer that a
    // later refresh has overtaken is dropped.
    QCoro::Task<void> refresh();

    // Switches the items off (for `length`) or back on, records the states the server answers
    // with, then refreshes. Gives the number of items in the answer, which may name more than were
    // sent (meal items that go with them). Failures of the call or of the answer's form are raised;
    // states of answer entries read before a failure are kept.
    QCoro::Task<int> setAvailability(QList<MenuItemRef> items, bool available,
        SnoozeLength length = SnoozeLength::untilBack, std::optional<QString> userId = {});

    // The item's state now: this terminal's latest change when there is one, else what the menu
    // data says; a snooze whose end has passed reads as not snoozed.
    SnoozeState stateOf(const QString &kind, const QString &id, bool menuSnoozed,
        const std::optional<QDateTime> &menuSnoozedUntil) const;

    // A new menu was applied: it carries the server's states from now on, so this terminal's own
    // changes are dropped.
    void menuApplied();

    static QString keyOf(const QString &kind, const QString &id);

    // The "until" value sent for `length`: a UTC time, "end_of_day", or none (sent as null).
    std::optional<QString> untilParam(SnoozeLength length) const;

    // "Snoozed", "Snoozed today", "Snoozed · back 23:15" or "Snoozed · back Tue 09:05".
    QString label(const std::optional<QDateTime> &snoozedUntil) const;
    // The label for a menu tile: "Back 23:15" / "Back Tue 09:05" instead of "Snoozed · back ...".
    QString tileLabel(const std::optional<QDateTime> &snoozedUntil) const;

signals:
    void changesChanged(int changes);

private:
    QDateTime now() const;
    void raiseChanges();

    std::shared_ptr<HttpService> m_http;
    const Clock *m_clock;
    int m_changes = 0;
    QHash<QString, SnoozeState> m_overrides;
    bool m_supported = false;
    QList<SnoozedItem> m_snoozedItems;
    bool m_loaded = false;
    quint64 m_refreshGeneration = 0;
};

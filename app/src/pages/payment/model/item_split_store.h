#pragma once

#include "server/json/json_value.h"
#include "utils/money.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class PreferencesStore;

// One order's split-by-item plan as kept on this terminal, with what its paid legs took.
struct SavedItemSplit
{
    // The plan's stored form (ItemSplit::toJson), its paid guests set to the paid legs.
    nlohmann::ordered_json split = nlohmann::ordered_json::object();
    // Each paid leg's amount, in leg order.
    QList<MinorUnits> paidPennies;
    // The method word each paid leg was taken with ("cash", "card reader"), none where none.
    QList<std::optional<QString>> paidMethods;
    QDateTime savedAt;

    // None when "split" is not an object. Entries of the wrong kind are skipped ("paid_pennies")
    // or read as none ("paid_methods"); an unreadable "saved_at" reads as `now`.
    static std::optional<SavedItemSplit> fromJson(JsonValue stored, const QDateTime &now);
    nlohmann::ordered_json toJson() const;
};

// The plans of the orders being paid by item, in one preference ("item_split_plans": a JSON
// object keyed by order id). Nothing is cached: each operation reads the preference, changes it
// and writes it back before returning, so saves and clears made in quick succession never undo
// one another. A value that cannot be read counts as no plans and is replaced at the next write.
class ItemSplitStore
{
public:
    static const QString kPreference; // "item_split_plans"
    // A plan not saved again for this long is dropped at the next save of any plan.
    static constexpr std::chrono::hours kKeepFor { 48 };

    // The clock is the process's unless given; it must outlive the store.
    explicit ItemSplitStore(std::shared_ptr<PreferencesStore> preferences, Clock *clock = nullptr);

    // Never prunes.
    std::optional<SavedItemSplit> load(const QString &orderId) const;
    // Drops plans saved over 48 hours ago (or with no readable time) and writes this one. False,
    // with a log line, when the preferences refused the write.
    bool save(const QString &orderId, const SavedItemSplit &plan);
    // The preference goes when its last plan does; nothing is written when there was no plan.
    bool clear(const QString &orderId);

    // The store's clock: the time plans are saved at and aged by.
    QDateTime now() const;

private:
    nlohmann::ordered_json readAll() const;
    bool writeAll(const nlohmann::ordered_json &plans);

    std::shared_ptr<PreferencesStore> m_preferences;
    Clock *m_clock = nullptr;
};

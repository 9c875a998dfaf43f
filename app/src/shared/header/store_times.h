#pragma once

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AppConfig;
class StoreService;

// The two times the header lets staff change: the collection ("prep") time and the delivery time.
enum class StoreTimeKind { prep, delivery };

// One tile of the time picker.
struct StoreTimeItem
{
    enum class Tone { neutral, primary, danger };
    QString value;
    QString label;
    Tone tone = Tone::neutral;

    friend bool operator==(const StoreTimeItem &, const StoreTimeItem &) = default;
};

// What the time picker offers for the current minutes and pause state.
struct StoreTimePicker
{
    QString title; // "Prep time", "Delivery time"
    int columns = 5;
    qreal tileHeight = 64;
    QList<StoreTimeItem> items; // the minutes, then "Pause" (value "Busy") or "Resume" ("Active")
    std::optional<QString> selected;
    QString subtitle;
    QString hint;
};
StoreTimePicker storeTimePicker(StoreTimeKind kind, std::optional<qint64> minutes, bool paused);

// Sends a picker choice to the back office and keeps the registered terminal's store in step
// with each answer. A minutes choice is two requests, one after the other: the new time, then
// resuming (choosing a time also resumes); "Busy" pauses and "Active" resumes. Every answer's
// values are written into the store and the terminal is stored again so they survive a restart,
// so when the second request fails the first one's values stay.
class StoreTimesUpdater
{
public:
    using Json = nlohmann::ordered_json;

    static const QString kUpdated; // "Times updated"
    static const QString kFailed; // "Could not update times · try again"

    StoreTimesUpdater(std::shared_ptr<StoreService> store, std::shared_ptr<AppConfig> config);

    // Runs the choice and gives the toast text to show: kUpdated, or kFailed when a request
    // failed, its answer could not be read or the choice is not one the picker offers. Never
    // throws; failures go to the error sink without a toast of their own.
    QCoro::Task<QString> apply(StoreTimeKind kind, QString choice);

    // Writes the four values of an update answer into the registered terminal's store (when one
    // with a store is registered), then stores the terminal again; a failure to store it is only
    // logged. Throws JsonTypeError, changing nothing, when a value is of the wrong kind.
    QCoro::Task<void> setStoreValues(const Json &answer);

private:
    QCoro::Task<void> setTime(StoreTimeKind kind, qint64 minutes);
    QCoro::Task<void> setPaused(StoreTimeKind kind, bool paused);

    std::shared_ptr<StoreService> m_store;
    std::shared_ptr<AppConfig> m_config;
};

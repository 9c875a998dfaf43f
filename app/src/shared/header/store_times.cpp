/*
 * Builds the picker for a store time and carries the choice made in it to the back office. apply()
 * turns a choice into one or two update requests, awaited in order. Each answer goes through
 * setStoreValues(), which checks it, copies it into the terminal held by the configuration and
 * registers that terminal again. What the steps below apply() throw ends there, as a log entry and
 * the failure text.
 */
#include "shared/header/store_times.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "server/json/json_errors.h"
#include "services/store_service.h"
#include "utils/logging.h"

#include <QStringList>

const QString StoreTimesUpdater::kUpdated = QStringLiteral("Times updated");
const QString StoreTimesUpdater::kFailed = QStringLiteral("Could not update times · try again");

namespace {

// Each text serves as both the tile's label and its value, and apply() parses it back into a
// number, so it must stay plain digits.
const QStringList kMinuteChoices = { QStringLiteral("5"), QStringLiteral("10"),
    QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("30"),
    QStringLiteral("35"), QStringLiteral("40"), QStringLiteral("45") };
// These two values link the last tile to apply(), which compares the choice with them; staff see
// "Pause" and "Resume" instead.
const QString kBusy = QStringLiteral("Busy");
const QString kActive = QStringLiteral("Active");

// A missing key and a null both give none. Nothing is converted: 20 is accepted, while 20.5 or the
// text "20" throws.
std::optional<qint64> wholeNumber(const nlohmann::ordered_json &answer, const char *key)
{
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number_integer()) {
        throw JsonTypeError(
            QStringLiteral("Store update: \"%1\" must be a whole number").arg(QLatin1String(key)));
    }
    return it->get<qint64>();
}

// Follows the same rule as wholeNumber(): missing or null gives none, and a 0 or 1 in place of a
// boolean throws.
std::optional<bool> flag(const nlohmann::ordered_json &answer, const char *key)
{
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_boolean()) {
        throw JsonTypeError(
            QStringLiteral("Store update: \"%1\" must be true or false").arg(QLatin1String(key)));
    }
    return it->get<bool>();
}

} // namespace

StoreTimePicker storeTimePicker(StoreTimeKind kind, std::optional<qint64> minutes, bool paused)
{
    const bool prep = kind == StoreTimeKind::prep;
    StoreTimePicker picker;
    picker.title = prep ? QStringLiteral("Prep time") : QStringLiteral("Delivery time");
    for (const QString &m : kMinuteChoices) {
        picker.items.push_back({ m, m, StoreTimeItem::Tone::neutral });
    }
    picker.items.push_back(paused
            ? StoreTimeItem { kActive, QStringLiteral("Resume"), StoreTimeItem::Tone::primary }
            : StoreTimeItem { kBusy, QStringLiteral("Pause"), StoreTimeItem::Tone::danger });
    // While paused no minutes tile is marked, even when the minutes are known. Minutes without a
    // tile, such as 12, are still passed on as "12" and match no item.
    if (!paused && minutes) {
        picker.selected = QString::number(*minutes);
    }
    if (paused) {
        picker.subtitle = QStringLiteral("Paused · shown to customers online");
    } else if (!minutes) {
        picker.subtitle = QStringLiteral("Shown to customers online");
    } else {
        picker.subtitle
            = QStringLiteral("Currently %1 min · shown to customers online").arg(*minutes);
    }
    picker.hint = QStringLiteral("Minutes · Pause stops new %1 orders online until you resume")
                      .arg(prep ? QStringLiteral("collection") : QStringLiteral("delivery"));
    return picker;
}

StoreTimesUpdater::StoreTimesUpdater(
    std::shared_ptr<StoreService> store, std::shared_ptr<AppConfig> config)
    : m_store(std::move(store))
    , m_config(std::move(config))
{ }

QCoro::Task<QString> StoreTimesUpdater::apply(StoreTimeKind kind, QString choice)
{
    try {
        if (choice == kBusy) {
            co_await setPaused(kind, true);
        } else if (choice == kActive) {
            co_await setPaused(kind, false);
        } else {
            bool ok = false;
            const qint64 minutes = choice.toLongLong(&ok);
            // Text that is not a number, zero and negative values are refused before any request
            // is sent; the throw lands in the catch below, so staff get the same failure text as
            // for a failed request.
            if (!ok || minutes <= 0) {
                throw std::invalid_argument(
                    "not a time the picker offers: " + choice.toStdString());
            }
            // The order matters: if sending the time throws, the resume is skipped and a paused
            // store is not reopened with its old time.
            co_await setTime(kind, minutes);
            co_await setPaused(kind, false);
        }
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        co_return kFailed;
    }
    co_return kUpdated;
}

QCoro::Task<void> StoreTimesUpdater::setTime(StoreTimeKind kind, qint64 minutes)
{
    UpdateStoreRequest request;
    if (kind == StoreTimeKind::prep) {
        request.withPrepTime(minutes);
    } else {
        request.withDeliveryTime(minutes);
    }
    const Json answer = co_await m_store->updateStore(std::move(request));
    co_await setStoreValues(answer);
}

QCoro::Task<void> StoreTimesUpdater::setPaused(StoreTimeKind kind, bool paused)
{
    UpdateStoreRequest request;
    if (kind == StoreTimeKind::prep) {
        // For collection the pause travels as the status, for delivery as its own flag; in both,
        // true means paused.
        request.withStatus(paused);
    } else {
        request.withDeliveryTempDisabled(paused);
    }
    const Json answer = co_await m_store->updateStore(std::move(request));
    co_await setStoreValues(answer);
}

// The answer is taken by reference, so the caller must keep it alive while this runs; setTime()
// and setPaused() hold it in a local across the await.
QCoro::Task<void> StoreTimesUpdater::setStoreValues(const Json &answer)
{
    if (!answer.is_object()) {
        throw JsonTypeError(QStringLiteral("Store update: the answer must be a map"));
    }
    // Read all four first: an answer with one bad value changes nothing.
    const auto collectionTime = wholeNumber(answer, "collection_time_eta");
    const auto deliveryTime = wholeNumber(answer, "delivery_time_eta");
    const auto collectionPaused = flag(answer, "collection_temp_disabled");
    const auto deliveryPaused = flag(answer, "delivery_temp_disabled");

    const std::shared_ptr<TerminalDetails> terminal = m_config->terminalDetails();
    // This test comes after the reads, so a malformed answer throws even when there is no store to
    // write to.
    if (!terminal || !terminal->store) {
        co_return;
    }
    // All four fields are overwritten, also with none: an answer without "delivery_time_eta"
    // clears the delivery time that was held before.
    terminal->store->collectionTimeEta = collectionTime;
    terminal->store->deliveryTimeEta = deliveryTime;
    terminal->store->collectionTempDisabled = collectionPaused;
    terminal->store->deliveryTempDisabled = deliveryPaused;
    try {
        co_await m_config->registerTerminal(terminal);
    } catch (...) {
        // The values are in memory and shown; only surviving a restart failed.
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
}

/*
 * Checks how a choice of store time becomes PATCH requests, how their answers change the held and
 * the saved store, and what the picker offers. A choice of minutes takes two requests in a fixed
 * order, first the time and then the switch that resumes orders, while a pause or resume takes
 * one. The held values come from the server's answers and not from the choice, so each test queues
 * its answers before calling apply() and then compares the sent bodies and the store. The picker
 * tests need no server, because the picker is computed from the kind, the minutes and the paused
 * flag alone.
 */
#include "shared/header/store_times.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "services/store_service.h"

#include "config_asset.h"
#include "http_fixture.h"
#include "row_name.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::awaitTask;
using testing_support::FakeResponse;

// The attributes are pasted in as raw JSON, not quoted or checked, so a row can also pass
// something that is not an object: [1,2] gives "attributes":[1,2].
QByteArray storeAnswer(const char *attributes)
{
    return QByteArray(R"({"data":{"id":"7","type":"store","attributes":)") + attributes
        + QByteArray("}}");
}

// A registered terminal whose store starts at 30 min collection and 40 min delivery, neither
// paused, and the real store service against the fake back office.
class StoreTimesTest : public http_test::HttpFixture
{
protected:
    // The preferences store is handed to the configuration so that persisted() can look at what
    // was written to it. The terminal is registered before the updater is built, and both share
    // the one configuration.
    StoreTimesTest()
    {
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8(),
            prefs);
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("12");
        terminal->apiKey = QStringLiteral("key");
        terminal->storeId = QStringLiteral("7");
        // The optional store has to be given a value before its fields are set through the arrow
        // below.
        terminal->store = Store();
        terminal->store->id = QStringLiteral("7");
        terminal->store->collectionTimeEta = 30;
        terminal->store->deliveryTimeEta = 40;
        terminal->store->collectionTempDisabled = false;
        terminal->store->deliveryTempDisabled = false;
        // As the back office sent it at registration: the store comes included.
        const QByteArray envelope
            = R"({"data":{"id":"12","type":"terminal","attributes":{},)"
              R"("relationships":{"store":{"data":{"id":"7","type":"store"}}}},)"
              R"("included":[{"id":"7","type":"store","attributes":{)"
              R"("collection_time_eta":30,"delivery_time_eta":40}}]})";
        awaitTask(config->registerTerminal(terminal, envelope));
        updater = std::make_unique<StoreTimesUpdater>(
            std::make_shared<StoreService>(sharedHttp()), config);
    }

    // Each call queues one answer for one PATCH, used in the order queued. A choice of minutes
    // that runs to its end needs two.
    void answerNext(QByteArray body, int status = 200)
    {
        server.enqueue(
            "PATCH", QStringLiteral("/api/v3/stores"), FakeResponse::json(std::move(body), status));
    }
    // Bodies are returned in the order the server received them, so comparing the whole list
    // checks the number, the order and the exact text of the requests.
    QList<QByteArray> sentBodies() const
    {
        QList<QByteArray> bodies;
        for (const auto &r : server.requestsTo("PATCH", QStringLiteral("/api/v3/stores"))) {
            bodies << r.body;
        }
        return bodies;
    }
    // Reads the terminal from the configuration at every call, so an expectation placed after
    // apply() sees what is held then. A registered terminal with a store is required, as neither
    // is checked.
    const Store &store() const { return *config->terminalDetails()->store; }
    // Returns the terminal as saved in the preferences, which tells a change that was stored from
    // one made only in memory.
    QByteArray persisted() const
    {
        return prefs->value(AppConfig::kRegisteredTerminal).toString().toUtf8();
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<StoreTimesUpdater> updater;
};

TEST_F(StoreTimesTest, MinutesSetTheTimeThenResume)
{
    // The first answer still reports delivery as paused. The false expected at the end therefore
    // has to come from the second answer, while the time has gone from 40 to 25.
    answerNext(storeAnswer(
        R"({"collection_temp_disabled":false,"delivery_temp_disabled":true,"collection_time_eta":30,"delivery_time_eta":25})"));
    answerNext(storeAnswer(
        R"({"collection_temp_disabled":false,"delivery_temp_disabled":false,"collection_time_eta":30,"delivery_time_eta":25})"));

    EXPECT_EQ(awaitTask(updater->apply(StoreTimeKind::delivery, QStringLiteral("25"))),
        StoreTimesUpdater::kUpdated);
    EXPECT_EQ(sentBodies(),
        (QList<QByteArray> { R"({"store":{"delivery_time_mins":25}})",
            R"({"store":{"delivery_temp_disabled":false}})" }));
    EXPECT_EQ(store().deliveryTimeEta, 25);
    EXPECT_EQ(store().deliveryTempDisabled, false);
}

TEST_F(StoreTimesTest, SecondFailureKeepsAndPersistsTheFirstAnswer)
{
    answerNext(storeAnswer(
        R"({"collection_temp_disabled":false,"delivery_temp_disabled":true,"collection_time_eta":30,"delivery_time_eta":25})"));
    // The second request, the one that resumes delivery, fails after the time was already
    // accepted.
    answerNext(R"({"errors":[{"detail":"boom"}]})", 500);

    EXPECT_EQ(awaitTask(updater->apply(StoreTimeKind::delivery, QStringLiteral("25"))),
        StoreTimesUpdater::kFailed);
    EXPECT_EQ(sentBodies().size(), 2);
    EXPECT_EQ(store().deliveryTimeEta, 25);
    // The store began with false here, so true shows that the first answer was taken over before
    // the second request failed.
    EXPECT_EQ(store().deliveryTempDisabled, true);
    EXPECT_TRUE(persisted().contains("\"delivery_time_eta\":25")) << persisted().toStdString();
}

TEST_F(StoreTimesTest, PrepMinutesUseThePrepKeys)
{
    // The prep time is sent as prep_time but comes back as collection_time_eta, and its pause
    // switch is collection_temp_disabled. Delivery likewise sends delivery_time_mins and reads
    // delivery_time_eta.
    answerNext(storeAnswer(R"({"collection_time_eta":20})"));
    answerNext(storeAnswer(R"({"collection_time_eta":20,"collection_temp_disabled":false})"));
    EXPECT_EQ(awaitTask(updater->apply(StoreTimeKind::prep, QStringLiteral("20"))),
        StoreTimesUpdater::kUpdated);
    EXPECT_EQ(sentBodies(),
        (QList<QByteArray> {
            R"({"store":{"prep_time":20}})", R"({"store":{"collection_temp_disabled":false}})" }));
    EXPECT_EQ(store().collectionTimeEta, 20);
}

struct PauseCase
{
    const char *name;
    StoreTimeKind kind;
    const char *choice;
    const char *body;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const PauseCase &c, std::ostream *os)
{
    *os << c.name;
}

class StoreTimesPause : public StoreTimesTest, public ::testing::WithParamInterface<PauseCase>
{
};

TEST_P(StoreTimesPause, SendsOneSwitch)
{
    // One answer is queued and exactly one body is expected. The same answer serves all rows, the
    // resuming ones too, because only the outcome and the request are compared.
    answerNext(storeAnswer(R"({"collection_temp_disabled":true})"));
    EXPECT_EQ(awaitTask(updater->apply(GetParam().kind, QString::fromUtf8(GetParam().choice))),
        StoreTimesUpdater::kUpdated);
    EXPECT_EQ(sentBodies(), QList<QByteArray> { GetParam().body });
}

// "Busy" sends true and "Active" sends false. The kind picks the switch: prep uses the collection
// one, delivery its own.
INSTANTIATE_TEST_SUITE_P(Table, StoreTimesPause,
    ::testing::Values(PauseCase { "pause prep", StoreTimeKind::prep, "Busy",
                          R"({"store":{"collection_temp_disabled":true}})" },
        PauseCase { "resume prep", StoreTimeKind::prep, "Active",
            R"({"store":{"collection_temp_disabled":false}})" },
        PauseCase { "pause delivery", StoreTimeKind::delivery, "Busy",
            R"({"store":{"delivery_temp_disabled":true}})" },
        PauseCase { "resume delivery", StoreTimeKind::delivery, "Active",
            R"({"store":{"delivery_temp_disabled":false}})" }),
    testing_support::rowName);

struct BadAnswerCase
{
    const char *name;
    const char *attributes;
};
void PrintTo(const BadAnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class StoreTimesBadAnswer : public StoreTimesTest,
                            public ::testing::WithParamInterface<BadAnswerCase>
{
};

// An answer with a value of the wrong kind fails the choice and changes nothing held.
TEST_P(StoreTimesBadAnswer, FailsAndKeepsTheStore)
{
    // One answer is enough, because a refused first answer ends the choice before the resume
    // request.
    answerNext(storeAnswer(GetParam().attributes));
    EXPECT_EQ(awaitTask(updater->apply(StoreTimeKind::delivery, QStringLiteral("25"))),
        StoreTimesUpdater::kFailed);
    EXPECT_EQ(sentBodies().size(), 1) << "the second request is not sent";
    // The store keeps its starting 40 although 25 was asked for: neither the choice nor a part of
    // the bad answer is taken over.
    EXPECT_EQ(store().deliveryTimeEta, 40);
    EXPECT_EQ(store().collectionTimeEta, 30);
    EXPECT_EQ(store().deliveryTempDisabled, false);
}

// The text "25" is refused even though it spells the number chosen, and 25.5 is not rounded. The
// numeric flag sits on the collection switch while the choice concerns delivery, so the fields of
// the other kind are checked as well.
INSTANTIATE_TEST_SUITE_P(Table, StoreTimesBadAnswer,
    ::testing::Values(BadAnswerCase { "time as text", R"({"delivery_time_eta":"25"})" },
        BadAnswerCase { "time as fraction", R"({"delivery_time_eta":25.5})" },
        BadAnswerCase { "flag as text", R"({"delivery_temp_disabled":"no"})" },
        BadAnswerCase { "flag as number", R"({"collection_temp_disabled":1})" },
        BadAnswerCase { "attributes not a map", R"([1,2])" }),
    testing_support::rowName);

TEST_F(StoreTimesTest, AbsentTimesInTheAnswerClearTheStoredOnes)
{
    // A missing key is valid, unlike a value of the wrong kind, so the second request still goes
    // out. Since the answers name no times, both end up unset: the 25 that was chosen and sent is
    // not kept in their place.
    answerNext(storeAnswer(R"({})"));
    answerNext(storeAnswer(R"({"delivery_temp_disabled":false})"));
    EXPECT_EQ(awaitTask(updater->apply(StoreTimeKind::delivery, QStringLiteral("25"))),
        StoreTimesUpdater::kUpdated);
    EXPECT_FALSE(store().deliveryTimeEta.has_value());
    EXPECT_FALSE(store().collectionTimeEta.has_value());
}

TEST_F(StoreTimesTest, ChoiceThePickerDoesNotOfferSendsNothing)
{
    // "abc" is neither a number of minutes nor one of the switch words, so the choice fails before
    // a request is made and no answer has to be queued.
    EXPECT_EQ(awaitTask(updater->apply(StoreTimeKind::prep, QStringLiteral("abc"))),
        StoreTimesUpdater::kFailed);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(StoreTimePicker, RunningTimeOffersPauseWithTheMinutesSelected)
{
    const StoreTimePicker p = storeTimePicker(StoreTimeKind::prep, 20, false);
    EXPECT_EQ(p.title, QStringLiteral("Prep time"));
    // Nine minute entries come first, from 5 at index 0 to 45 at index 8, and the pause or resume
    // entry is last at index 9.
    ASSERT_EQ(p.items.size(), 10);
    EXPECT_EQ(p.items.front().value, QStringLiteral("5"));
    EXPECT_EQ(p.items[8].label, QStringLiteral("45"));
    EXPECT_EQ(p.items.back(),
        (StoreTimeItem {
            QStringLiteral("Busy"), QStringLiteral("Pause"), StoreTimeItem::Tone::danger }));
    // The selection holds an item's value, the text "20", and not its index or the number.
    EXPECT_EQ(p.selected, QStringLiteral("20"));
    EXPECT_EQ(p.subtitle, QStringLiteral("Currently 20 min · shown to customers online"));
    EXPECT_EQ(p.hint,
        QStringLiteral("Minutes · Pause stops new collection orders online until you resume"));
}

TEST(StoreTimePicker, PausedOffersResumeWithNothingSelected)
{
    // The minutes are known here too, but the paused flag wins: no entry is selected and the
    // subtitle leaves the 20 out.
    const StoreTimePicker p = storeTimePicker(StoreTimeKind::delivery, 20, true);
    EXPECT_EQ(p.title, QStringLiteral("Delivery time"));
    EXPECT_EQ(p.items.back(),
        (StoreTimeItem {
            QStringLiteral("Active"), QStringLiteral("Resume"), StoreTimeItem::Tone::primary }));
    EXPECT_FALSE(p.selected.has_value());
    EXPECT_EQ(p.subtitle, QStringLiteral("Paused · shown to customers online"));
}

TEST(StoreTimePicker, UnsetMinutesSelectNothing)
{
    // With no minutes and no pause the subtitle has no leading part, so its remaining text begins
    // with a capital letter.
    const StoreTimePicker p = storeTimePicker(StoreTimeKind::delivery, std::nullopt, false);
    EXPECT_FALSE(p.selected.has_value());
    EXPECT_EQ(p.subtitle, QStringLiteral("Shown to customers online"));
}

} // namespace

// A money call whose answer was lost is also the attempt: its request id goes again only with the
// same body, after a restart too, whatever the kind (payments, refunds, expenses).
#include "config/preferences_store.h"
#include "services/unknown_outcome_store.h"

#include "row_name.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

struct StoredAttemptRow
{
    const char *name;
    std::function<void(UnknownOutcome &)> change; // from the lost call to the one about to go
    bool sameRequest;
};

void PrintTo(const StoredAttemptRow &row, std::ostream *os)
{
    *os << row.name;
}

class RequestIdOfAnAttempt : public testing::TestWithParam<StoredAttemptRow>
{
};

TEST_P(RequestIdOfAnAttempt, IsTheLostCallsOnlyForTheSameBody)
{
    const auto preferences = std::make_shared<MemoryPreferencesStore>();
    UnknownOutcome lost;
    lost.kind = UnknownOutcome::kPayment;
    lost.subjectId = QStringLiteral("101");
    lost.tender = QStringLiteral("1");
    lost.amount = 1250;
    lost.before = 1250;
    lost.keyed = 2000;
    lost.change = 750;
    lost.requestId = UnknownOutcomeStore(preferences).requestIdFor(lost);
    ASSERT_TRUE(UnknownOutcomeStore(preferences).keep(lost));

    UnknownOutcome next = lost;
    next.requestId.clear();
    next.at = {};
    GetParam().change(next);
    // Asked of the store as a restarted terminal makes it.
    const QString id = UnknownOutcomeStore(preferences).requestIdFor(next);

    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(id == lost.requestId, GetParam().sameRequest);
}

INSTANTIATE_TEST_SUITE_P(Table, RequestIdOfAnAttempt,
    testing::Values(StoredAttemptRow { "theSameBody", [](UnknownOutcome &) {}, true },
        StoredAttemptRow {
            "theSameBodyOnABalanceReadLater", [](UnknownOutcome &o) { o.before = 1000; }, true },
        StoredAttemptRow {
            "anotherTender", [](UnknownOutcome &o) { o.tender = QStringLiteral("2"); }, false },
        StoredAttemptRow { "anotherAmount", [](UnknownOutcome &o) { o.amount = 1000; }, false },
        StoredAttemptRow { "anotherNoteHandedOver",
            [](UnknownOutcome &o) {
                o.keyed = 5000;
                o.change = 3750;
            },
            false },
        StoredAttemptRow { "anotherChange", [](UnknownOutcome &o) { o.change = 0; }, false },
        StoredAttemptRow {
            "anotherOrder", [](UnknownOutcome &o) { o.subjectId = QStringLiteral("102"); }, false },
        StoredAttemptRow { "aRefundOfTheSame",
            [](UnknownOutcome &o) { o.kind = UnknownOutcome::kRefund; }, false }),
    testing_support::rowName);

// The preferences refuse the write (a full disk): the attempt still stands for this program, with
// its request id, so a retry is still known as one; a restarted program (a new store over what is
// on disk) no longer knows it, which is why the caller tells staff before it sends.
TEST(UnknownOutcomeStoreRefusingWrites, KeepsTheAttemptForTheProcess)
{
    const auto preferences = std::make_shared<MemoryPreferencesStore>();
    preferences->setFailWrites(true);
    UnknownOutcome lost;
    lost.kind = UnknownOutcome::kExpense;
    lost.subjectId = QStringLiteral("shift-1");
    lost.tender = QStringLiteral("Milk");
    lost.amount = 500;
    lost.requestId = UnknownOutcomeStore::newRequestId();

    EXPECT_FALSE(UnknownOutcomeStore(preferences).keep(lost));

    const UnknownOutcomeStore later(preferences);
    const std::optional<UnknownOutcome> standing
        = later.find(UnknownOutcome::kExpense, QStringLiteral("shift-1"));
    ASSERT_TRUE(standing.has_value());
    EXPECT_EQ(standing->requestId, lost.requestId);
    UnknownOutcome retry = lost;
    retry.requestId.clear();
    EXPECT_EQ(later.requestIdFor(retry), lost.requestId);
    EXPECT_FALSE(preferences->text(UnknownOutcomeStore::kPreference).has_value());

    preferences->setFailWrites(false);
    EXPECT_TRUE(UnknownOutcomeStore(preferences)
                    .settle(UnknownOutcome::kExpense, QStringLiteral("shift-1")));
    EXPECT_FALSE(later.find(UnknownOutcome::kExpense, QStringLiteral("shift-1")).has_value());
}

// The legs the order listed when a payment went are what tells its own leg from older ones: they
// come back after a restart (a new preferences store over the same file).
TEST(UnknownOutcomeStoreOnDisk, KeepsTheLegsListedWhenThePaymentWent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("preferences.ini"));
    UnknownOutcome lost;
    lost.kind = UnknownOutcome::kPayment;
    lost.subjectId = QStringLiteral("101");
    lost.tender = QStringLiteral("1");
    lost.amount = 1250;
    lost.legsBefore = QStringList { QStringLiteral("p1"), QStringLiteral("p2") };
    lost.requestId = UnknownOutcomeStore::newRequestId();
    ASSERT_TRUE(UnknownOutcomeStore(std::make_shared<SettingsPreferencesStore>(file)).keep(lost));

    const std::optional<UnknownOutcome> after
        = UnknownOutcomeStore(std::make_shared<SettingsPreferencesStore>(file))
              .find(UnknownOutcome::kPayment, QStringLiteral("101"));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->legsBefore, lost.legsBefore);
    EXPECT_EQ(after->requestId, lost.requestId);
}

} // namespace

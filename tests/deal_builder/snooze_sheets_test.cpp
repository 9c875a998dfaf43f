/*
 * Runs the snooze flows against a loopback server, with a host that records sheets and toasts
 * instead of drawing them. A flow first asks whether the store can snooze, then hands a sheet to
 * the host; tapping a row starts a change task through host.run, and its answer ends as a toast.
 * Tests set the server's answers first, await the flow, call choose to finish a change, and then
 * read the sheets, the toasts and the body that was posted.
 */
#include "shared/components/menu/models/snooze_sheets.h"

#include "http_fixture.h"
#include "menu_records.h"
#include "row_name.h"

#include <nlohmann/json.hpp>

namespace snooze_sheets_test {

using testing_support::awaitTask;
using testing_support::FakeResponse;
using Toast = SnoozeSheetHost::Toast;

const QString kPath = QStringLiteral("/api/v3/menu_availability");

struct Sheet
{
    QString title;
    QString subtitle;
    QList<PosActionSheetItem> rows;

    QStringList labels() const
    {
        QStringList out;
        for (const PosActionSheetItem &row : rows) {
            out.append(row.label);
        }
        return out;
    }
};

// The sheets and toasts of one screen, written down instead of shown.
class SnoozeSheetsTest : public http_test::HttpFixture
{
protected:
    SnoozeSheetsTest()
    {
        // Read at each call, so a test can close the screen between opening a sheet and finishing
        // the change it started.
        host.isShown = [this] { return shown; };
        host.showSheet = [this](QString title, QString subtitle, QList<PosActionSheetItem> rows) {
            sheets.append({ title, subtitle, rows });
        };
        host.toast = [this](Toast kind, QString text) { toasts.append({ kind, text }); };
        // The task is kept rather than awaited, which lets choose decide when it finishes. A task
        // can be moved but not copied, so it is moved into the vector.
        host.run = [this](QCoro::Task<void> task) { running.push_back(std::move(task)); };
        host.userId = [] { return std::optional<QString>(QStringLiteral("u7")); };
    }
    ~SnoozeSheetsTest() override
    {
        // Tasks that no test waited for are finished here, while the service, the host and the
        // server they use are still alive.
        for (auto &task : running) {
            awaitTask(std::move(task));
        }
    }

    // The argument is the inside of the JSON array without its brackets, so an empty text gives
    // "items":[] and means that nothing is snoozed.
    void listAnswers(const char *items, bool supported = true)
    {
        server.on("GET", kPath,
            FakeResponse::json(QByteArray(R"({"data":{"supported":)")
                + (supported ? "true" : "false") + R"(,"items":[)" + items + "]}}"));
    }
    // changeAnswers(2) answers with the items "x0" and "x1". These ids match nothing that was
    // sent, because the toast depends only on how many items changed.
    void changeAnswers(int changed)
    {
        QByteArray items;
        for (int i = 0; i < changed; ++i) {
            items += QByteArray(i ? "," : "") + R"({"type":"Product","id":"x)"
                + QByteArray::number(i) + R"(","snoozed":true})";
        }
        server.on("POST", kPath, FakeResponse::json(R"({"data":{"items":[)" + items + "]}}"));
    }
    // Chooses a row of the last sheet and lets the change it started finish.
    void choose(int row)
    {
        ASSERT_FALSE(sheets.isEmpty());
        // Tapping the row has to hand a task to host.run; the next assertion fails if it did not.
        // The newest task is the one awaited and removed.
        sheets.last().rows.at(row).onTap();
        ASSERT_FALSE(running.empty());
        awaitTask(std::move(running.back()));
        running.pop_back();
    }
    // Needs at least one POST to have arrived, so it belongs after choose.
    nlohmann::json lastChange() const
    {
        return nlohmann::json::parse(server.requestsTo("POST", kPath).last().body.toStdString());
    }

    // Without an end time the item counts as snoozed until someone brings it back.
    MenuItem product(const char *id, const char *name, bool snoozed = false,
        std::optional<QDateTime> until = std::nullopt)
    {
        Product p = menu_test::product(QString::fromUtf8(id), QString::fromUtf8(name), 9);
        p.snoozed = snoozed;
        p.snoozedUntil = until;
        return MenuItem::fromProduct(p);
    }

    std::shared_ptr<MenuSnoozeService> service = std::make_shared<MenuSnoozeService>(sharedHttp());
    SnoozeSheetHost host;
    bool shown = true;
    QList<Sheet> sheets;
    QList<std::pair<Toast, QString>> toasts;
    std::vector<QCoro::Task<void>> running;
};

// Row 2 is "Rest of today", which is sent as "end_of_day". One item was sent and three came back
// changed, so the toast reports the other two as "in meals".
TEST_F(SnoozeSheetsTest, SnoozingOffersTheLengthsAndNamesTheMealItemsThatWentWithIt)
{
    listAnswers("");
    changeAnswers(3);
    awaitTask(snooze_sheets::showSnoozeSheet(host, service, product("p1", "Margherita")));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first().title, "Snooze Margherita");
    EXPECT_EQ(sheets.first().subtitle, snooze_sheets::kSnoozeSubtitle);
    EXPECT_EQ(sheets.first().labels(),
        QStringList({ "30 minutes", "1 hour", "Rest of today", "Until I bring it back" }));
    EXPECT_EQ(sheets.first().rows.at(0).icon, PosIcon::schedule);
    EXPECT_EQ(sheets.first().rows.at(3).icon, PosIcon::power);

    choose(2);
    const nlohmann::json sent = lastChange();
    EXPECT_EQ(sent["items"], nlohmann::json::parse(R"([{"type":"Product","id":"p1"}])"));
    EXPECT_EQ(sent["available"], false);
    EXPECT_EQ(sent["until"], "end_of_day");
    EXPECT_EQ(sent["user_id"], "u7");
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first(),
        std::make_pair(Toast::success, QStringLiteral("Margherita snoozed (and 2 in meals)")));
}

// Here changed is the number of items in the answer, the sent one included; the number sent is
// fixed at 1 in the test.
struct AppliedCase
{
    const char *name;
    bool available;
    int changed;
    QString text;
};

class AppliedText : public ::testing::TestWithParam<AppliedCase>
{
};

// The extra count is changed minus sent: 3 gives "(and 2 in meals)" and 2 gives the singular "(and
// 1 in meal)". With 1 or 0 nothing is left over, so the addition is dropped and no negative number
// can appear.
TEST_P(AppliedText, CountsOnlyTheItemsBeyondThoseSent)
{
    const AppliedCase &c = GetParam();
    EXPECT_EQ(
        snooze_sheets::appliedText(QStringLiteral("Olives"), c.available, c.changed, 1), c.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, AppliedText,
    ::testing::Values(
        AppliedCase { "snoozed in two meals", false, 3, "Olives snoozed (and 2 in meals)" },
        AppliedCase { "snoozed in one meal", false, 2, "Olives snoozed (and 1 in meal)" },
        AppliedCase { "snoozed alone", false, 1, "Olives snoozed" },
        AppliedCase { "fewer than sent", false, 0, "Olives snoozed" },
        AppliedCase { "back alone", true, 1, "Olives is back on" },
        AppliedCase { "back in meals", true, 4, "Olives is back on (and 3 in meals)" }),
    testing_support::rowName);

// The same entry point branches on the item's snoozed flag. Bringing an item back skips the
// availability check and sends no "until", since only snoozing has a length.
TEST_F(SnoozeSheetsTest, AHoldOnASnoozedItemOffersToBringItBack)
{
    listAnswers("");
    changeAnswers(1);
    awaitTask(snooze_sheets::showSnoozeSheet(host, service, product("p3", "Pepperoni", true)));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first().title, "Pepperoni is snoozed");
    EXPECT_EQ(sheets.first().subtitle, snooze_sheets::kStaysOff);
    EXPECT_EQ(sheets.first().labels(), QStringList({ "Bring back now" }));
    EXPECT_TRUE(server.requestsTo("GET", kPath).isEmpty()) << "bringing back needs no check";

    choose(0);
    const nlohmann::json sent = lastChange();
    EXPECT_EQ(sent["available"], true);
    EXPECT_FALSE(sent.contains("until"));
    EXPECT_EQ(
        toasts, (QList<std::pair<Toast, QString>> { { Toast::success, "Pepperoni is back on" } }));
}

TEST_F(SnoozeSheetsTest, TheBringBackSheetSaysWhenTheItemComesBack)
{
    const QDateTime until = QDateTime::currentDateTime().addSecs(3600);
    // Not awaited: this sheet is shown at once, from the item alone. The expected text uses the
    // service's own label, so the test does not depend on how the time is worded.
    snooze_sheets::showBringBackSheet(host, service, product("p3", "Pepperoni", true, until));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first().subtitle, service->label(until) + ".");
}

TEST_F(SnoozeSheetsTest, TheSnoozedListBringsBackTheChosenItem)
{
    // The second id is a number in the answer but must be sent back as the text "12", with the
    // item's type unchanged.
    listAnswers(R"({"type":"Product","id":"p1","name":"Margherita"},)"
                R"({"type":"ProductOptionValue","id":12,"name":"Olives"})");
    changeAnswers(1);
    awaitTask(snooze_sheets::showSnoozedListSheet(host, service));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first().title, "Snoozed (2)");
    EXPECT_EQ(sheets.first().subtitle, snooze_sheets::kListSubtitle);
    EXPECT_EQ(sheets.first().labels(), QStringList({ "Margherita", "Olives" }));
    EXPECT_EQ(sheets.first().rows.at(1).subtitle, "Snoozed");
    EXPECT_EQ(sheets.first().rows.at(1).detail, "Bring back");

    choose(1);
    EXPECT_EQ(lastChange()["items"],
        nlohmann::json::parse(R"([{"type":"ProductOptionValue","id":"12"}])"));
    EXPECT_EQ(
        toasts, (QList<std::pair<Toast, QString>> { { Toast::success, "Olives is back on" } }));
}

// Pairs one answer to the availability check with the toast it must lead to.
struct RefusedCase
{
    const char *name;
    FakeResponse answer;
    QString toast;
};

class SnoozeRefused : public SnoozeSheetsTest, public ::testing::WithParamInterface<RefusedCase>
{
};

// The refusal comes before any sheet, so staff never choose a length that could not be applied. It
// is shown as information, not as an error.
TEST_P(SnoozeRefused, TellsStaffWhyAndShowsNoSheet)
{
    server.on("GET", kPath, GetParam().answer);
    awaitTask(snooze_sheets::showSnoozeSheet(host, service, product("p1", "Margherita")));
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(
        toasts, (QList<std::pair<Toast, QString>> { { Toast::information, GetParam().toast } }));
}

// Only a proper answer with "supported":false leads to the "cannot snooze" text. Both a 503 with
// JSON and a 502 with an HTML page count as unreachable.
INSTANTIATE_TEST_SUITE_P(Refusals, SnoozeRefused,
    ::testing::Values(RefusedCase { "store cannot snooze",
                          FakeResponse::json(R"({"data":{"supported":false,"items":[]}})"),
                          snooze_sheets::kCannotSnooze },
        RefusedCase {
            "back office unreachable", FakeResponse::json("{}", 503), snooze_sheets::kUnreachable },
        RefusedCase { "nothing but an error page", FakeResponse::text("<html></html>", 502),
            snooze_sheets::kUnreachable }),
    testing_support::rowName);

TEST_F(SnoozeSheetsTest, NothingSnoozedIsSaidInsteadOfAnEmptySheet)
{
    listAnswers("");
    awaitTask(snooze_sheets::showSnoozedListSheet(host, service));
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(toasts,
        (QList<std::pair<Toast, QString>> {
            { Toast::information, snooze_sheets::kNothingSnoozed } }));
}

// The check succeeds and the sheet opens, so the failure comes only with the change: "items" is a
// text where a list is expected. The toast must then say something, but not that the item was
// snoozed.
TEST_F(SnoozeSheetsTest, AMalformedAnswerToTheChangeIsAnError)
{
    listAnswers("");
    server.on("POST", kPath, FakeResponse::json(R"({"data":{"items":"none"}})"));
    awaitTask(snooze_sheets::showSnoozeSheet(host, service, product("p1", "Margherita")));
    choose(3);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().first, Toast::error);
    EXPECT_FALSE(toasts.first().second.isEmpty());
    EXPECT_FALSE(toasts.first().second.contains("snoozed"));
}

// The first sheet opens while the screen is shown. After it closes, neither the finished change
// may raise a toast nor the list add a sheet, so the count stays at 1.
TEST_F(SnoozeSheetsTest, AScreenThatClosedMeanwhileShowsNothing)
{
    listAnswers(R"({"type":"Product","id":"p1","name":"Margherita"})");
    changeAnswers(1);
    awaitTask(snooze_sheets::showSnoozeSheet(host, service, product("p1", "Margherita")));
    shown = false;
    choose(0);
    awaitTask(snooze_sheets::showSnoozedListSheet(host, service));
    EXPECT_EQ(sheets.size(), 1);
    EXPECT_TRUE(toasts.isEmpty());
}

// A category is not something that can be snoozed, so it is turned away like a missing service:
// silently, and before any request is sent.
TEST_F(SnoozeSheetsTest, WithoutAServiceOrAReferenceNothingOpens)
{
    awaitTask(snooze_sheets::showSnoozeSheet(host, nullptr, product("p1", "Margherita")));
    awaitTask(snooze_sheets::showSnoozedListSheet(host, nullptr));
    awaitTask(snooze_sheets::showSnoozeSheet(
        host, service, MenuItem::fromCategory(menu_test::category("c1", "Pizzas"))));
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace snooze_sheets_test

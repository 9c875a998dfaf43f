// Pictures of the deal builder panel at each step state and of the three snooze sheets, drawn
// offscreen with the kit's fonts and theme; the texts are checked on the widget tree.

#include "shared/components/menu/models/deal_panel.h"
#include "shared/components/menu/pos_deal_builder_view.h"
#include "shared/components/menu/pos_snooze_sheets.h"

#include "await.h"
#include "http_fixture.h"
#include "menu_records.h"
#include "menu_window.h"
#include "row_name.h"
#include "settled_picture.h"

#include "shared/components/pos_dialog.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace deal_pictures_test {

using DealWindow = menu_views_test::PanelWindow<PosDealBuilderView>;

namespace {

// Product ids come from the position in the list, so "Margherita" in F1 is "F1p0" and "Pepperoni"
// is "F1p1".
DealLine line(const char *id, const char *name, QStringList products)
{
    DealLine l = menu_test::dealLine(QString::fromUtf8(id), QString::fromUtf8(name));
    int n = 0;
    for (const QString &product : products) {
        l.products.append(menu_test::product(QStringLiteral("%1p%2").arg(id).arg(n++), product, 9));
    }
    return l;
}

const QList<DealLine> kFeast = { line("F1", "Pizza", { "Margherita", "Pepperoni" }),
    line("F2", "Side", { "Chips" }), line("F3", "Drink", { "Cola", "Lemonade" }) };

// Describes the deal with its first completed lines filled and the next one current. Unlike the
// panel test's inputs, it also fills the tiles, since the picture has to show something to choose
// from.
MenuInputs feast(int completed)
{
    MenuInputs in;
    in.deal = menu_test::deal("d3", "Feast", "A pizza, a side and a drink");
    in.dealLines = kFeast;
    in.completedDealLines = kFeast.mid(0, completed);
    // There are only indexes 0 to 2, so feast(3) is held at 2: all three lines are filled and
    // Drink stays the current one. Without the limit, at(3) would be out of range.
    in.currentDealLine = kFeast.at(std::min(completed, 2));
    const QStringList summaries { "Pepperoni · Large", "Chips", "Cola" };
    // Taking the same number of summaries as filled lines keeps the two lists in step, which the
    // panel relies on when it puts a summary beside its line.
    in.dealStepSummaries = summaries.mid(0, completed);
    for (const Product &product : kFeast.at(std::min(completed, 2)).products) {
        in.items.append(MenuItem::fromProduct(product, kFeast.at(std::min(completed, 2)).id, true));
    }
    in.onReopenDealLine = [](int) {};
    in.onCancelDeal = [] {};
    in.onBack = [] {};
    return in;
}

// The state after a Large left half. Only the Large tile is offered, but the step still reads
// "Choose one of 2 · Large", because the number comes from the line's products and not from the
// tiles.
MenuInputs secondHalf()
{
    const QList<DealLine> halves = { line("H1", "Left", { "Pepperoni", "Hawaiian" }),
        line("H2", "Right", { "Pepperoni", "Hawaiian" }) };
    MenuInputs in;
    Deal deal = menu_test::deal("d4", "Half and half");
    deal.code = QStringLiteral("half_half");
    in.deal = deal;
    in.dealLines = halves;
    in.completedDealLines = halves.mid(0, 1);
    in.currentDealLine = halves.at(1);
    in.dealStepSummaries = QStringList { "Pepperoni · Large" };
    in.halfSizeLabel = QStringLiteral("Large");
    in.splitChargeText = QStringLiteral("+ £1.50 split charge");
    in.items.append(MenuItem::fromProductAttribute(
        menu_test::attribute("a2", "Large", 12), QStringLiteral("H2"), QStringLiteral("H2"), true));
    in.onReopenDealLine = [](int) {};
    in.onCancelDeal = [] {};
    return in;
}

// Starts from an empty deal and swaps the pizza tiles for two sizes. The item type and the trail
// move the title to "Pepperoni", while step 1 stays active because no size has been picked yet.
MenuInputs choosingSize()
{
    MenuInputs in = feast(0);
    in.currentItemType = MenuItemType::product;
    in.breadcrumbSegments
        = { menu_test::home(), menu_test::segment("Pepperoni", 0, NavigationType::product) };
    in.items = { MenuItem::fromProductAttribute(menu_test::attribute("a1", "Small", 8),
                     QStringLiteral("F1"), QStringLiteral("F1"), true),
        MenuItem::fromProductAttribute(menu_test::attribute("a2", "Large", 12),
            QStringLiteral("F1"), QStringLiteral("F1"), true) };
    return in;
}

// The moment between a pick and the arrival of the next tiles: the line has already moved on, but
// there is nothing to tap. Title, progress and steps must read the same as in the second step.
MenuInputs opening()
{
    MenuInputs in = feast(1);
    in.items.clear();
    return in;
}

} // namespace

// The name is also handed to saveShot for the picture, hence the underscores. Each entry in steps
// is one step's full text: number, title, detail and state, joined by commas.
struct PanelShot
{
    const char *name;
    MenuInputs inputs;
    QString title;
    QString progress;
    QStringList steps;
};

class DealPanelPictures : public ::testing::TestWithParam<PanelShot>
{
};

TEST_P(DealPanelPictures, ShowTheStepStateOnThePanel)
{
    const PanelShot &c = GetParam();
    DealWindow w({ 1280, 800 });
    w.show(PosDealPanel::dealBuilderModel(c.inputs, {}));
    // These checks do not stop the test on failure, so the picture is still saved and can be
    // looked at when a text is wrong.
    EXPECT_EQ(w.text(QStringLiteral("dealTitle")), c.title);
    EXPECT_EQ(w.text(QStringLiteral("dealProgress")), c.progress);
    EXPECT_EQ(w.texts(QStringLiteral("dealStep")), c.steps);
    w.expectNoOverflow();
    w.saveShot("deal_panel", c.name);
}

const QString kEnd = QStringLiteral(" · the deal is added when the last step is done");

// Rows to compare: "second_step" and "opening_the_next_step" expect the same texts and differ only
// in having tiles. "every_step_filled" passes 3, so all steps are done while title and footer stay
// at the third line.
INSTANTIATE_TEST_SUITE_P(States, DealPanelPictures,
    ::testing::Values(
        PanelShot { "first_step", feast(0), "Choose the pizza", "Step 1 of 3" + kEnd,
            { "Step 1, Pizza, Choose one of 2, active", "Step 2, Side, 1 choices, pending",
                "Step 3, Drink, 2 choices, pending" } },
        PanelShot { "second_step", feast(1), "Choose the side", "Step 2 of 3" + kEnd,
            { "Step 1, Pizza, Pepperoni · Large, done", "Step 2, Side, Choose one of 1, active",
                "Step 3, Drink, 2 choices, pending" } },
        PanelShot { "choosing_a_size", choosingSize(), "Pepperoni", "Step 1 of 3" + kEnd,
            { "Step 1, Pizza, Choose one of 2, active", "Step 2, Side, 1 choices, pending",
                "Step 3, Drink, 2 choices, pending" } },
        PanelShot { "second_half_in_large", secondHalf(), "Choose the second half",
            "Step 2 of 2" + kEnd,
            { "Step 1, First half, Pepperoni · Large, done",
                "Step 2, Second half, Choose one of 2 · Large, active" } },
        PanelShot { "every_step_filled", feast(3), "Choose the drink", "Step 3 of 3" + kEnd,
            { "Step 1, Pizza, Pepperoni · Large, done", "Step 2, Side, Chips, done",
                "Step 3, Drink, Cola, done" } },
        PanelShot { "opening_the_next_step", opening(), "Choose the side", "Step 2 of 3" + kEnd,
            { "Step 1, Pizza, Pepperoni · Large, done", "Step 2, Side, Choose one of 1, active",
                "Step 3, Drink, 2 choices, pending" } }),
    testing_support::rowName);

// --- The snooze sheets ------------------------------------------------------------------------

struct SheetShot
{
    // Used as the file name of the saved picture, with ".png" added.
    const char *name;
    // Host and service are taken by value, so a task that is suspended for a reply keeps its own
    // copies.
    std::function<QCoro::Task<void>(SnoozeSheetHost, std::shared_ptr<MenuSnoozeService>)> open;
    QStringList texts; // labels the sheet shows
};

// The sheets come from the real flows against the fake back office: one item is snoozed.
class SnoozeSheetPictures : public http_test::HttpFixture,
                            public ::testing::WithParamInterface<SheetShot>
{
};

// The snoozed flag decides which sheet suits the item: the lengths to snooze for, or the offer to
// bring it back.
MenuItem product(const char *id, const char *name, bool snoozed)
{
    Product p = menu_test::product(QString::fromUtf8(id), QString::fromUtf8(name), 9);
    p.snoozed = snoozed;
    return MenuItem::fromProduct(p);
}

TEST_P(SnoozeSheetPictures, ShowTheSheetOverTheScreen)
{
    const SheetShot &c = GetParam();
    // Registered before any sheet is opened, because the flows ask for availability on the way.
    // The two items in the answer are what make the list sheet say "Snoozed (2)".
    server.on("GET", "/api/v3/menu_availability",
        testing_support::FakeResponse::json(
            R"({"data":{"supported":true,"items":[)"
            R"({"type":"Product","id":"p1","name":"Margherita"},)"
            R"({"type":"ProductOptionValue","id":"12","name":"Olives"}]}})"));
    const auto service = std::make_shared<MenuSnoozeService>(sharedHttp());
    QWidget window;
    window.resize(1280, 800);
    window.show();
    testing_support::awaitTask(c.open(PosSnoozeSheets::hostFor(&window, {}), service));
    PosDialogRoute *route = nullptr;
    // The dialog may become visible only after the task has ended, so the test waits for it.
    // Hidden routes are passed over, and the assertion stops the test before route could be used
    // as null.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        for (auto *r : window.findChildren<PosDialogRoute *>()) {
            if (r->isVisible()) {
                route = r;
            }
        }
        return route != nullptr;
    }));
    QStringList shown;
    for (const QLabel *label : route->findChildren<QLabel *>()) {
        shown.append(label->text());
    }
    // Not every text sits in a QLabel, so the accessible names of all child widgets are collected
    // too. A text counts as shown when any collected string contains it.
    for (const QWidget *part : route->findChildren<QWidget *>()) {
        shown.append(part->accessibleName());
    }
    for (const QString &text : c.texts) {
        EXPECT_TRUE(std::any_of(
            shown.cbegin(), shown.cend(), [&text](const QString &s) { return s.contains(text); }))
            << text.toStdString() << " is not on the sheet";
    }
    const QString dir = QStringLiteral(POS_BINARY_DIR "/screenshots/snooze_sheets");
    // Creates missing parent folders as well and succeeds when the folder is already there, so the
    // rows can run in any order.
    QDir().mkpath(dir);
    const QImage shot = testing_support::settledPicture(&window);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromUtf8(c.name) + ".png")));
    // Closed while the window still exists, then the event loop gets a turn to finish the closing
    // before the next row starts.
    route->close();
    testing_support::spin();
}

// showBringBackSheet opens its sheet directly and has nothing to await. The co_return makes this
// wrapper a coroutine, so it yields the task type that SheetShot::open requires.
QCoro::Task<void> openBringBack(SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service)
{
    snooze_sheets::showBringBackSheet(host, service, product("p3", "Pepperoni", true));
    co_return;
}

INSTANTIATE_TEST_SUITE_P(Sheets, SnoozeSheetPictures,
    ::testing::Values(
        SheetShot { "snooze",
            [](SnoozeSheetHost host, std::shared_ptr<MenuSnoozeService> service) {
                // The lambda is no coroutine itself: it fixes the item and passes on the flow's
                // own task. The list flow needs no item, so its row names the function directly.
                return snooze_sheets::showSnoozeSheet(
                    std::move(host), std::move(service), product("p1", "Margherita", false));
            },
            { "Snooze Margherita", "30 minutes", "Rest of today", "Until I bring it back" } },
        SheetShot { "bring_back", openBringBack, { "Pepperoni is snoozed", "Bring back now" } },
        SheetShot { "snoozed_list", snooze_sheets::showSnoozedListSheet,
            { "Snoozed (2)", "Margherita", "Olives" } }),
    testing_support::rowName);

} // namespace deal_pictures_test

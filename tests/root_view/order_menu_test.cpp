// The order-taking screen's menu in the running program: the levels served by the back office,
// the taps that move between them and the header's search pick.
#include "order_taking_fixture.h"

#include "pages/create_order/create_order_page.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "record_cases.h"
#include "services/terminal_settings_safety.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/header_panel.h"
#include "shared/components/header_panel_search.h"
#include "shared/components/menu/menu_text.h"
#include "shared/components/menu/pos_menu_tile_view.h"
#include "shared/components/menu/pos_options_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using namespace root_test;

// The order of the entries counts: kRoot expects Pizza before Desserts, and tiles() is compared as
// an ordered list. The ids come back as the last part of the category routes, so 12 leads to the
// pizza products and 13 to the desserts.
const QByteArray kCategories = R"({"data": [
    {"id": "12", "type": "category", "attributes": {"name": "Pizza", "friendly_id": "pizza"}},
    {"id": "13", "type": "category", "attributes": {"name": "Desserts", "friendly_id": "desserts"}}
]})";

// Builds one product resource as JSON text. The id goes in twice, quoted as the resource id and
// bare as the numeric attribute, so it has to be made of digits; the name goes in unescaped, so it
// must hold no quote or backslash. For example, product("1", "Margherita", true) yields "id": "1"
// outside, "id": 1 inside the attributes and "option_values": true.
QByteArray product(const char *id, const char *name, bool options)
{
    // Passing the three values to a single arg() call fills every place marker in one pass, so
    // text that came from a name is not searched for markers again.
    return QStringLiteral(R"({"id": "%1", "type": "product", "attributes": {"id": %1,
        "name": "%2", "description": "", "prod_type": "single", "price": "4.50",
        "option_values": %3}, "relationships": {"tags": {"data": []}}})")
        .arg(QLatin1String(id), QLatin1String(name), options ? "true" : "false")
        .toUtf8();
}

// Serves a small two-level menu: two categories, with two products under the first and one under
// the second. Signing in is left to the test bodies, so a test can register another answer for a
// route before the screen asks for it. The helpers read the widgets on screen at the moment of the
// call, which is why the tests poll them through waitUntil instead of reading them once after a
// tap.
class OrderMenuInRoot : public OrderTakingInRoot
{
protected:
    void SetUp() override
    {
        OrderTakingInRoot::SetUp();
        server.on("GET", "/api/v3/categories", FakeResponse::json(kCategories));
        server.on("GET", "/api/v3/categories/12",
            FakeResponse::json("{\"data\": [" + product("1", "Margherita", true) + ", "
                + product("2", "Garlic bread", false) + "]}"));
        server.on("GET", "/api/v3/categories/13",
            FakeResponse::json("{\"data\": [" + product("5", "Brownie", false) + "]}"));
        // Options are requested under the product id with a p_ prefix. Product 1 is the one built
        // with options set to true, so this is the one options route the menu needs.
        server.on("GET", "/api/v3/product_options/p_1",
            FakeResponse::json(
                testing_support::fixtureBytes(QStringLiteral("menu/product_options.json"))));
    }

    // The titles of the tiles on show, in grid order.
    QStringList tiles() const
    {
        // The list is empty both when there is no page yet and when no tile is visible. That lets
        // a wait poll it from the very start, but it also means an empty result proves something
        // only once another check has shown that the page is up.
        QStringList titles;
        if (auto *screen = page()) {
            for (auto *tile : screen->findChildren<PosMenuTileView *>()) {
                // Tiles that are hidden but still in the widget tree are left out, so a level that
                // has been left does not mix with the one on show.
                if (tile->isVisible()) {
                    titles << tile->tile().title;
                }
            }
        }
        return titles;
    }

    // A missing title gives a placeholder that equals no title used here, so a comparison fails
    // with readable text instead of following a null pointer.
    QString menuTitle() const
    {
        auto *title = shown<MenuText>(QStringLiteral("menuTitle"));
        return title ? title->text() : QStringLiteral("<none>");
    }

    // Searches from the application root, not from the page, and compares the whole message, so
    // the expected text has to match to the last character.
    bool toastShows(const QString &text) const
    {
        for (PosToast *toast : app->findChildren<PosToast *>()) {
            if (toast->message() == text) {
                return true;
            }
        }
        return false;
    }

    // A failed ASSERT_TRUE returns from this helper only, and the calling test runs on. Callers
    // therefore assert the outcome of the tap themselves right afterwards. The function has to
    // stay void for the assertion to compile.
    void openCategory(const QString &name)
    {
        ASSERT_TRUE(waitUntil([&] { return tile(name) != nullptr; }, 5s))
            << tiles().join(", ").toStdString();
        QTest::mouseClick(tile(name), Qt::LeftButton);
    }

    const QStringList kRoot { QStringLiteral("Pizza"), QStringLiteral("Desserts") };
    const QStringList kPizza { QStringLiteral("Margherita"), QStringLiteral("Garlic bread") };
};

TEST_F(OrderMenuInRoot, TheCategoriesShowAtTheRootATapOpensOneAndBackReturns)
{
    signIn();
    ASSERT_TRUE(waitUntil([&] { return tiles() == kRoot; }, 5s))
        << tiles().join(", ").toStdString();
    EXPECT_EQ(menuTitle(), "Menu");
    EXPECT_EQ(shown(QStringLiteral("menuBack")), nullptr) << "nothing to go back to at the root";
    EXPECT_NE(shown(QStringLiteral("orderPanelEmptyTitle")), nullptr)
        << "the order panel stays beside the menu";
    screenshot(QStringLiteral("order_taking_menu_root"));

    // The smaller window of a 1080-wide till: menu and panel still side by side, inside it.
    const QSize regular = app->size();
    app->resize(1080, 790);
    ASSERT_TRUE(waitUntil([&] { return tiles() == kRoot; }, 5s));
    const QImage small = screenshot(QStringLiteral("order_taking_menu_root_1080x790"));
    // The picture is measured in device pixels. Dividing by the ratio gives the window's own
    // units: at a ratio of 2, a 2160x1580 picture counts as 1080x790.
    EXPECT_EQ(small.size() / small.devicePixelRatio(), QSize(1080, 790));
    for (const char *name : { "createOrderMenu", "orderPanelEmptyTitle" }) {
        QWidget *part = shown(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr) << name;
        // A widget's own position is relative to its parent, so the corner is mapped into the
        // window before the comparison. A part starting at x 1000 with a width of 100 would reach
        // 1099, past the last column 1079, and fail.
        const QRect box(part->mapTo(app.get(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(app->rect().contains(box)) << name << " spills out of the window";
    }
    // Back to the first size, so the category screenshot below is taken in the regular window.
    app->resize(regular);

    openCategory(QStringLiteral("Pizza"));
    ASSERT_TRUE(waitUntil([&] { return tiles() == kPizza; }, 5s))
        << tiles().join(", ").toStdString();
    EXPECT_EQ(menuTitle(), "Pizza");
    EXPECT_FALSE(page()->isBusy()) << "nothing is left waiting once the level is on show";
    screenshot(QStringLiteral("order_taking_menu_category"));

    auto *back = shown<PosPressable>(QStringLiteral("menuBack"));
    ASSERT_NE(back, nullptr);
    back->press();
    ASSERT_TRUE(waitUntil([&] { return tiles() == kRoot; }, 5s))
        << tiles().join(", ").toStdString();
    EXPECT_EQ(menuTitle(), "Menu");
}

TEST_F(OrderMenuInRoot, AProductWithOptionsOpensItsOptionsUnderItsCategory)
{
    signIn();
    openCategory(QStringLiteral("Pizza"));
    ASSERT_TRUE(waitUntil([&] { return tiles() == kPizza; }, 5s))
        << tiles().join(", ").toStdString();
    // The settings must be seen as changeable first; otherwise the opposite check after the tap
    // could pass without the tap having had any effect.
    ASSERT_TRUE(waitUntil([&] { return config->settingsSafety().isSafe(); }))
        << "an idle menu without a cart lets settings change";
    QTest::mouseClick(tile(QStringLiteral("Margherita")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown<PosOptionsView>({}) != nullptr; }, 5s));
    EXPECT_FALSE(config->settingsSafety().isSafe()) << "a product half put together holds them";
    screenshot(QStringLiteral("order_taking_options"));
    const MenuLevelState &menu = page()->menu()->state();
    ASSERT_TRUE(menu.currentItem.has_value());
    EXPECT_EQ(menu.currentItem->name, "Margherita");
    EXPECT_TRUE(menu.hasSelectedSides);
}

TEST_F(OrderMenuInRoot, AHeaderSearchPickOpensTheProductUnderItsCategory)
{
    signIn();
    // Products are searchable once their category has been read.
    openCategory(QStringLiteral("Pizza"));
    ASSERT_TRUE(waitUntil([&] { return tiles() == kPizza; }, 5s))
        << tiles().join(", ").toStdString();
    shown<PosPressable>(QStringLiteral("menuBack"))->press();
    ASSERT_TRUE(waitUntil([&] { return tiles() == kRoot; }, 5s))
        << tiles().join(", ").toStdString();

    HeaderMenuSearch *search = page()->header()->menuSearch();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->isReady());
    PosPressable *row = nullptr;
    // The index is rebuilt a moment after the category was stored: search again until it has it.
    for (int attempt = 0; attempt < 5 && !row; ++attempt) {
        // QLineEdit reports a text change only when the text differs, so the field is emptied
        // before each attempt; setting "marg" over "marg" would not start a new search.
        search->field()->setText(QString());
        search->field()->lineEdit()->setFocus();
        search->field()->setText(QStringLiteral("marg"));
        // The result of the wait is dropped on purpose: the lambda stores what it finds in row,
        // and the loop goes on while row is null. Five attempts of up to 2 seconds allow about 10
        // seconds in all.
        waitUntil(
            [&] {
                row = shown<PosPressable>(QStringLiteral("menuSearchRow_0"));
                return row != nullptr;
            },
            2s);
    }
    ASSERT_NE(row, nullptr) << "the search finds the product";
    row->press();

    ASSERT_TRUE(waitUntil([&] { return shown<PosOptionsView>({}) != nullptr; }, 5s));
    const MenuLevelState &menu = page()->menu()->state();
    ASSERT_TRUE(menu.currentItem.has_value());
    EXPECT_EQ(menu.currentItem->name, "Margherita");
    // The pick was made from the root, yet the path holds the category, as if the user had walked
    // through it. The root itself is not an entry, hence a size of 1. The assertion also guards
    // the at(0) below.
    ASSERT_EQ(menu.parentItems.size(), 1);
    EXPECT_EQ(menu.parentItems.at(0).name, "Pizza");
    EXPECT_TRUE(waitUntil([&] { return toastShows(QStringLiteral("Navigated to Margherita")); }));
}

TEST_F(OrderMenuInRoot, AnAnswerThatCannotBeReadShowsTheErrorAndRetryLoadsAgain)
{
    // Replaces the route from SetUp before signing in. The answer arrives but its body does not
    // parse, which leads to the error view, unlike the cut connection in the next test.
    server.on("GET", "/api/v3/categories/13", FakeResponse::json("not json"));
    signIn();
    openCategory(QStringLiteral("Desserts"));
    ASSERT_TRUE(
        waitUntil([&] { return shown(QStringLiteral("createOrderMenuError")) != nullptr; }, 5s));
    EXPECT_TRUE(tiles().isEmpty()) << "no tiles under the failed level";
    EXPECT_FALSE(shown<QLabel>(QStringLiteral("createOrderMenuErrorText"))->text().isEmpty());

    // The good answer has to be in place before the retry is pressed, since the press sends the
    // request again. The title checked at the end shows that the retry loads the failed category
    // and not the root.
    server.on("GET", "/api/v3/categories/13",
        FakeResponse::json("{\"data\": [" + product("5", "Brownie", false) + "]}"));
    shown<PosPressable>(QStringLiteral("createOrderMenuRetry"))->press();
    ASSERT_TRUE(waitUntil([&] { return tiles() == QStringList { "Brownie" }; }, 5s))
        << tiles().join(", ").toStdString();
    EXPECT_EQ(shown(QStringLiteral("createOrderMenuError")), nullptr);
    EXPECT_EQ(menuTitle(), "Desserts");
}

TEST_F(OrderMenuInRoot, ALostConnectionKeepsTheTilesOnShowAndSaysSo)
{
    server.on("GET", "/api/v3/categories/13", FakeResponse::cutOff());
    signIn();
    openCategory(QStringLiteral("Desserts"));
    // The toast is awaited first because the root tiles were already on show before the tap.
    // Checking the tiles alone would pass before the request had failed.
    ASSERT_TRUE(waitUntil(
        [&] {
            return toastShows(
                QStringLiteral("Unable to load menu. Please check your internet connection."));
        },
        5s));
    // The screen redraws after the step that failed; a slow load may have shown the spinner.
    EXPECT_TRUE(waitUntil([&] { return tiles() == kRoot; }))
        << "the previous items stay: " << tiles().join(", ").toStdString();
    EXPECT_EQ(shown(QStringLiteral("createOrderMenuError")), nullptr);
}

// The served cart is a chain of references that has to stay whole: order c1 names cart item ci1,
// which names order product op1, which names product p-2, which names category 12. When an id is
// changed, both ends of its link have to change.
TEST_F(OrderMenuInRoot, ATileTapPutsTheProductInTheCartShownInThePanel)
{
    // The cart the back office makes: one line of garlic bread from the pizza category.
    server.on("POST", "/api/v3/carts/items",
        FakeResponse::json(R"({"data":{"id":"c1","type":"order","attributes":{"order_id":0,
            "created_at":"2026-12-14T10:00:00Z","order_status":"cart","payment_status":"unpaid",
            "order_type_code":"take_away","total":"4.50","sub_total":"4.50"},
          "relationships":{"cart_items":{"data":[{"type":"cart_item","id":"ci1"}]}}},
          "included":[
           {"id":"12","type":"category","attributes":{"name":"Pizza","friendly_id":"pizza"}},
           {"id":"p-2","type":"product","attributes":{"id":2,"name":"Garlic bread",
             "price":"4.50","option_values":false},
            "relationships":{"category":{"data":{"type":"category","id":"12"}}}},
           {"id":"op1","type":"order_product","attributes":{"product_id":2,"quantity":1,
             "price":"4.50","price_subtotal":"4.50","price_total":"4.50"},
            "relationships":{"order_attributes":{"data":[]},
             "order_product_option_values":{"data":[]},
             "product":{"data":{"type":"product","id":"p-2"}}}},
           {"id":"ci1","type":"cart_item","attributes":{"name":"Garlic bread","quantity":1,
             "price_total":"4.50"},
            "relationships":{"deal":{"data":null},
             "order_products":{"data":[{"type":"order_product","id":"op1"}]}}}]})"));
    signIn();
    openCategory(QStringLiteral("Pizza"));
    ASSERT_TRUE(waitUntil([&] { return tiles() == kPizza; }, 5s))
        << tiles().join(", ").toStdString();
    // This product is served with option_values false, so the tap sends it straight to the cart;
    // Margherita, served with true, opens its options instead.
    QTest::mouseClick(tile(QStringLiteral("Garlic bread")), Qt::LeftButton);

    const auto lineShown = [&] {
        for (auto *label : page()->findChildren<QLabel *>(QStringLiteral("lineTitle"))) {
            if (label->isVisible() && label->text().contains(QStringLiteral("Garlic bread"))) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(lineShown, 5s)) << "the line shows in the order panel";
    // Taking the first request is sound only after the wait above: the line on show comes from the
    // answer to this very request. The body is compared as raw text, so the check also relies on
    // there being no space after the colon.
    const QByteArray body = server.requestsTo("POST", "/api/v3/carts/items").at(0).body;
    EXPECT_TRUE(body.contains(R"("product_id":"p_2")")) << body.toStdString();
    EXPECT_EQ(shown(QStringLiteral("orderPanelEmptyTitle")), nullptr);
    ASSERT_TRUE(state().cart().has_value()) << "the root keeps the cart for the next screen";
    EXPECT_EQ(state().cart()->id, "c1");
    EXPECT_TRUE(waitUntil([&] { return menuTitle() == QStringLiteral("Pizza"); }))
        << "a product picked in a category leaves the menu there";

    // Clearing the till: a menu load scheduled while the reset waits does not cancel it.
    page()->state()->resetCart();
    // Called straight after resetCart(), with no wait between the two, so that the load is
    // scheduled while the reset is still pending. A wait here would let the reset finish first,
    // and the overlap would no longer be tested.
    page()->menu()->refreshMenu();
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s))
        << "the root forgets the cart";
    EXPECT_TRUE(
        waitUntil([&] { return shown(QStringLiteral("orderPanelEmptyTitle")) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return menuTitle() == QStringLiteral("Menu"); }))
        << "the menu is back at the top";
}

} // namespace

// Discounts on the order-taking screen, through the real root view: the order panel's discount
// button opens the sheet, whose changes reach the back office and come back to the panel.
#include "order_taking_fixture.h"

#include "pages/discounts/pos_discounts_view.h"
#include "pages/discounts/pos_manual_discount_view.h"
#include "server/json/server_document.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/shifts/pos_amount_entry.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"
#include "shared/components/pos_dialog.h"
#include "shared/services/broadcast_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace root_test {
namespace {

// The tests pick tiles by position, so the order of the templates matters: index 0 is Staff 10%,
// index 1 is Loyalty and index 2 is the one with pin_required. Adding or reordering entries here
// also changes the tile counts they expect.
const QByteArray kStoreWithTemplates = R"({"data":{"id":"s-1","type":"store","attributes":{
    "name":"High St","logo":{"url":null},"discount_templates":[
      {"id":1,"name":"Staff 10%","pricing_type":"percentage_off","pricing_value":10.0},
      {"id":2,"name":"Loyalty","pricing_type":"price_off","pricing_value":2.5},
      {"id":3,"name":"Manager 20%","pricing_type":"percentage_off","pricing_value":20,
       "pin_required":true}]},"relationships":{}}})";

// Answer to a PIN sign-in with is_manager set. Only the manual entry test registers it; the others
// keep whatever the fixture answers to that request.
const QByteArray kManager = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

// The cart with one line of garlic bread at 23.50, its total and discounts as given.
QByteArray cartWith(const QString &total, const QString &discounts = {})
{
    // The reference and the included resource are switched on together and share the id d1, so the
    // discount can be resolved. With no discounts the relationship is an empty array.
    const QString refs
        = discounts.isEmpty() ? QString() : QStringLiteral(R"({"type":"discount","id":"d1"})");
    // The text opens with a comma because it is appended after the last element of the included
    // array; an empty string there keeps the JSON valid.
    const QString included = discounts.isEmpty()
        ? QString()
        : QStringLiteral(R"(,{"type":"discount","id":"d1","attributes":{%1}})").arg(discounts);
    // Only the total varies; sub_total and the line stay at 23.50, so a caller giving a discount
    // must pass a total that agrees with it. The three arguments are substituted in one pass, so a
    // percent sign inside a discount's description is not taken for a marker.
    return QStringLiteral(R"({"data":{"id":"c1","type":"order","attributes":{"order_id":512,
        "created_at":"2026-12-14T10:00:00Z","order_status":"cart","payment_status":"unpaid",
        "order_type_code":"take_away","total":"%1","sub_total":"23.50"},
      "relationships":{"cart_items":{"data":[{"type":"cart_item","id":"ci1"}]},
        "discounts":{"data":[%2]}}},
      "included":[
       {"id":"p-2","type":"product","attributes":{"id":2,"name":"Garlic bread",
         "price":"23.50","option_values":false},"relationships":{}},
       {"id":"op1","type":"order_product","attributes":{"product_id":2,"quantity":1,
         "price":"23.50","price_subtotal":"23.50","price_total":"23.50"},
        "relationships":{"order_attributes":{"data":[]},
         "order_product_option_values":{"data":[]},
         "product":{"data":{"type":"product","id":"p-2"}}}},
       {"id":"ci1","type":"cart_item","attributes":{"name":"Garlic bread","quantity":1,
         "price_total":"23.50"},
        "relationships":{"deal":{"data":null},
         "order_products":{"data":[{"type":"order_product","id":"op1"}]}}}%3]})")
        .arg(total, refs, included)
        .toUtf8();
}

// Bare attributes without braces, as cartWith adds them. Ten percent of 23.50 is 2.35, which is
// why this goes with a total of 21.15.
const QString kStaffTen = QStringLiteral(
    R"("description":"Staff 10%","pricing_type":"percentage_off","pricing_value":"10.0","amount":"2.35")");

// The helpers look widgets up afresh on each call and hold no pointers, so they can be polled
// while the sheet opens, reloads and closes. A missing widget yields null, false or an empty
// string, which lets a wait go on instead of crashing.
class DiscountsInRoot : public OrderTakingInRoot
{
protected:
    // Signed in (as staff, not a manager) with the cart on the screen.
    void openWithCart(const QByteArray &cart = cartWith(QStringLiteral("23.50")))
    {
        signIn();
        // The cart is parsed from the same kind of document the fake server answers with, then
        // broadcast, so no request is needed to put it on the panel.
        const ServerDocument doc = ServerDocument::parse(cart);
        services().get<BroadcastService>()->broadCastOrder(
            Order::fromJson(doc.resource(), doc.included()));
        // Only the plain total and the one with Staff 10% taken off count as arrived; a cart with
        // another total would run into the timeout here.
        ASSERT_TRUE(
            waitUntil([&] { return panelTotal() == "€23.50" || panelTotal() == "€21.15"; }));
    }

    QString panelTotal() const
    {
        auto *label = app->findChild<QLabel *>(QStringLiteral("orderPanelTotal"));
        return label ? label->text() : QString();
    }

    PosDiscountsView *sheet() const
    {
        return shown<PosDiscountsView>(QStringLiteral("discountsView"));
    }

    void openSheet()
    {
        // Three steps in order: the discount button must be there before it is pressed, and the
        // sheet must have finished loading before its tiles are read. Loading also ends when the
        // store read fails, so this works for that case too.
        ASSERT_TRUE(waitUntil([&] {
            return shown<PosPressable>(QStringLiteral("orderPanelDiscountButton")) != nullptr;
        }));
        shown<PosPressable>(QStringLiteral("orderPanelDiscountButton"))->press();
        ASSERT_TRUE(waitUntil([&] { return sheet() && !sheet()->model().loading; }, 5s));
    }

    PosButton *sheetButton(const QString &name) const
    {
        // Null means either no sheet or no such button. The tests use the absence of
        // discountsRemove as the sign that no discount can be taken off.
        return sheet() ? sheet()->findChild<PosButton *>(name) : nullptr;
    }

    // False once the sheet is gone, so waiting for this also demands that the sheet is still open.
    bool idle() const { return sheet() && !sheet()->model().busy; }

    QString toastText() const
    {
        // Hidden toasts can still be among the children, so only a visible one counts.
        for (PosToast *toast : app->findChildren<PosToast *>()) {
            if (toast->isVisible()) {
                return toast->message();
            }
        }
        return {};
    }

    void enterPin(ManagerPinDialog *dialog)
    {
        // Digits go straight to the dialog's state, not through its keys. There is no confirm
        // step: the tests expect the PIN request to follow the fourth digit.
        for (const char *digit : { "1", "2", "3", "4" }) {
            dialog->state().onDigit(QString::fromUtf8(digit));
        }
    }
};

TEST_F(DiscountsInRoot, ATileAppliesAndRemoveTakesItOff)
{
    server.on("GET", "/api/v3/store", FakeResponse::json(kStoreWithTemplates));
    server.on("POST", "/api/v3/orders/c1/manual_discount",
        FakeResponse::json(cartWith(QStringLiteral("21.15"), kStaffTen)));
    server.on("DELETE", "/api/v3/orders/c1/manual_discount",
        FakeResponse::json(cartWith(QStringLiteral("23.50"))));
    openWithCart();
    openSheet();
    ASSERT_EQ(sheet()->tileButtons().size(), 3);
    EXPECT_EQ(sheet()->model().subtitle, "Order #512 · €23.50");
    screenshot(QStringLiteral("discounts_sheet"));

    sheet()->tileButtons()[0]->press();
    // Waiting for the Remove button as well as idle matters: idle alone could already hold before
    // the press has taken effect.
    ASSERT_TRUE(
        waitUntil([&] { return sheetButton(QStringLiteral("discountsRemove")) && idle(); }));
    const auto posts
        = server.requestsTo("POST", QStringLiteral("/api/v3/orders/c1/manual_discount"));
    ASSERT_EQ(posts.size(), 1);
    // The comparison is on exact bytes, key order included. The template's 10.0 goes out as the
    // string 10.
    EXPECT_EQ(posts.first().body,
        R"({"discount":{"pricing_type":"percentage_off","pricing_value":"10","description":"Staff 10%"}})");
    screenshot(QStringLiteral("discounts_sheet_applied"));

    sheetButton(QStringLiteral("discountsDone"))->press();
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr && panelTotal() == "€21.15"; }));

    // The reopened sheet must offer Remove again, so the discount has to survive in the cart and
    // not just in the sheet that was closed.
    openSheet();
    ASSERT_TRUE(
        waitUntil([&] { return sheetButton(QStringLiteral("discountsRemove")) != nullptr; }));
    sheetButton(QStringLiteral("discountsRemove"))->press();
    ASSERT_TRUE(waitUntil([&] {
        return server.requestsTo("DELETE", QStringLiteral("/api/v3/orders/c1/manual_discount"))
                   .size()
            == 1
            && idle() && !sheetButton(QStringLiteral("discountsRemove"));
    }));
    sheet()->closeButton()->press();
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr && panelTotal() == "€23.50"; }));
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/api/v3/store")).size(), 1)
        << "templates once known are not read again";
}

TEST_F(DiscountsInRoot, APinTemplateAsksAManagerAndARefusedPinSendsNothing)
{
    server.on("GET", "/api/v3/store", FakeResponse::json(kStoreWithTemplates));
    openWithCart();
    openSheet();
    // The third tile is Manager 20%, the template with pin_required.
    sheet()->tileButtons()[2]->press();
    ManagerPinDialog *pin = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pin = app->findChild<ManagerPinDialog *>()) != nullptr; }));
    // Staff's own PIN is not a manager's.
    enterPin(pin);
    // Two, because signing in at the start already made one such request; the second is the
    // dialog's.
    ASSERT_TRUE(waitUntil([&] {
        return server.requestsTo("POST", QStringLiteral("/api/v3/users/sign_in_with_pin")).size()
            == 2;
    }));
    // The dialog stays up after the refused PIN, so it is closed through the route that is its
    // parent.
    qobject_cast<PosDialogRoute *>(pin->parentWidget())->close();
    ASSERT_TRUE(
        waitUntil([&] { return app->findChild<ManagerPinDialog *>() == nullptr && idle(); }));
    // Proving that nothing was sent needs the network to settle first; otherwise a late request
    // would slip past the check.
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_TRUE(
        server.requestsTo("POST", QStringLiteral("/api/v3/orders/c1/manual_discount")).isEmpty());
}

TEST_F(DiscountsInRoot, CouponsAreAcceptedOnlyWhenTheAnswerCarriesThem)
{
    server.on("GET", "/api/v3/store", FakeResponse::json(kStoreWithTemplates));
    // Queued answers are used in order: the first attempt gets a cart without any coupon, the
    // second one with SAVE5. Neither is an error reply, so a refusal can only be told from the
    // cart that comes back.
    server.enqueue(
        "PATCH", "/api/v3/carts/c1", FakeResponse::json(cartWith(QStringLiteral("23.50"))));
    server.enqueue("PATCH", "/api/v3/carts/c1",
        FakeResponse::json(cartWith(QStringLiteral("22.33"),
            QStringLiteral(
                R"("pricing_type":"percentage_off","pricing_value":"5","amount":"1.17","coupon":"SAVE5")"))));
    openWithCart();
    openSheet();
    QLineEdit *field = sheet()->couponField();
    QTest::keyClicks(field, QStringLiteral("nope"));
    sheetButton(QStringLiteral("discountsApplyCoupon"))->press();
    ASSERT_TRUE(waitUntil([&] { return idle() && sheet()->model().errorText.has_value(); }));
    EXPECT_EQ(*sheet()->model().errorText,
        "Coupon 'NOPE' couldn't be applied — it may need a customer on the order, a minimum "
        "spend, or a specific order type.");
    // A refused code stays in the field, in capitals although typed in lower case; after an
    // accepted one the field is emptied, which the later wait relies on.
    EXPECT_EQ(field->text(), "NOPE");
    screenshot(QStringLiteral("discounts_coupon_error"));

    field->clear();
    QTest::keyClicks(field, QStringLiteral("save5"));
    // Return must apply the coupon just as the button did for the first code.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return idle() && sheet()->couponField()->text().isEmpty(); }));
    // Other requests (a menu check) may land after the coupon's: read the coupon's own.
    const auto patches = server.requestsTo("PATCH", QStringLiteral("/api/v3/carts/c1"));
    ASSERT_EQ(patches.size(), 2);
    EXPECT_EQ(patches.last().body, R"({"order":{"coupon":"SAVE5"}})");
    EXPECT_EQ(sheet()->model().errorText, std::nullopt);
    ASSERT_EQ(sheet()->model().applied.size(), 1);
    EXPECT_EQ(sheet()->model().applied.first().title, "Coupon SAVE5");
    // A tap outside after a change still gives the panel the server's total.
    QTest::mouseClick(app->findChild<PosDialogRoute *>(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr && panelTotal() == "€22.33"; }));
}

TEST_F(DiscountsInRoot, ManualEntryAfterAManagersPin)
{
    server.on("GET", "/api/v3/store", FakeResponse::json(kStoreWithTemplates));
    server.on("POST", "/api/v3/orders/c1/manual_discount",
        FakeResponse::json(cartWith(QStringLiteral("18.50"),
            QStringLiteral(
                R"("description":"   ","pricing_type":"price_off","pricing_value":"5.0","amount":"5.00")"))));
    openWithCart();
    openSheet();
    // Registered only after openWithCart, since the staff sign-in uses the same address and would
    // otherwise come back as the manager.
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kManager));
    sheet()->findChild<PosPressable *>(QStringLiteral("discountManualRow"))->press();
    ManagerPinDialog *pin = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pin = app->findChild<ManagerPinDialog *>()) != nullptr; }));
    enterPin(pin);
    PosManualDiscountView *manual = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (manual = shown<PosManualDiscountView>(QStringLiteral("manualDiscountView")))
            != nullptr;
    }));
    EXPECT_FALSE(manual->applyButton()->isEnabled()) << "nothing to apply at 0";
    // Keys fill the amount from the cents up: 5, 0, 0 is 500 cents, read out as €5.00.
    for (const char *key : { "5", "0", "0" }) {
        manual->keypad()->keyNamed(QString::fromLatin1(key))->press();
    }
    ASSERT_TRUE(waitUntil([&] { return manual->readout()->value() == "€5.00"; }));
    QTest::keyClicks(manual->reasonField(), QStringLiteral("   "));
    screenshot(QStringLiteral("discounts_manual"));
    manual->applyButton()->press();
    ASSERT_TRUE(waitUntil([&] {
        return shown<PosManualDiscountView>(QStringLiteral("manualDiscountView")) == nullptr
            && idle() && sheet()->model().applied.size() == 1;
    }));
    const auto posted
        = server.requestsTo("POST", QStringLiteral("/api/v3/orders/c1/manual_discount"));
    ASSERT_EQ(posted.size(), 1);
    // The reason of three spaces is sent as typed, neither trimmed nor dropped, and the amount
    // keeps its two decimals.
    EXPECT_EQ(posted.first().body,
        R"({"discount":{"description":"   ","pricing_type":"price_off","pricing_value":"5.00"}})");
    sheetButton(QStringLiteral("discountsDone"))->press();
    ASSERT_TRUE(waitUntil([&] { return panelTotal() == "€18.50"; }));
}

TEST_F(DiscountsInRoot, AFailedStoreReadSaysSoAndA422OnATileIsAToast)
{
    server.on("GET", "/api/v3/store", FakeResponse::json(R"({"error":"down"})", 500));
    openWithCart();
    openSheet();
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    auto *none = sheet()->findChild<QLabel *>(QStringLiteral("discountsNoTemplates"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "No discount templates configured.");
    sheetButton(QStringLiteral("discountsDone"))->press();

    // The failed read left no templates behind, so reopening the sheet asks the store again and
    // this answer fills the three tiles.
    server.on("GET", "/api/v3/store", FakeResponse::json(kStoreWithTemplates));
    server.on("POST", "/api/v3/orders/c1/manual_discount",
        FakeResponse::json(R"({"error":"Discount not allowed on this order"})", 422));
    openSheet();
    ASSERT_EQ(sheet()->tileButtons().size(), 3);
    sheet()->tileButtons()[1]->press();
    // The wait is for the exact message, as the toast from the failed store read may still be
    // showing.
    ASSERT_TRUE(
        waitUntil([&] { return toastText() == "Discount not allowed on this order" && idle(); }));
    EXPECT_EQ(sheet()->model().applied.size(), 0);
    sheetButton(QStringLiteral("discountsDone"))->press();
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    EXPECT_EQ(panelTotal(), "€23.50");
}

} // namespace
} // namespace root_test

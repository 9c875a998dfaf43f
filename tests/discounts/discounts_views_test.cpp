// The two discount views as staff see them, and the sheet and the manual dialog over a window.
#include "pages/discounts/discount_manual.h"
#include "pages/discounts/discounts_sheet.h"
#include "pages/discounts/pos_discounts_view.h"
#include "pages/discounts/pos_manual_discount_view.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/shifts/pos_amount_entry.h"

#include "discount_fixture.h"
#include "kit_look.h"
#include "settled_picture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace discount_test {
namespace {

// There is no main() here to register the environment, so it is done while globals are
// initialised, before the tests run. GoogleTest takes ownership of the object; the pointer exists
// just to have something to initialise.
const ::testing::Environment *const kLook
    = ::testing::AddGlobalTestEnvironment(new testing_support::KitLookEnvironment);

// Writes a PNG into the build directory for people to look at. The picture is not compared with
// anything here, so a change in looks alone fails no test.
void savePicture(QWidget *widget, const QString &name)
{
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/discounts");
    QDir().mkpath(dir);
    testing_support::settledPicture(widget).save(dir + QLatin1Char('/') + name + ".png");
}

// A window of the given height with the view in its middle, as the dialog route shows it.
struct Shown
{
    // The window is shown before a view is put in it, since a child counts as visible to Qt only
    // when its parents are.
    explicit Shown(int height)
    {
        window.resize(1280, height);
        window.show();
    }
    // The steps depend on their order. The view is fitted and sized before it is moved, because
    // centring uses its final size: 560 wide in a 1280 window puts it at x = 360. It can be called
    // again on the same view to centre it after its content has changed.
    template<typename View> View *place(View *view)
    {
        // From here the window owns the view and deletes it, so tests create views with new and do
        // not delete them. setParent also hides a widget, which is why show() comes last.
        view->setParent(&window);
        view->fitTo(window.size());
        view->adjustSize();
        view->move((window.width() - view->width()) / 2, (window.height() - view->height()) / 2);
        view->show();
        return view;
    }
    QWidget window;
};

// A model with three tiles, the last needing a manager PIN, and on request two applied lines. The
// callbacks are empty; a test that counts taps puts its own in.
PosDiscountsModel discountsModel(int height, bool withApplied)
{
    PosDiscountsModel m;
    // Built from the same size as the window in Shown. The two have to agree for the heights
    // checked below to mean anything.
    m.layout = PosLayout(QSizeF(1280, height));
    m.subtitle = QStringLiteral("Order #1234 · £23.50");
    if (withApplied) {
        m.applied
            = { { "Staff 10%", "10% off · −£2.35", [] {} }, { "Coupon SAVE5", "−£1.10", [] {} } };
    }
    m.tiles = { { "1", "Staff 10%", "10% off", false }, { "2", "Loyalty", "£2.50 off", false },
        { "3", "Manager 20%", "20% off", true } };
    return m;
}

class DiscountsViewPictures : public ::testing::TestWithParam<int>
{
};

// Takes one view through two models and then puts the manual view in the same window, saving a
// picture of each at the given height.
TEST_P(DiscountsViewPictures, TilesFollowTheWindowHeight)
{
    const int height = GetParam();
    Shown shown(height);
    auto *view = shown.place(new PosDiscountsView(discountsModel(height, true)));
    testing_support::settle(view);
    const QList<PosDiscountTileButton *> tiles = view->tileButtons();
    ASSERT_EQ(tiles.size(), 3);
    // The limit is 800: a window of 799 gets tiles of 56, and from 800 on they are 64.
    EXPECT_EQ(tiles[0]->height(), height < 800 ? 56 : 64);
    EXPECT_EQ(tiles[0]->width(), tiles[1]->width());
    // The space left between the right edge of the first tile and the left edge of the second.
    EXPECT_EQ(tiles[1]->x() - tiles[0]->x() - tiles[0]->width(), 10);
    // The PIN requirement is part of the spoken name, so it does not depend on seeing the tile.
    EXPECT_EQ(tiles[2]->accessibleName(), "Manager 20%, 20% off, manager PIN");
    EXPECT_EQ(tiles[0]->accessibleName(), "Staff 10%, 10% off");
    EXPECT_EQ(view->width(), 560);
    savePicture(view, QStringLiteral("discounts_applied_%1").arg(height));

    PosDiscountsModel plain = discountsModel(height, false);
    plain.errorText = QStringLiteral("Coupon 'NOPE' couldn't be applied — it may need a customer "
                                     "on the order, a minimum spend, or a specific order type.");
    plain.couponText = QStringLiteral("NOPE");
    // The same view is given a new model, so this also checks that the applied section of the
    // first one is taken away and not left behind.
    view->setModel(plain);
    testing_support::settle(view);
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("discountsApplied")), nullptr);
    EXPECT_TRUE(view->findChild<QLabel *>(QStringLiteral("discountsCouponError"))->isVisible());
    savePicture(view, QStringLiteral("discounts_coupon_error_%1").arg(height));

    PosManualDiscountModel manual;
    manual.layout = PosLayout(QSizeF(1280, height));
    manual.amountText = QStringLiteral("£5.00");
    manual.canApply = true;
    auto *manualView = shown.place(new PosManualDiscountView(manual));
    testing_support::settle(manualView);
    EXPECT_EQ(manualView->width(), 440);
    // The button repeats the amount text as the model gives it; the view does no formatting of its
    // own here.
    EXPECT_EQ(manualView->applyButton()->label(), "Apply £5.00 off");
    savePicture(manualView, QStringLiteral("manual_discount_%1").arg(height));
}

// One height on either side of the limit, so a shift of a single pixel in the comparison fails one
// of the two.
INSTANTIATE_TEST_SUITE_P(Heights, DiscountsViewPictures, ::testing::Values(799, 800));

// Applying the first discount moves nothing a finger may be on its way to: Done, the manual row
// and the tiles stay where they were, with the dialog centred in the window as it is shown.
TEST(DiscountsView, TheFirstAppliedDiscountMovesNothingBelowIt)
{
    Shown shown(800);
    auto *view = shown.place(new PosDiscountsView(discountsModel(800, false)));
    testing_support::settle(view);
    // Positions are taken in the window and not in the view, because a view that grows is centred
    // anew and would carry its children along. A name that is not found gives (-1, -1).
    const auto at = [&](const char *name) {
        const QWidget *w = view->findChild<QWidget *>(QString::fromLatin1(name));
        return w ? w->mapTo(&shown.window, QPoint(0, 0)) : QPoint(-1, -1);
    };
    const QPoint done = at("discountsDone");
    const QPoint coupon = at("discountsCouponField");
    // Without this a missing Done would have the same position before and after, and the
    // comparison below would pass on nothing.
    ASSERT_NE(done, QPoint(-1, -1));

    PosDiscountsModel one = discountsModel(800, false);
    one.applied = { { "Staff 10%", "10% off · −£2.35", [] {} } };
    view->setModel(one);
    // Centres the view again as the dialog does. If the applied section had made it taller, Done
    // and the coupon field would now sit elsewhere.
    shown.place(view);
    testing_support::settle(view);

    ASSERT_NE(view->findChild<QWidget *>(QStringLiteral("discountsApplied")), nullptr);
    EXPECT_EQ(at("discountsDone"), done);
    EXPECT_EQ(at("discountsCouponField"), coupon);
    const auto *remove = view->findChild<QWidget *>(QStringLiteral("discountsRemove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_GE(remove->height(), 44) << "a control staff tap is at least 44 px";
}

TEST(DiscountsView, LoadingThenNoneConfigured)
{
    Shown shown(800);
    PosDiscountsModel m = discountsModel(800, false);
    // There are no tiles in either half of the test, so the loading flag alone decides between the
    // spinner and the text.
    m.tiles.clear();
    m.loading = true;
    auto *view = shown.place(new PosDiscountsView(m));
    testing_support::settle(view);
    EXPECT_NE(view->findChild<PosSpinner *>(QStringLiteral("discountsLoading")), nullptr);
    // While the answer is still out, the sheet must not claim that there are no templates.
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("discountsNoTemplates")), nullptr);
    savePicture(view, QStringLiteral("discounts_loading"));
    m.loading = false;
    view->setModel(m);
    testing_support::settle(view);
    auto *none = view->findChild<QLabel *>(QStringLiteral("discountsNoTemplates"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "No discount templates configured.");
}

// While busy nothing passes a tap on: tiles, Remove, the coupon, the manual row, Done, close.
TEST(DiscountsView, WhileBusyEveryControlIsOff)
{
    Shown shown(800);
    QStringList taps;
    PosDiscountsModel m = discountsModel(800, true);
    m.busy = true;
    m.applied[0].onRemove = [&] { taps << "remove"; };
    m.onTemplateTapped = [&](QString id) { taps << id; };
    m.onApplyCoupon = [&] { taps << "coupon"; };
    m.onOpenManual = [&] { taps << "manual"; };
    m.onDone = [&] { taps << "done"; };
    auto *view = shown.place(new PosDiscountsView(m));
    testing_support::settle(view);
    // Goes through the pressable controls by type, so one added to the view later is covered
    // without being named here. Hidden ones are passed over because staff cannot reach them.
    for (PosPressable *control : view->findChildren<PosPressable *>()) {
        if (control->isVisible()) {
            control->press();
        }
    }
    // Return in the field is a second way to apply the coupon. Emitting the signal directly gets
    // past the field being disabled, so the view itself has to hold the tap back while busy.
    emit view->couponField()->returnPressed();
    EXPECT_TRUE(taps.isEmpty()) << taps.join(",").toStdString();
    EXPECT_FALSE(view->couponField()->isEnabled());
    // Done shows by its loading look that a change is still running.
    EXPECT_TRUE(view->findChild<PosButton *>(QStringLiteral("discountsDone"))->isLoading());

    // The same callbacks with busy off. Their taps arriving now shows that the silence above came
    // from being busy and not from callbacks that were left unconnected.
    m.busy = false;
    view->setModel(m);
    testing_support::settle(view);
    view->tileButtons()[1]->press();
    view->findChild<PosButton *>(QStringLiteral("discountsRemove"))->press();
    view->findChild<PosPressable *>(QStringLiteral("discountManualRow"))->press();
    view->closeButton()->press();
    // The closing "done" comes from the close button: it does the same as Done.
    EXPECT_EQ(taps, (QStringList { "2", "remove", "manual", "done" }));
}

// The capitals are made in the view as the keys arrive, so the callback already gets "SAVE5" and
// the field and the model's owner hold the same text.
TEST(DiscountsView, LettersOfTheCouponAreCapitals)
{
    Shown shown(800);
    QString edited;
    PosDiscountsModel m = discountsModel(800, false);
    m.onCouponEdited = [&](QString text) { edited = text; };
    auto *view = shown.place(new PosDiscountsView(m));
    QTest::keyClicks(view->couponField(), QStringLiteral("save5"));
    EXPECT_EQ(view->couponField()->text(), "SAVE5");
    EXPECT_EQ(edited, "SAVE5");
}

// The sheet over a window, as the payment dialog opens it for a placed order.
class SheetOverWindow : public DiscountFixture
{
protected:
    SheetOverWindow()
    {
        window.resize(1280, 800);
        window.show();
        server.on("GET", "/api/v3/store", FakeResponse::json(kStore));
    }
    // Looked up afresh at each call and null until the sheet has built its view, so the tests poll
    // for it before using it.
    PosDiscountsView *view() const
    {
        return window.findChild<PosDiscountsView *>(QStringLiteral("discountsView"));
    }
    // Closing the route is how these tests leave the sheet without pressing Done.
    PosDialogRoute *route() const { return window.findChild<PosDialogRoute *>(); }
    // As a member of the derived class it is destroyed before the fixture's server and services,
    // so the widgets go while what they use is still there.
    QWidget window;
};

TEST_F(SheetOverWindow, APlacedOrderGoesToCartAndBackAndDoneReturnsTheCurrentOrder)
{
    server.enqueue("PUT", "/api/v3/orders/o-1", FakeResponse::json(OrderDoc().answer()));
    server.enqueue("PUT", "/api/v3/orders/o-1",
        FakeResponse::json(OrderDoc { .status = "inkitchen",
            .total = "21.15",
            .discounts
            = { kStaffTen } }.answer()));
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(OrderDoc { .total = "21.15", .discounts = { kStaffTen } }.answer()));
    // The sheet runs while the test presses its buttons, and its task finishes when it closes.
    // Awaiting it here would wait for a tap that has not been made.
    QCoro::Task<std::optional<Order>> sheet
        = DiscountsSheet::show(&window, services, OrderDoc { .status = "inkitchen" }.read());
    // Three tiles mean that the templates have been read. Pressing sooner would find no tile to
    // press.
    ASSERT_TRUE(waitUntil([&] { return view() && view()->tileButtons().size() == 3; }));
    savePicture(view(), QStringLiteral("sheet_over_window"));
    view()->tileButtons()[0]->press();
    // An applied section alone is not enough to go on: the order may still have to leave the cart.
    // Busy falling marks the end of the whole round trip.
    ASSERT_TRUE(waitUntil([&] {
        return view()->findChild<QWidget *>(QStringLiteral("discountsApplied")) != nullptr
            && !view()->model().busy;
    }));
    EXPECT_EQ(trail(),
        (QStringList { "GET /api/v3/store", "PUT /api/v3/orders/o-1",
            "POST /api/v3/orders/o-1/manual_discount", "PUT /api/v3/orders/o-1" }));
    // The subtitle follows the order that came back, from £23.50 down to £21.15.
    EXPECT_EQ(view()->model().subtitle, "Order #1234 · £21.15");
    view()->findChild<PosButton *>(QStringLiteral("discountsDone"))->press();
    const std::optional<Order> answer = awaitTask(std::move(sheet));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->total, 21.15);
    EXPECT_EQ(knownValue(answer->orderStatus), OrderStatus::inKitchen);
}

// The change failing in the middle still puts the status back.
TEST_F(SheetOverWindow, AFailureInTheMiddleStillPutsTheStatusBack)
{
    server.enqueue("PUT", "/api/v3/orders/o-1", FakeResponse::json(OrderDoc().answer()));
    server.enqueue("PUT", "/api/v3/orders/o-1",
        FakeResponse::json(OrderDoc { .status = "inkitchen" }.answer()));
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(R"({"error":"Not allowed"})", 422));
    QCoro::Task<std::optional<Order>> sheet
        = DiscountsSheet::show(&window, services, OrderDoc { .status = "inkitchen" }.read());
    ASSERT_TRUE(waitUntil([&] { return view() && view()->tileButtons().size() == 3; }));
    view()->tileButtons()[0]->press();
    // The second PUT is the put-back. Waiting for it, and not for the refusal, is what proves that
    // the failure did not end the round trip early.
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo("PUT", "/api/v3/orders/o-1").size() == 2; }));
    EXPECT_EQ(server.lastRequest().body, R"({"order":{"order_status":"inkitchen"}})");
    // The last answer has to be taken in before the sheet is closed, otherwise the order returned
    // could still be an earlier copy.
    ASSERT_TRUE(waitUntil([&] { return !view()->model().busy; }));
    // A tap outside after the change returns the server's copy.
    route()->close();
    const std::optional<Order> answer = awaitTask(std::move(sheet));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(knownValue(answer->orderStatus), OrderStatus::inKitchen);
}

TEST_F(SheetOverWindow, ATapOutsideWithoutAChangeReturnsNothing)
{
    // Puts a template in the configuration, so the sheet has nothing to read and its opening sends
    // no request.
    config->setDiscountTemplates(
        { DiscountTemplate { "1", "Staff 10%", "percentage_off", 10.0, false } });
    QCoro::Task<std::optional<Order>> sheet
        = DiscountsSheet::show(&window, services, OrderDoc().read());
    ASSERT_TRUE(waitUntil([&] { return view() != nullptr; }));
    EXPECT_EQ(server.requestCount(), 0) << "known templates are not read again";
    route()->close();
    // Nothing was changed, so the caller gets no order and can keep its own. After an attempted
    // change, as in the test before, closing the same way does return one.
    EXPECT_FALSE(awaitTask(std::move(sheet)).has_value());
}

// The manual dialog keys, then a refusal: the value stays and the toast says why.
TEST_F(SheetOverWindow, ManualDialogKeysAndARefusalKeepsTheValue)
{
    config->setCurrencySymbol(QStringLiteral("£"));
    // Toasts appear in a host over the window, so one has to exist before the refusal for its
    // message to be found.
    PosToastHost host(&window);
    server.on("POST", "/api/v3/orders/o-1/manual_discount",
        FakeResponse::json(R"({"error":"Too much"})", 422));
    QCoro::Task<std::optional<Order>> dialog
        = DiscountManual::show(&window, services, OrderDoc().read());
    PosManualDiscountView *manual = nullptr;
    // The pointer is set inside the condition, because the dialog's view may not exist yet when
    // show() returns.
    ASSERT_TRUE(waitUntil([&] {
        manual = window.findChild<PosManualDiscountView *>();
        return manual != nullptr;
    }));
    for (const char *key : { "1", "2", "5", "0" }) {
        manual->keypad()->keyNamed(QString::fromLatin1(key))->press();
    }
    // The keys build up pennies: 1250 reads £12.50, below the order's 23.50, so the cap on the
    // amount plays no part. Backspace then drops the last digit and leaves 125, or £1.25.
    ASSERT_TRUE(waitUntil([&] { return manual->readout()->value() == "£12.50"; }));
    EXPECT_EQ(manual->applyButton()->label(), "Apply £12.50 off");
    manual->keypad()->keyNamed(QStringLiteral("Backspace"))->press();
    ASSERT_TRUE(waitUntil([&] { return manual->readout()->value() == "£1.25"; }));
    manual->applyButton()->press();
    // Waits for the toast and for busy to fall together, so the test does not rely on which of the
    // two comes first.
    ASSERT_TRUE(waitUntil([&] { return host.current() != nullptr && !manual->model().busy; }));
    EXPECT_EQ(host.current()->message(), "Too much");
    EXPECT_EQ(manual->readout()->value(), "£1.25");
    manual->cancelButton()->press();
    // Cancelling after a refusal returns no order, since no discount was made.
    EXPECT_FALSE(awaitTask(std::move(dialog)).has_value());
}

} // namespace
} // namespace discount_test

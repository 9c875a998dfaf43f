/*
 * Builds real order panels offscreen or on screen and checks what they show and which callbacks a
 * tap runs. An order comes from readOrder, often with its JSON edited first; Harness::model turns
 * it into a panel model whose callbacks append to `taps`; PanelView::show hands that to the view
 * and lets the layout settle. The tests then find widgets by object name, click them, and compare
 * texts, state and `taps`. Several tests also save a picture to the gallery folder for people to
 * look at. The last tests check option markup, the dashed border, the dense rule and the Pay
 * button's amount without that fixture.
 */
#include "await.h"
#include "manual_clock.h"
#include "panel_fixture.h"
#include "settled_picture.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/order_panel/model/pos_order_mapper.h"
#include "shared/components/order_panel/pos_order_panel_parts.h"
#include "shared/components/order_panel/pos_order_panel_view.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using panel_fixture::attributes;
using panel_fixture::kPound;
using panel_fixture::orderAttributes;
using panel_fixture::readOrder;

// Sizes of the whole window, passed to PosLayout, not of the panel, which show() sizes separately.
// kRegular is wide enough and at least 800 high; kDense falls under both limits checked in
// DenseBelowRegularWidthOrUnder800High, since 1000 is narrower than the dense 1100 case and 700 is
// less than 800.
const QSizeF kRegular(1280, 900);
const QSizeF kDense(1000, 700);

// The folder is made on the way, because QPixmap and QImage do not create missing folders when
// they save. mkpath also succeeds when the folder is already there, so repeated calls do no harm.
// POS_BINARY_DIR has to be a string literal, as it is joined to the path by literal concatenation.
QString galleryPath(const char *file)
{
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/order_panel");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(file);
}

// What the panel's owner passes for an order, in the way the order-taking screen and the order
// hub build it; every action is recorded.
struct Harness
{
    // Taps in the order they happened. Tests compare the whole list, so an extra or repeated
    // callback fails them as well as a missing one.
    QStringList taps;
    // Shared by the models this harness builds, so one map serves the whole test when it maps an
    // order a second time.
    PosLineKeyMap keys;

    // `order` may be null, which stands for an empty cart in create mode and for no selection in
    // read-only mode. The callbacks in the returned model hold `this`, so the harness must outlive
    // the model and the view that is given it.
    PosOrderPanelModel model(const Order *order, PosOrderPanelMode mode, QSizeF window)
    {
        PosOrderPanelModel m;
        m.layout = PosLayout(window);
        m.mode = mode;
        m.groups = PosOrderMapper::groups(order, kPound, mode == PosOrderPanelMode::create, keys);
        // Taken from the mapped groups, not from the order, so that the pay state, the primary
        // button and the discount action agree with the lines the panel really gets.
        const bool hasLines = PosOrderPanelViewState::hasLines(m.groups);
        m.totals = PosOrderMapper::totals(order, kPound);
        std::tie(m.payLabel, m.payState) = PosOrderMapper::pay(order, kPound, hasLines);
        m.orderNote = order ? order->notes : std::nullopt;
        // The inner lambda keeps the bare pointer `what`, not a copy of the text. That holds
        // because the callers pass string literals, which live as long as the program.
        const auto record = [this](const char *what) {
            return [this, what] { taps << QString::fromUtf8(what); };
        };
        // Records the action and the line's key with a space between: "increment" on the line
        // "cat-pizza:ci-pizza" gives "increment cat-pizza:ci-pizza".
        const auto recordLine = [this](const char *what) {
            return [this, what](const QString &key) {
                taps << QString::fromUtf8(what) + QLatin1Char(' ') + key;
            };
        };
        m.onPrimary = record("primary");
        m.onPay = record("pay");
        m.primaryEnabled = hasLines;
        if (mode == PosOrderPanelMode::create) {
            m.header.title = PosOrderMapper::orderTypeLabel(
                order ? knownValue(order->orderType) : std::nullopt);
            m.header.subtitle = QStringLiteral("New order · ASAP");
            m.primaryLabel = QStringLiteral("Send");
            m.sendDisabledHint = PosOrderMapper::sendDisabledHint(order, hasLines, nullptr);
            m.hintAlert = true;
            m.customerChip = PosContextChip { QStringLiteral("Add customer"), PosIcon::person, true,
                false, record("customer") };
            m.onNote = record("note");
            m.onClear = record("clear");
            // Left unset for an empty cart; the panel then has no discount button, as the empty
            // cart test checks.
            if (hasLines) {
                m.onDiscount = record("discount");
            }
            m.onIncrement = recordLine("increment");
            m.onDecrement = recordLine("decrement");
            m.onEditOptions = recordLine("edit options");
            m.onItemNote = recordLine("item note");
            m.onRemove = recordLine("remove");
            m.emptyTitle = QStringLiteral("Your cart is empty");
            m.emptySubtitle = QStringLiteral("Start by selecting items from the menu");
        } else {
            // The line callbacks set in the other branch stay unset here, and so do the note,
            // clear and discount ones. A read-only model therefore carries no way to change a
            // line.
            m.header = PosOrderMapper::readOnlyHeader(order);
            m.primaryLabel = QStringLiteral("Mark ready");
            m.onPrint = record("print");
            m.onEditOrder = record("edit order");
            m.onPrioritise = record("prioritise");
            m.prioritiseLabel = QStringLiteral("Prioritise");
            m.onFail = record("fail");
            m.onMoreActions = record("more");
            m.emptyTitle = QStringLiteral("Select an order to show details");
        }
        return m;
    }
};

// Finds a descendant by type and object name. A miss is recorded as a failure that names the
// widget, and null is returned. It uses EXPECT_NE because GoogleTest's fatal ASSERT macros need a
// function that returns void.
template<class T> T *child(QWidget &view, const QString &name)
{
    T *found = view.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

QString text(QWidget &view, const char *name)
{
    auto *label = view.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// isVisibleTo leaves out buttons that are hidden themselves or by a parent inside the view,
// whether or not the window itself is on screen. The labels keep the order findChildren gives, and
// tests compare that order too.
QStringList buttonLabels(QWidget &view)
{
    QStringList out;
    for (PosButton *b : view.findChildren<PosButton *>()) {
        if (b->isVisibleTo(&view)) {
            out << b->label();
        }
    }
    return out;
}

// The view names its line widgets "orderLine:" plus the line's key. After new content is set, look
// the line up again unless the test knows the widget was kept.
PosOrderLineView *line(QWidget &view, const QString &key)
{
    return child<PosOrderLineView>(view, QStringLiteral("orderLine:") + key);
}

// The order of the members matters. They are destroyed in reverse, so the view goes before the
// harness its callbacks point into, and the clock is in place before either is built.
class PanelView : public ::testing::Test
{
protected:
    testing_support::ManualClock clock { QDateTime(QDate(2026, 1, 5), QTime(12, 0)) };
    Harness harness;
    PosOrderPanelView view;

    // Settles before it returns, so tests can read positions, sizes and visibility straight away.
    // Call it for the first content; later content can go to view.setContent directly.
    void show(const PosOrderPanelModel &model, QSize size = QSize(420, 860))
    {
        view.setContent(model);
        view.resize(size);
        view.show();
        testing_support::settle(&view);
    }
};

TEST_F(PanelView, AnEmptyCartShowsTheEmptyStateAndCannotPay)
{
    // A null order in create mode has no groups, so hasLines is false. That one value disables the
    // primary button and withholds the discount callback, and it is also handed to the pay
    // mapping.
    show(harness.model(nullptr, PosOrderPanelMode::create, kRegular));
    EXPECT_NE(view.findChild<QWidget *>("orderPanelEmptyCart"), nullptr);
    EXPECT_EQ(view.findChild<QWidget *>("orderPanelLines"), nullptr);
    EXPECT_EQ(text(view, "orderPanelEmptyTitle"), "Your cart is empty");
    EXPECT_EQ(text(view, "orderPanelEmptySubtitle"), "Start by selecting items from the menu");
    EXPECT_EQ(text(view, "orderPanelTotal"), "£0.00");
    EXPECT_EQ(text(view, "orderPanelInclVat"), "incl. VAT £0.00");
    auto *pay = child<PosPayButton>(view, "orderPanelPay");
    EXPECT_EQ(pay->state(), PosPayState::disabled);
    EXPECT_FALSE(pay->isEnabled());
    EXPECT_EQ(pay->accessibleName(), "Pay £0.00");
    EXPECT_EQ(child<PosButton>(view, "orderPanelClear")->kind(), PosButtonKind::ghost);
    EXPECT_FALSE(child<PosButton>(view, "orderPanelPrimary")->isEnabled());
    // No discount without lines; the customer chip is the empty, dashed one.
    EXPECT_EQ(view.findChild<QWidget *>("orderPanelDiscountButton"), nullptr);
    EXPECT_TRUE(child<PosOrderChipView>(view, "orderPanelCustomerChip")->isEmptyLook());
    EXPECT_FALSE(testing_support::settledPicture(&view).isNull());
    // The result of save() is not checked, so the picture plays no part in whether the test
    // passes.
    testing_support::settledPicture(&view).save(galleryPath("empty_cart.png"));
}

TEST_F(PanelView, ACartLineExpandsOnTapAndReportsItsKey)
{
    // The two product attributes are set so that the pizza line offers its edit button once
    // opened. The cola product is left as it was read, and its line shows no such button further
    // down.
    const Order order = readOrder([](Json &j) {
        orderAttributes(j)["notes"] = "Leave at the door";
        attributes(j, "product", "p-marg")["prod_type"] = "regular_product";
        attributes(j, "product", "p-marg")["option_values"] = true;
    });
    show(harness.model(&order, PosOrderPanelMode::create, kRegular));
    QStringList groups;
    for (QLabel *heading : view.findChildren<QLabel *>("orderPanelGroup")) {
        groups << heading->text();
    }
    EXPECT_EQ(groups, QStringList({ "DEALS", "PIZZAS", "DRINKS", "OTHER" }));
    EXPECT_EQ(child<PosButton>(view, "orderPanelClear")->kind(), PosButtonKind::dangerGhost);
    EXPECT_EQ(child<PosButton>(view, "orderPanelNote")->label(), "Note added");
    EXPECT_EQ(child<PosOrderNoteRow>(view, "orderPanelNoteRow")->accessibleName(),
        "Order note: Leave at the door, edit");
    EXPECT_EQ(text(view, "orderPanelDiscountLabel"), "10% off");
    auto *pay = child<PosPayButton>(view, "orderPanelPay");
    EXPECT_EQ(pay->accessibleName(), "Pay £12.50");
    QTest::mouseClick(pay, Qt::LeftButton);
    EXPECT_EQ(harness.taps, QStringList({ "pay" }));
    // Cleared so that the list compared at the end holds the line actions alone.
    harness.taps.clear();

    PosOrderLineView *pizza = line(view, "cat-pizza:ci-pizza");
    EXPECT_EQ(pizza->accessibleName(), "2 × Margherita, £17.00");
    EXPECT_FALSE(pizza->isExpanded());
    // The point is near the line's top left corner. Without a point QTest clicks the centre, which
    // moves down when the line opens and grows; this one stays on the same spot in both states.
    QTest::mouseClick(pizza, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(view.selectedKey(), "cat-pizza:ci-pizza");
    EXPECT_TRUE(pizza->isExpanded());
    EXPECT_TRUE(child<QWidget>(*pizza, "lineActions")->isVisible());
    EXPECT_NE(pizza->findChild<QWidget *>("lineEditOptions"), nullptr);
    // The opened line makes room for its actions: they can be seen, and so tapped.
    testing_support::settledPicture(&view);
    // isVisible would be true even for a button cut off by its parents. visibleRegion is empty
    // when the whole button is clipped, so this shows that part of it really can be reached.
    EXPECT_FALSE(child<PosIconButton>(*pizza, "lineRemove")->visibleRegion().isEmpty());
    EXPECT_GE(pizza->height(), pizza->heightForWidth(pizza->width()));

    // Only one line is expanded at a time.
    PosOrderLineView *cola = line(view, "cat-drinks:ci-cola");
    QTest::mouseClick(cola, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_FALSE(pizza->isExpanded());
    EXPECT_TRUE(cola->isExpanded());
    EXPECT_EQ(cola->findChild<QWidget *>("lineEditOptions"), nullptr) << "not editable";
    // Opening the cola line closed the pizza line, so it is opened again before its buttons are
    // tapped.
    QTest::mouseClick(pizza, Qt::LeftButton, {}, QPoint(60, 12));

    QTest::mouseClick(child<PosIconButton>(*pizza, "lineIncrease"), Qt::LeftButton);
    QTest::mouseClick(child<PosIconButton>(*pizza, "lineDecrease"), Qt::LeftButton);
    QTest::mouseClick(child<PosButton>(*pizza, "lineEditOptions"), Qt::LeftButton);
    QTest::mouseClick(child<PosButton>(*pizza, "lineItemNote"), Qt::LeftButton);
    QTest::mouseClick(child<PosIconButton>(*pizza, "lineRemove"), Qt::LeftButton);
    EXPECT_EQ(harness.taps,
        QStringList({ "increment cat-pizza:ci-pizza", "decrement cat-pizza:ci-pizza",
            "edit options cat-pizza:ci-pizza", "item note cat-pizza:ci-pizza",
            "remove cat-pizza:ci-pizza" }));
    EXPECT_EQ(view.selectedKey(), "cat-pizza:ci-pizza") << "no action changes the selection";

    testing_support::settledPicture(&view).save(galleryPath("cart_expanded_line.png"));
}

// A finger lands where it lands: on the line's name, its options, its note, its badge or its
// price. The tap goes as a real one does, to the part under the finger, which keeps the mouse
// until it is lifted; every part opens the line and closes it again.
TEST_F(PanelView, ATapOnAnyPartOfALineOpensAndClosesIt)
{
    // The note gives the line a note part, which the list of parts at the end of the test
    // requires.
    const Order order = readOrder([](Json &j) {
        attributes(j, "product", "p-marg")["prod_type"] = "regular_product";
        attributes(j, "order_product", "op-p")["note"] = "Well done";
    });
    show(harness.model(&order, PosOrderPanelMode::create, kRegular));
    // The clicks below go to the native window, so it has to be on screen before they are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    PosOrderLineView *pizza = line(view, "cat-pizza:ci-pizza");
    QStringList named;
    // The parts are collected once, while the line is closed. The action row is left out because
    // its buttons have taps of their own, and hidden parts because no finger can reach them.
    for (QWidget *part : pizza->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!part->isVisible() || part->objectName() == QLatin1String("lineActions")) {
            continue;
        }
        // A part without an object name is listed by its class name, so a failure message still
        // says which part it was.
        const QString name = part->objectName().isEmpty()
            ? QString::fromLatin1(part->metaObject()->className())
            : part->objectName();
        named << name;
        // Opening or closing the line can move its parts, so the layout settles first and the
        // position is worked out afresh for each tap. Sending the click to the window lets Qt find
        // the widget under the point; clicking `part` directly would skip that search.
        const auto tap = [&] {
            testing_support::settle(&view);
            QTest::mouseClick(
                view.windowHandle(), Qt::LeftButton, {}, part->mapTo(&view, part->rect().center()));
        };
        tap();
        EXPECT_EQ(view.selectedKey(), "cat-pizza:ci-pizza") << name.toStdString() << " opens it";
        tap();
        EXPECT_EQ(view.selectedKey(), std::nullopt) << name.toStdString() << " closes it";
    }
    // Guards the loop above: if a part were hidden or missing, the loop would pass without having
    // tapped it.
    for (const char *part : { "lineTitle", "lineOptions", "lineNote", "linePrice" }) {
        EXPECT_TRUE(named.contains(QLatin1String(part)))
            << part << " in " << named.join(", ").toStdString();
    }
}

TEST_F(PanelView, TheSelectionSurvivesAQuantityChangeButNotTheLinesRemoval)
{
    const Order order = readOrder();
    show(harness.model(&order, PosOrderPanelMode::create, kRegular));
    QTest::mouseClick(line(view, "cat-pizza:ci-pizza"), Qt::LeftButton, {}, QPoint(60, 12));

    // The owner rebuilds the panel from inside the tap, as a quantity change does.
    const Order more
        = readOrder([](Json &j) { attributes(j, "cart_item", "ci-pizza")["quantity"] = 3; });
    // `next` already holds quantity 3. Its increment callback is then replaced by one that sets
    // new content while the tapped button is still handling its click, so the view must cope with
    // a rebuild from inside its own signal.
    PosOrderPanelModel next = harness.model(&more, PosOrderPanelMode::create, kRegular);
    next.onIncrement = [&](const QString &) {
        view.setContent(harness.model(&more, PosOrderPanelMode::create, kRegular));
    };
    view.setContent(next);
    QTest::mouseClick(
        child<PosIconButton>(*line(view, "cat-pizza:ci-pizza"), "lineIncrease"), Qt::LeftButton);
    // Lets the event loop run, so that work the rebuild put off is done before the line is looked
    // up.
    testing_support::spin();
    EXPECT_EQ(view.selectedKey(), "cat-pizza:ci-pizza");
    PosOrderLineView *after = line(view, "cat-pizza:ci-pizza");
    EXPECT_TRUE(after->isExpanded());
    // The price stays £17.00 with three pizzas because the edit changes the quantity alone: the
    // line shows the price the order carries and does not multiply it out.
    EXPECT_EQ(after->accessibleName(), "3 × Margherita, £17.00");

    const Order fewer = readOrder([](Json &j) {
        auto &items = j["data"]["relationships"]["cart_items"]["data"];
        // Takes out the second cart item reference. With its line gone from the groups, the
        // selected key matches nothing and is dropped within setContent itself; no event loop turn
        // comes before the check.
        items.erase(items.begin() + 1); // ci-pizza
    });
    view.setContent(harness.model(&fewer, PosOrderPanelMode::create, kRegular));
    EXPECT_FALSE(view.selectedKey().has_value());
}

TEST_F(PanelView, ReadOnlyLinesIgnoreTaps)
{
    const Order order = readOrder();
    show(harness.model(&order, PosOrderPanelMode::readOnly, kRegular));
    PosOrderLineView *pizza = line(view, "cat-pizza:ci-pizza");
    QTest::mouseClick(pizza, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_FALSE(view.selectedKey().has_value());
    EXPECT_FALSE(pizza->isExpanded());
    // A line that cannot be tapped is announced as plain text, so a screen reader does not offer
    // it as something to press.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pizza)->role(), QAccessible::StaticText);
}

TEST_F(PanelView, AReadOnlyPaidOrderShowsItsHeaderAndNoPayControl)
{
    // Each edit has its own check below: the paid status gives the "Paid" pill and removes the pay
    // control, the notes give the note text, and boosted_at brings the priority pill.
    const Order order = readOrder([](Json &j) {
        orderAttributes(j)["payment_status"] = "paid";
        orderAttributes(j)["notes"] = "Ring twice";
        orderAttributes(j)["boosted_at"] = "2026-01-05T11:45:00Z";
    });
    show(harness.model(&order, PosOrderPanelMode::readOnly, kRegular));
    EXPECT_EQ(text(view, "orderPanelTitle"), "#7001 · Delivery");
    EXPECT_EQ(child<PosStatusPill>(view, "orderPanelStatus")->shownText(), "In kitchen");
    EXPECT_NE(view.findChild<PosStatusPill *>("orderPanelPriority"), nullptr);
    EXPECT_EQ(text(view, "orderPanelCustomerLine"), "Ada Lovelace · 07700 900123");
    EXPECT_EQ(text(view, "orderPanelPlaceLine"), "12 Analytical Row, Leeds, LS1 2AB");
    // Just the end of the line is compared; the text before "by Phone" is left open.
    EXPECT_TRUE(text(view, "orderPanelTimeLine").endsWith("by Phone · ASAP"));
    EXPECT_EQ(child<PosStatusPill>(view, "orderPanelPayPill")->shownText(), "Paid");
    EXPECT_EQ(text(view, "orderPanelVat"), "£2.10");
    EXPECT_EQ(text(view, "orderPanelOrderNoteText"), "Ring twice");
    EXPECT_EQ(view.findChild<QWidget *>("orderPanelInclVat"), nullptr);
    EXPECT_EQ(view.findChild<QWidget *>("orderPanelPay"), nullptr);
    EXPECT_EQ(buttonLabels(view),
        QStringList({ "Print", "Edit order", "Prioritise", "Fail order", "Mark ready" }));
    QTest::mouseClick(child<PosIconButton>(view, "orderPanelMoreActions"), Qt::LeftButton);
    QTest::mouseClick(child<PosButton>(view, "orderPanelPrimary"), Qt::LeftButton);
    EXPECT_EQ(harness.taps, QStringList({ "more", "primary" }));
    testing_support::settledPicture(&view).save(galleryPath("read_only_paid.png"));
}

TEST_F(PanelView, ReadOnlyWithSomethingToPayOffersTheSecondaryPayButton)
{
    const Order order = readOrder();
    show(harness.model(&order, PosOrderPanelMode::readOnly, kRegular));
    // The same object name is looked up as a PosPayButton in create mode and as a plain PosButton
    // here, so the type asked for has to follow the mode.
    auto *pay = child<PosButton>(view, "orderPanelPay");
    EXPECT_EQ(pay->label(), "Pay £12.50");
    QTest::mouseClick(pay, Qt::LeftButton);
    EXPECT_EQ(harness.taps, QStringList({ "pay" }));
    EXPECT_EQ(view.findChild<QWidget *>("orderPanelPayPill"), nullptr);
}

TEST_F(PanelView, NoOrderSelectedShowsTheReceiptEmptyState)
{
    // With no order the title comes from readOnlyHeader(nullptr). The harness sets no empty
    // subtitle in this mode, and the view then makes no label for it.
    show(harness.model(nullptr, PosOrderPanelMode::readOnly, kRegular));
    EXPECT_EQ(text(view, "orderPanelTitle"), "No order selected");
    EXPECT_NE(view.findChild<QWidget *>("orderPanelEmptyReceipt"), nullptr);
    EXPECT_EQ(text(view, "orderPanelEmptyTitle"), "Select an order to show details");
    EXPECT_EQ(view.findChild<QWidget *>("orderPanelEmptySubtitle"), nullptr);
}

TEST_F(PanelView, TheSendHintStandsUnderTheButtonsInRed)
{
    // Without its address the delivery order cannot be sent, and that is the reason the hint
    // gives.
    const Order order
        = readOrder([](Json &j) { j["data"]["relationships"]["address"]["data"] = nullptr; });
    show(harness.model(&order, PosOrderPanelMode::create, kRegular));
    auto *hint = child<QLabel>(view, "orderPanelHint");
    EXPECT_EQ(hint->text(), "A delivery order needs a customer with an address");
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), PosColors::danger);
    // The two widgets may have different parents, so both positions are mapped to the view before
    // they are compared.
    EXPECT_GT(hint->mapTo(&view, QPoint()).y(),
        child<QWidget>(view, "orderPanelPrimary")->mapTo(&view, QPoint()).y());
}

TEST_F(PanelView, DenseFormsUseShortLabels)
{
    const Order order = readOrder([](Json &j) {
        attributes(j, "product", "p-marg")["prod_type"] = "regular_product";
        attributes(j, "product", "p-marg")["option_values"] = true;
    });
    // The panel is dense because of the window size in the model; the narrower 340 pixel widget
    // only matches what such a window would give it.
    show(harness.model(&order, PosOrderPanelMode::create, kDense), QSize(340, 700));
    EXPECT_TRUE(view.isDense());
    EXPECT_EQ(child<PosButton>(view, "orderPanelNote")->label(), "Note");
    EXPECT_EQ(child<PosButton>(view, "orderPanelPrimary")->width(), 112);
    EXPECT_EQ(child<PosPayButton>(view, "orderPanelPay")->height(), 52);
    QTest::mouseClick(line(view, "cat-pizza:ci-pizza"), Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(
        child<PosButton>(*line(view, "cat-pizza:ci-pizza"), "lineEditOptions")->label(), "Edit");
    EXPECT_EQ(child<PosIconButton>(*line(view, "cat-pizza:ci-pizza"), "lineRemove")->side(), 44)
        << "a line action is a full touch target on a dense window too";
    testing_support::settledPicture(&view).save(galleryPath("dense_cart.png"));

    // A second view, so that the create panel above stays as it was. It is a local and goes before
    // the fixture's harness, whose callbacks it holds. This order is still to be paid, so "Pay"
    // stands among the labels, unlike in the paid order's list.
    PosOrderPanelView readOnly;
    readOnly.setContent(harness.model(&order, PosOrderPanelMode::readOnly, kDense));
    readOnly.resize(340, 700);
    readOnly.show();
    testing_support::settle(&readOnly);
    EXPECT_EQ(buttonLabels(readOnly),
        QStringList({ "Print", "Edit", "Prioritise", "Fail", "Pay", "Mark ready" }));
    testing_support::settledPicture(&readOnly).save(galleryPath("dense_read_only.png"));
}

TEST_F(PanelView, AbsentLineCallbacksDisableOrHideTheirControls)
{
    const Order order = readOrder([](Json &j) {
        attributes(j, "product", "p-marg")["prod_type"] = "regular_product";
        attributes(j, "product", "p-marg")["option_values"] = true;
    });
    PosOrderPanelModel model = harness.model(&order, PosOrderPanelMode::create, kRegular);
    // The missing callbacks show in two ways: edit options and item note disappear from the line,
    // while remove, clear and pay keep their place and are disabled. The increase callback is left
    // set, and its button stays enabled.
    model.onEditOptions = nullptr;
    model.onItemNote = nullptr;
    model.onRemove = nullptr;
    model.onClear = nullptr;
    model.onPay = nullptr;
    show(model);
    auto *pay = child<PosPayButton>(view, "orderPanelPay");
    // The state tells what the order needs, and being enabled tells whether a tap can do
    // something, so a payable order without a callback has one and not the other.
    EXPECT_EQ(pay->state(), PosPayState::pay);
    EXPECT_FALSE(pay->isEnabled()) << "nothing to run";
    PosOrderLineView *pizza = line(view, "cat-pizza:ci-pizza");
    QTest::mouseClick(pizza, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(pizza->findChild<QWidget *>("lineEditOptions"), nullptr);
    EXPECT_EQ(pizza->findChild<QWidget *>("lineItemNote"), nullptr);
    EXPECT_FALSE(child<PosIconButton>(*pizza, "lineRemove")->isEnabled());
    EXPECT_TRUE(child<PosIconButton>(*pizza, "lineIncrease")->isEnabled());
    EXPECT_FALSE(child<PosButton>(view, "orderPanelClear")->isEnabled());
}

TEST_F(PanelView, ContextChipsFollowTheCustomerChipAndWrap)
{
    const Order order = readOrder();
    PosOrderPanelModel model = harness.model(&order, PosOrderPanelMode::create, kRegular);
    model.customerChip = PosContextChip { QStringLiteral("Ada Lovelace · LS1 2AB"), PosIcon::person,
        false, false, [&] { harness.taps << "customer"; } };
    // The second chip has an empty callback on purpose. Three chips are clicked below but two
    // entries are expected, so a tap on a chip without an action must pass quietly.
    model.contextChips = {
        { QStringLiteral("Today 18:30"), PosIcon::schedule, false, true,
            [&] { harness.taps << "time"; } },
        { QStringLiteral("Phone order"), PosIcon::phone, false, true, {} },
    };
    show(model);
    // The subtitle shares the title's row when there are context chips.
    EXPECT_EQ(child<QWidget>(view, "orderPanelSubtitle")->y(),
        child<QWidget>(view, "orderPanelTitle")->y());
    auto *customer = child<PosOrderChipView>(view, "orderPanelCustomerChip");
    const auto chips = view.findChildren<PosOrderChipView *>("orderPanelContextChip");
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->label(), "Today 18:30");
    EXPECT_FALSE(customer->isEmptyLook());
    // Customer first; what does not fit on the row starts the next one.
    EXPECT_LT(customer->x(), chips[0]->x());
    EXPECT_EQ(customer->y(), chips[0]->y());
    EXPECT_GT(chips[1]->y(), chips[0]->y());
    EXPECT_LE(chips[1]->geometry().right(), chips[1]->parentWidget()->width());
    QTest::mouseClick(chips[0], Qt::LeftButton);
    QTest::mouseClick(chips[1], Qt::LeftButton);
    QTest::mouseClick(customer, Qt::LeftButton);
    EXPECT_EQ(harness.taps, QStringList({ "time", "customer" }));
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(chips[0])->text(QAccessible::Name), "Today 18:30");
    testing_support::settledPicture(&view).save(galleryPath("cart_with_chips.png"));
}

TEST(PanelOptionsLine, RemovedOptionsAreStruckAndQuantitiesShown)
{
    // One option for each rule: a price follows the name, a removed option is struck and loses its
    // price, a quantity above one is added as "×3" while one is not shown, and a name that looks
    // like a tag is escaped.
    const QList<PosOrderOption> options = {
        { QStringLiteral("Olives"), QStringLiteral("+£0.50"), false, 1 },
        { QStringLiteral("Cheese"), QStringLiteral("-£0.50"), true, 1 },
        { QStringLiteral("Jalapeños"), std::nullopt, false, 3 },
        { QStringLiteral("<b>"), std::nullopt, false, 1 },
    };
    const QString html = PosOrderLineView::optionsText(options);
    EXPECT_TRUE(html.contains("Olives <span")) << html.toStdString();
    EXPECT_TRUE(html.contains("+£0.50"));
    EXPECT_TRUE(html.contains("<s>Cheese</s>"));
    EXPECT_FALSE(html.contains("-£0.50")) << "a removed option shows no price";
    EXPECT_TRUE(html.contains("Jalapeños ×3"));
    EXPECT_TRUE(html.contains("&lt;b&gt;")) << "names are text, not markup";
}

TEST(PanelDashedBorder, DashesOnTheOutlineAndRepaintsOnlyOnChange)
{
    using pos_order_panel_view::DashedBorderPainter;
    const DashedBorderPainter painter(Qt::black, 8, 1);
    QImage image(80, 30, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before the dashes are counted against
    // white.
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&image);
        painter.paint(p, QSizeF(80, 30));
    }
    // Along the top edge, away from the corners, ink alternates with gaps.
    int inked = 0;
    int gaps = 0;
    // Looks at 60 pixels of the top row, x from 10 to 69, and counts each as ink or gap; a pixel
    // half blended by smoothing counts as ink if its grey is below 160. As the two add up to 60,
    // the limits below allow 26 to 44 inked pixels, which neither a solid line nor an empty one
    // meets.
    for (int x = 10; x < 70; ++x) {
        (qGray(image.pixel(x, 0)) < 160 ? inked : gaps)++;
    }
    EXPECT_GT(inked, 25);
    EXPECT_GT(gaps, 15);
    EXPECT_EQ(qGray(image.pixel(40, 15)), 255) << "no fill";

    // Equal settings need no repaint; then each of the three arguments is changed alone, so a
    // comparison that forgot one would fail.
    EXPECT_FALSE(painter.shouldRepaint(DashedBorderPainter(Qt::black, 8, 1)));
    EXPECT_TRUE(painter.shouldRepaint(DashedBorderPainter(Qt::gray, 8, 1)));
    EXPECT_TRUE(painter.shouldRepaint(DashedBorderPainter(Qt::black, 6, 1)));
    EXPECT_TRUE(painter.shouldRepaint(DashedBorderPainter(Qt::black, 8, 2)));
}

TEST(PanelState, DenseBelowRegularWidthOrUnder800High)
{
    // Height 800 is still regular and 799 is dense, so the limit itself counts as regular. The
    // 1100 by 900 window is high enough and is dense by its width alone. A note of nothing but
    // spaces counts as no note.
    EXPECT_FALSE(PosOrderPanelView::dense(PosLayout(QSizeF(1280, 800))));
    EXPECT_TRUE(PosOrderPanelView::dense(PosLayout(QSizeF(1280, 799))));
    EXPECT_TRUE(PosOrderPanelView::dense(PosLayout(QSizeF(1100, 900))));
    EXPECT_FALSE(PosOrderPanelViewState::hasNote(QStringLiteral("   ")));
    EXPECT_FALSE(PosOrderPanelViewState::hasNote(std::nullopt));
    EXPECT_TRUE(PosOrderPanelViewState::hasNote(QStringLiteral(" x ")));
}

} // namespace

// The Pay button's amount is read at the counter: a large order's total shows whole at the widths
// the panel gives the button, the label beside it whatever it says.
struct PayAmountCase
{
    // Also the suffix of the test's name, so it must be unique in the table and use just letters,
    // digits and underscores, as GoogleTest requires.
    const char *name;
    PosPayState state;
    const char *amount;
    int width;
    bool dense;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// PayAmountCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PayAmountCase &c, std::ostream *os)
{
    *os << c.name;
}

class PayButtonAmount : public testing::TestWithParam<PayAmountCase>
{
};

TEST_P(PayButtonAmount, ShowsTheAmountWhole)
{
    const PayAmountCase &c = GetParam();
    // Declared before the button so that the button is destroyed first and leaves its parent; the
    // other way round the parent would try to delete an object on the stack.
    QWidget host;
    PosPayButton pay(c.state, QString::fromUtf8(c.amount), c.dense, &host);
    // The width is what the case tests; the height is the button's own wish, so it does not
    // interfere. The button is never shown, so the answer has to come from its size alone.
    pay.resize(c.width, pay.sizeHint().height());
    EXPECT_TRUE(pay.amountShownWhole()) << c.amount << " at " << c.width << " px";
}

// The same £1500.00 is tried at 226 regular and at 180 dense, then beside the partly refunded
// state's label at 260, since the label and the amount share the width.
INSTANTIATE_TEST_SUITE_P(Table, PayButtonAmount,
    testing::Values(PayAmountCase { "small_total", PosPayState::pay, "£12.50", 226, false },
        PayAmountCase { "four_figures_at_1366", PosPayState::pay, "£1500.00", 226, false },
        PayAmountCase { "four_figures_dense", PosPayState::pay, "£1500.00", 180, true },
        PayAmountCase { "five_figures", PosPayState::pay, "£12500.00", 226, false },
        PayAmountCase {
            "partial_refund_label", PosPayState::partiallyRefunded, "£1500.00", 260, false }),
    [](const testing::TestParamInfo<PayAmountCase> &info) { return info.param.name; });

/*
 * Feeds payloads through the channel into the display's real window and checks what a customer
 * would see: texts, colours, layout and saved pictures. A table covers the idle, cart, payment and
 * thanks screens, and single tests look closer at cart lines, prices and brand colour. The
 * fixture's feed() lets animations finish before it returns, so the cross-fade test delivers to
 * the channel directly to catch the moment in between. A second table sends unreadable messages
 * and expects the previous screen to stay. The last tests cover the cart list, which builds its
 * cards as they come near the view and scrolls to its end when the cart grows.
 */
#include "display_lines.h"
#include "display_window.h"

#include "peripheral/customer_display/customer_cart_view.h"
#include "peripheral/customer_display/welcome_slideshow.h"

#include "row_name.h"

#include <QLayout>
#include <QScrollBar>

using namespace display_test;
using namespace std::chrono_literals;

namespace {

// The subtotal of 24.90 less the 2.00 discount plus the 0.50 service charge gives the total of
// 23.40. The tax of 1.25 is shown as a figure but is not part of that sum.
CustomerDisplayPayload cartPayload()
{
    CustomerDisplayPayload p;
    p.mode = DisplayMode::cart;
    p.cartItems = { dealLine(), plainLine("l-2", "Cola", 1.8, 3) };
    p.subtotal = 24.9;
    p.discount = 2;
    p.serviceCharge = 0.5;
    p.tax = 1.25;
    p.total = 23.4;
    p.storeName = QStringLiteral("High St");
    return p;
}

// Starts from the cart, so the total of 23.40 is still there when no amount due is given. An empty
// error string differs from none at all: it is set, but has nothing to show.
CustomerDisplayPayload paying(std::optional<PaymentSubstate> step,
    std::optional<double> due = std::nullopt, std::optional<QString> error = std::nullopt)
{
    CustomerDisplayPayload p = cartPayload();
    p.mode = DisplayMode::payment;
    p.payment = step;
    p.amountDue = due;
    p.errorMessage = std::move(error);
    return p;
}

// The payload is a function so that it is built when the test runs, not when the table is made.
struct ScreenCase
{
    const char *name;
    std::function<CustomerDisplayPayload()> payload;
    const char *screen; // the screen's key
    QStringList shown; // among the visible texts
    QStringList absent;
    QRgb tone; // the screen's (or for the split screen its bands') colour
};

void PrintTo(const ScreenCase &c, std::ostream *os)
{
    *os << c.name;
}

class DisplayScreens : public DisplayWindowTest, public testing::WithParamInterface<ScreenCase>
{
};

TEST_P(DisplayScreens, ShowWhatThePayloadCarries)
{
    const ScreenCase &c = GetParam();
    feed(c.payload());
    // A wrong screen ends the test here, since the choice of the widget to check for colour below
    // depends on this name.
    ASSERT_EQ(screen()->objectName(), QLatin1String(c.screen));
    // Labels are compared by their whole text. A text listed twice in a row is merely looked up
    // twice, so the table does not prove that two labels carry it.
    const QStringList texts = visibleTexts(screen());
    for (const QString &text : c.shown) {
        EXPECT_TRUE(texts.contains(text)) << "missing: " << text.toStdString() << "\n in "
                                          << texts.join(QStringLiteral(" | ")).toStdString();
    }
    for (const QString &text : c.absent) {
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
    }
    // The split screen has no single colour of its own, so its cart band is checked; the other
    // screens are filled as a whole.
    const QWidget *painted = screen()->objectName() == QLatin1String("split")
        ? screen()->findChild<QWidget *>(QStringLiteral("customerCartBand"))
        : screen();
    ASSERT_TRUE(painted);
    EXPECT_EQ(fillOf(painted).rgba(), c.tone);
    const QImage image = picture(QString::fromLatin1(testing_support::rowIdentifier(c.name)));
    EXPECT_EQ(image.size(), QSize(1024, 600));
}

// The pound sign, which a default payload uses as its currency symbol.
const QString kSum = QStringLiteral("\u00a3");

// In the idle row the discount, tax and service charge are zero and their labels are gone, while
// subtotal and total stay at £0.00. The payment row without an amount due falls back to the total
// of £23.40; with 10 due, the processing row must not show the total.
INSTANTIATE_TEST_SUITE_P(Table, DisplayScreens,
    testing::Values(ScreenCase { "idle", [] { return CustomerDisplayPayload(); }, "split",
                        { "Your order", "0 items", "No items yet", "Subtotal", kSum + "0.00",
                            "Total", kSum + "0.00", "Welcome" },
                        { "Discount", "Tax", "Service charge" }, 0xFF0E7C66 },
        ScreenCase { "cart with a deal and options",
            [] {
                CustomerDisplayPayload p = cartPayload();
                p.primaryColorValue = 0xFF6A1B9Au;
                return p;
            },
            "split",
            { "High St", "2 items", "Meal deal", "2", kSum + "9.50", "Burger", "+ Cheese x2",
                "\u2212 Onion", "+ Pickles", "Note: well done", "Fries", "Cola", "3", kSum + "1.80",
                "Subtotal", kSum + "24.90", "Discount", "-" + kSum + "2.00", "Service charge",
                kSum + "0.50", "Tax", kSum + "1.25", "Total", kSum + "23.40", "High St" },
            { "No items yet", "Your order" }, 0xFF6A1B9A },
        ScreenCase { "awaiting tap without step or amount due", [] { return paying(std::nullopt); },
            "payment", { "Amount to pay", kSum + "23.40", "Tap, insert, or swipe your card" }, {},
            0xFF0E7C66 },
        ScreenCase { "processing", [] { return paying(PaymentSubstate::processing, 10); },
            "payment",
            { "Amount to pay", kSum + "10.00", "Processing payment\u2026",
                "Please do not remove your card" },
            { kSum + "23.40" }, 0xFF1565C0 },
        ScreenCase { "approved", [] { return paying(PaymentSubstate::approved, 10); }, "payment",
            { "Amount to pay", kSum + "10.00", "Payment approved" }, {}, 0xFF2E7D32 },
        ScreenCase { "declined with message",
            [] { return paying(PaymentSubstate::declined, 10, QStringLiteral("Card expired")); },
            "payment", { "Payment declined", "Card expired", "Please see the cashier" }, {},
            0xFFC62828 },
        ScreenCase { "declined without message",
            [] { return paying(PaymentSubstate::declined, 10, QString()); }, "payment",
            { "Payment declined", "Please see the cashier" }, {}, 0xFFC62828 },
        ScreenCase { "thanks with number", [] { return cartPayload().thanks(41); }, "thanks",
            { "Thank you!", "Order #41", "Your receipt is being prepared" }, {}, 0xFF2E7D32 },
        ScreenCase { "thanks without number",
            [] {
                // Built by hand because thanks() would set an order number.
                CustomerDisplayPayload p;
                p.mode = DisplayMode::thanks;
                return p;
            },
            "thanks", { "Thank you!", "Your receipt is being prepared" }, {}, 0xFF2E7D32 }),
    testing_support::rowName);

TEST_F(DisplayWindowTest, DeclinedWithoutMessageHasNothingBetweenItsLines)
{
    feed(paying(PaymentSubstate::declined, 10, QString()));
    EXPECT_FALSE(visibleLabel(screen(), QStringLiteral("customerPaymentError")));
    const QStringList texts = visibleTexts(screen());
    // Consecutive positions in the list mean that no other visible text, not even a blank-looking
    // one, sits between the two lines.
    EXPECT_EQ(texts.indexOf(QStringLiteral("Please see the cashier")),
        texts.indexOf(QStringLiteral("Payment declined")) + 1);
}

TEST_F(DisplayWindowTest, LinesShowGroupedOrPlainWithTheirOptions)
{
    CustomerDisplayPayload p = cartPayload();
    // The blanks around the name must not reach the screen, which is checked against the trimmed
    // "Margherita" below.
    p.cartItems = { plainLine("l-1", "  Margherita ", 8.5, 3), dealLine() };
    p.cartItems[0].orderProducts[0].description = QStringLiteral("  Margherita ");
    feed(p);
    // Three pizzas and two deals are still two lines, hence "2 items".
    EXPECT_EQ(visibleLabel(screen(), QStringLiteral("customerCartCount"))->text(), "2 items");
    // The figures in their order, each with its amount.
    EXPECT_EQ(visibleTexts(screen()->findChild<QWidget *>(QStringLiteral("customerTotals"))),
        (QStringList { "Subtotal", kSum + "24.90", "Discount", "-" + kSum + "2.00",
            "Service charge", kSum + "0.50", "Tax", kSum + "1.25" }));

    // Each line's widget is named after the line's id, so a test can look inside one card without
    // meeting labels of another.
    const auto *plain = screen()->findChild<QWidget *>(QStringLiteral("customerCartLine:l-1"));
    ASSERT_TRUE(plain);
    // A plain line: no header, one large row with the product's trimmed name, badge and price.
    EXPECT_FALSE(visibleLabel(plain, QStringLiteral("customerLineName")));
    EXPECT_EQ(visibleLabel(plain, QStringLiteral("customerSubRowTitle"))->text(), "Margherita");
    EXPECT_EQ(visibleLabel(plain, QStringLiteral("customerQuantityBadge"))->text(), "3");
    // The price beside a badge of 3 is the unit price, not 25.50 for all three.
    EXPECT_EQ(visibleLabel(plain, QStringLiteral("customerSubRowPrice"))->text(), kSum + "8.50");

    const auto *deal = screen()->findChild<QWidget *>(QStringLiteral("customerCartLine:deal-1"));
    ASSERT_TRUE(deal);
    EXPECT_EQ(visibleLabel(deal, QStringLiteral("customerLineName"))->text(), "Meal deal");
    EXPECT_EQ(visibleLabel(deal, QStringLiteral("customerLinePrice"))->text(), kSum + "9.50");
    // Its products are indented rows without prices.
    EXPECT_FALSE(visibleLabel(deal, QStringLiteral("customerSubRowPrice")));
    // One row each for the burger and the fries; the left margin above zero is what makes them
    // look nested under the deal.
    const auto rows = deal->findChildren<QWidget *>(QStringLiteral("customerSubRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_GT(rows[0]->layout()->contentsMargins().left(), 0);
    // The onion, at quantity 0, is the one option here shown as removed, and its text is struck
    // through.
    QLabel *removed = visibleLabel(deal, QStringLiteral("customerOptionRemoved"));
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->font().strikeOut());
    picture(QStringLiteral("plain_and_deal_lines"));

    // One line of three units is one item.
    p.cartItems = { plainLine("l-1", "Margherita", 8.5, 3) };
    feed(p);
    EXPECT_EQ(visibleLabel(screen(), QStringLiteral("customerCartCount"))->text(), "1 item");
}

// A plain line shows its price with its options, as the till's order panel does, so the lines on
// the display add up to its subtotal: Margherita £9.50 with Extra cheese (+£1.20) is £10.70.
TEST_F(DisplayWindowTest, APlainLinesPriceIncludesItsOptions)
{
    CustomerDisplayPayload p = cartPayload();
    CartItem pizza = plainLine("l-1", "Margherita", 9.5);
    // The line costs 10.70 while its product stays at 9.50, so the expected £10.70 can come only
    // from the line's own price.
    pizza.price = 10.7;
    pizza.orderProducts[0].orderProductOptionValues = { optionValue("Extra cheese", 1) };
    CartItem halves = plainLine("l-3", "Half and half", 12);
    halves.price = 12;
    // Each attribute makes one half of the pizza. The price belongs to the product as a whole and
    // must not be repeated for both halves.
    for (const char *half : { "Pepperoni", "Hawaiian" }) {
        OrderAttribute part;
        part.description = QString::fromLatin1(half);
        halves.orderProducts[0].orderAttributes.append(part);
    }
    p.cartItems = { pizza, plainLine("l-2", "Garlic bread", 4.0), halves };
    // The three lines add up to this: 10.70 + 4.00 + 12.00.
    p.subtotal = 26.7;
    feed(p);
    // Joins the text of each price label in a line, so a price shown twice would read "£12.00
    // £12.00" and fail. A line that is not found gives an empty string instead of a null access.
    const auto prices = [&](const char *id) {
        QStringList shown;
        const auto *line = screen()->findChild<QWidget *>(QLatin1String(id));
        for (const QLabel *price : line
                ? line->findChildren<QLabel *>(QStringLiteral("customerSubRowPrice"))
                : QList<QLabel *>()) {
            shown << price->text();
        }
        return shown.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(prices("customerCartLine:l-1"), (kSum + "10.70").toStdString());
    EXPECT_EQ(prices("customerCartLine:l-2"), (kSum + "4.00").toStdString());
    // A product in parts shows its price once.
    EXPECT_EQ(prices("customerCartLine:l-3"), (kSum + "12.00").toStdString());
}

TEST_F(DisplayWindowTest, BrandColourPaintsBothBandsAndTheSlideshow)
{
    CustomerDisplayPayload p;
    p.primaryColorValue = 0xFF224488u;
    feed(p);
    for (const char *band : { "customerCartBand", "customerTotalBand" }) {
        EXPECT_EQ(fillOf(screen()->findChild<QWidget *>(QLatin1String(band))).rgba(), 0xFF224488u)
            << band;
    }
    auto *slideshow = screen()->findChild<WelcomeSlideshow *>();
    ASSERT_TRUE(slideshow);
    // With no image in the payload the slideshow shows its background. A pixel close to the corner
    // keeps clear of the welcome text.
    EXPECT_EQ(slideshow->grab().toImage().pixel(2, 2), 0xFF224488u);
    // Split takes three fifths and two fifths.
    EXPECT_NEAR(double(slideshow->width()) / app->width(), 0.4, 0.01);
}

TEST_F(DisplayWindowTest, ScreensCrossFadeAndTheSplitScreenUpdatesInPlace)
{
    // The split screen is up before a message has arrived, so idle and cart share it and moving
    // between them needs no new screen.
    QWidget *split = screen();
    ASSERT_EQ(split->objectName(), QLatin1String("split"));
    auto *slideshow = split->findChild<WelcomeSlideshow *>();
    // Delivered without feed(), which would let animations finish; the screen and its slideshow
    // must be the same objects straight after the message.
    channel.deliver(cartPayload().toBytes());
    EXPECT_EQ(screen(), split);
    EXPECT_EQ(split->findChild<WelcomeSlideshow *>(), slideshow);

    // The listener already reports the new screen here, although the old one is still being
    // covered by the fade.
    channel.deliver(paying(PaymentSubstate::processing).toBytes());
    QWidget *payment = screen();
    ASSERT_EQ(payment->objectName(), QLatin1String("payment"));
    // Both are on show while the new screen fades in over the old.
    EXPECT_TRUE(payment->graphicsEffect());
    // The effect is dropped when the fade is over. The slideshow lives in the split screen, so its
    // disappearance from the window shows that the old screen was removed and not just covered.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !payment->graphicsEffect(); }, 2s));
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return app->findChildren<WelcomeSlideshow *>().isEmpty(); }, 2s));

    // Another payment step changes the screen in place.
    feed(paying(PaymentSubstate::approved));
    EXPECT_EQ(screen(), payment);
    EXPECT_TRUE(visibleTexts(screen()).contains(QStringLiteral("Payment approved")));
}

struct BadMessage
{
    const char *name;
    QByteArray bytes;
};

void PrintTo(const BadMessage &c, std::ostream *os)
{
    *os << c.name;
}

class BadMessages : public DisplayWindowTest, public testing::WithParamInterface<BadMessage>
{
};

// Starts from a cart, not from idle, so that falling back to the idle look would be noticed as a
// change.
TEST_P(BadMessages, LeaveThePreviousScreen)
{
    feed(cartPayload());
    QWidget *before = screen();
    const QStringList texts = visibleTexts(before);
    feed(GetParam().bytes);
    // The same widget, payload and texts must remain, which means a message that fails to read is
    // dropped as a whole.
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(app->listener()->payload(), cartPayload());
    EXPECT_EQ(visibleTexts(screen()), texts);
}

// The first two rows carry the thanks mode, so applying even that part of the message would switch
// the screen and fail the test.
INSTANTIATE_TEST_SUITE_P(Table, BadMessages,
    testing::Values(BadMessage { "a list", R"([{"mode": "thanks"}])" },
        BadMessage { "subtotal as text", R"({"mode": "thanks", "subtotal": "x"})" },
        BadMessage { "cart line not a map", R"({"mode": "cart", "cartItems": ["Cola"]})" },
        BadMessage { "not json", "thanks" }, BadMessage { "empty", "" }),
    testing_support::rowName);

TEST(CustomerCartList, BuildsOnlyTheCardsNearTheScreen)
{
    CustomerDisplayPayload p;
    // Ids run from l-0 to l-59. The temporary string behind qPrintable lasts until the append is
    // done, and plainLine copies the text, so no dangling pointer is kept.
    for (int i = 0; i < 60; ++i) {
        p.cartItems.append(plainLine(qPrintable(QStringLiteral("l-%1").arg(i)), "Cola", 1.8));
    }
    CustomerCartView view(p);
    // 614 is the cart's three fifths of a 1024 pixel window, rounded down.
    view.resize(614, 600);
    view.show();
    testing_support::settle(&view);
    CustomerCartList *list = view.list();
    // Fewer than half of the 60 cards may exist at the start; the rest are left until scrolling
    // brings them near.
    const qsizetype first = list->builtCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 30);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Moving the bar builds further cards at once, with no event loop turn between the jump and
    // the count.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_GT(list->builtCount(), first);
}

TEST_F(DisplayWindowTest, TheListGlidesToTheEndWhenTheCartChanges)
{
    CustomerDisplayPayload p = cartPayload();
    p.cartItems.clear();
    for (int i = 0; i < 60; ++i) {
        p.cartItems.append(plainLine(qPrintable(QStringLiteral("l-%1").arg(i)), "Cola", 1.8));
    }
    feed(p);
    auto *list = screen()->findChild<CustomerCartList *>();
    ASSERT_TRUE(list);
    QScrollBar *bar = list->verticalScrollBar();
    const int first = bar->value();
    // A list that fitted the window would have its maximum at 0 and pass the next check without
    // having scrolled, so the position must be above 0 first.
    EXPECT_GT(first, 0);
    EXPECT_EQ(first, bar->maximum());

    // One more line: the list glides to its new end, where the new line is.
    p.cartItems.append(plainLine("l-new", "Water", 1.2));
    // The total moves with the new line, as it would in a real cart; 1.20 is the price of the
    // water.
    p.total += 1.2;
    feed(p);
    EXPECT_GT(bar->value(), first);
    EXPECT_EQ(bar->value(), bar->maximum()) << bar->value() << " of " << bar->maximum();
    // By now the list has been through its whole length, so all 61 cards are built, the new one
    // included.
    EXPECT_EQ(list->builtCount(), 61);

    // A change that keeps the count and the total keeps the position.
    bar->setValue(bar->value() / 2);
    // Halfway up, a glide to the end would be plain to see. The same bar can still be read after
    // the next message because the split screen is updated in place.
    const int middle = bar->value();
    // A new name alone makes the payload differ from the last one, so the screen has a change to
    // show while the 61 lines and the total stay the same.
    p.cartItems[0].name = QStringLiteral("Diet cola");
    feed(p);
    EXPECT_EQ(bar->value(), middle);
}

} // namespace

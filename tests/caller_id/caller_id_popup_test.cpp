#include "server/dto/order.h"
#include "shared/components/caller_id_popup.h"
#include "shared/components/design/pos_toast.h"
#include "theme/pos_theme.h"

#include "platform/clipboard.h"
#include "platform/haptics.h"

#include "await.h"
#include "fake_customers.h"
#include "manual_clock.h"
#include "row_name.h"
#include "settled_picture.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

using namespace std::chrono_literals;
using caller_id_test::customer;
using testing_support::waitUntil;

namespace {

// 2026-01-05 12:00 UTC is the manual clock's start.
std::shared_ptr<const Order> order(OrderStatus status, std::optional<QDateTime> due,
    std::optional<QString> displayId, std::optional<QString> statusName)
{
    auto o = std::make_shared<Order>();
    o->id = QStringLiteral("o-1");
    // The number the card falls back to when the display id is blank.
    o->orderId = 1042;
    o->orderStatus = status;
    o->createdAt = QDateTime(QDate(2026, 1, 5), QTime(11, 50), Qt::UTC);
    o->dueTime = std::move(due);
    o->remoteDisplayId = std::move(displayId);
    // An empty string is still a value here: the row passing QString() gets a current status with
    // an empty name, not an order without a status.
    if (statusName) {
        OrderStatusButton current;
        current.status = status;
        current.statusName = statusName;
        o->currentStatus = current;
    }
    return o;
}

Address address(
    std::optional<QString> line1, std::optional<QString> city, std::optional<QString> postCode)
{
    Address a;
    a.line1 = std::move(line1);
    a.city = std::move(city);
    a.postCode = std::move(postCode);
    return a;
}

struct CardCase
{
    const char *name;
    // Empty for a caller nobody could be found for.
    std::optional<Customer> caller;
    QString nameLine;
    QString detailLine;
    CallerIdPopup::ChipKind chip;
    // Empty when the kind is none.
    QString chipText;
};

void PrintTo(const CardCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString kNumber = QStringLiteral("+44 7700 900123");
// Half an hour after the manual clock's start.
const QDateTime kDue = QDateTime(QDate(2026, 1, 5), QTime(12, 30), Qt::UTC);

// This and the two helpers below take the customer by value and return the changed copy, so calls
// can be nested and kAnn stays as it is for the other rows.
Customer withAddress(Customer c, Address a)
{
    c.addresses = QList<Address> { std::move(a) };
    return c;
}

// The value is text, as the rows show: "12.5" is formatted by the card, and "not a number" is
// something it has to cope with.
Customer withLifetime(Customer c, qint64 count, std::optional<QString> value)
{
    c.lifetimeOrdersCount = count;
    c.lifetimeOrdersValue = std::move(value);
    return c;
}

Customer withLastOrder(Customer c, std::shared_ptr<const Order> last)
{
    c.lastOrder = std::move(last);
    return c;
}

const Customer kAnn = customer(QStringLiteral("41"), QStringLiteral("Ann"), QStringLiteral("Lee"));

class CallerIdCard : public ::testing::TestWithParam<CardCase>
{
protected:
    // Not used by name in the test; it is here so that time stands still at its start while a card
    // is built and drawn.
    testing_support::ManualClock clock;
};

TEST_P(CallerIdCard, ShowsTheCallerAndOneChip)
{
    const CardCase &c = GetParam();
    CallerIdPopup card;
    CallerIdPopupInputs inputs;
    inputs.phoneNumber = kNumber;
    inputs.customer = c.caller;
    // The card is handed the name ready made, so the word for an unknown caller comes from the
    // test here.
    inputs.name = c.caller ? c.caller->fullName() : QStringLiteral("Unknown");
    inputs.currencySymbol = QStringLiteral("\u00a3");
    card.setInputs(inputs);
    // The lines are read before the card is shown: setInputs() alone must settle them.
    EXPECT_EQ(card.nameLine(), c.nameLine);
    EXPECT_EQ(card.detailLine(), c.detailLine);
    EXPECT_EQ(card.chipKind(), c.chip);
    EXPECT_EQ(card.chipText(), c.chipText);
    EXPECT_EQ(card.width(), CallerIdPopup::kWidth);

    card.show();
    // The picture is saved under the row's name and compared with nothing. The directory is made
    // first because saving does not create it.
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/caller_id");
    QDir().mkpath(dir);
    testing_support::settledPicture(&card).save(
        dir + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral(".png"));
}

using Chip = CallerIdPopup::ChipKind;

// A live order wins over the lifetime figures; a collected one gives way to them. " JE-77 " is
// trimmed and replaces 1042, while a blank display id leaves 1042. One order reads "1 order" and
// "12.5" becomes 12.50; with 7 orders and an unreadable value the amount is dropped; 0 orders give
// no chip. A blank first address line is skipped, so the address starts at the town. The due time
// is expected in local time, so the row holds in any time zone.
INSTANTIATE_TEST_SUITE_P(Table, CallerIdCard,
    ::testing::Values(
        CardCase { "unknown_caller", std::nullopt, "Unknown", kNumber, Chip::none, "" },
        CardCase { "live_order",
            withLastOrder(
                withLifetime(withAddress(kAnn,
                                 address(QStringLiteral("12 Mill Lane"), QStringLiteral("Demotown"),
                                     QStringLiteral("DT1 2AB"))),
                    4, QStringLiteral("80.00")),
                order(OrderStatus::inKitchen, kDue, QStringLiteral(" JE-77 "),
                    QStringLiteral("In kitchen"))),
            "Ann Lee", kNumber + " \u00b7 12 Mill Lane, Demotown, DT1 2AB", Chip::liveOrder,
            "Order #JE-77 \u00b7 In kitchen \u00b7 due "
                + kDue.toLocalTime().toString(QStringLiteral("HH:mm")) },
        CardCase { "live_order_without_display_id_status_or_due",
            withLastOrder(
                kAnn, order(OrderStatus::accepted, std::nullopt, QStringLiteral(" "), QString())),
            "Ann Lee", kNumber, Chip::liveOrder, "Order #1042" },
        CardCase { "one_order_in_pounds_when_no_currency_is_set",
            withLifetime(kAnn, 1, QStringLiteral("12.5")), "Ann Lee", kNumber, Chip::lifetime,
            "1 order \u00b7 \u00a312.50" },
        CardCase { "collected_last_order_shows_the_lifetime",
            withLastOrder(withLifetime(kAnn, 7, QStringLiteral("not a number")),
                order(OrderStatus::collected, kDue, std::nullopt, QStringLiteral("Done"))),
            "Ann Lee", kNumber, Chip::lifetime, "7 orders" },
        CardCase { "no_orders_no_chip", withLifetime(kAnn, 0, QStringLiteral("0")), "Ann Lee",
            kNumber, Chip::none, "" },
        CardCase { "blank_line1",
            withAddress(kAnn,
                address(
                    QStringLiteral("  "), QStringLiteral("Demotown"), QStringLiteral("DT1 2AB"))),
            "Ann Lee", kNumber + " \u00b7 Demotown, DT1 2AB", Chip::none, "" }),
    testing_support::rowName);

// The card in a window with a toast host, its clipboard and haptics recorded.
class CallerIdCopy : public ::testing::Test
{
protected:
    // The recorders are installed before the card exists. Toast host and card are children of the
    // window, which deletes them, so the raw pointers below own nothing.
    CallerIdCopy()
    {
        platform::Clipboard::install(&clipboard);
        platform::Haptics::install(&haptics);
        window.resize(800, 600);
        host = new PosToastHost(&window);
        card = new CallerIdPopup(&window);
        CallerIdPopupInputs inputs;
        inputs.phoneNumber = kNumber;
        inputs.name = QStringLiteral("Unknown");
        card->setInputs(inputs);
        window.show();
    }
    // Runs before the members are destroyed, so the platform is never left pointing at a recorder
    // that is gone.
    ~CallerIdCopy() override
    {
        platform::Clipboard::install(nullptr);
        platform::Haptics::install(nullptr);
    }

    // Empty when no toast is showing, which the tests use as the sign for none.
    QString toast() const { return host->current() ? host->current()->message() : QString(); }
    // The button is found by its object name, so renaming it in the card breaks these tests.
    void tapCopy()
    {
        QTest::mouseClick(
            card->findChild<QWidget *>(QStringLiteral("callerIdCopyNumber")), Qt::LeftButton);
    }

    platform::RecordingClipboard clipboard;
    platform::RecordingHaptics haptics;
    // Declared after the recorders, so the window and the card in it are destroyed first.
    QWidget window;
    PosToastHost *host;
    CallerIdPopup *card;
};

TEST_F(CallerIdCopy, CopiesTheNumberAndSaysSo)
{
    tapCopy();
    // The toast comes only once the copy has finished, so it is waited for and not read straight
    // after the tap.
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("Number copied"));
    EXPECT_EQ(clipboard.copied, QStringList { kNumber });
    EXPECT_EQ(haptics.lightImpacts, 1);
    EXPECT_TRUE(card->isVisible());
}

TEST_F(CallerIdCopy, AFailedCopySaysSoAndChangesNothingElse)
{
    // Makes the copy end in an error, which must show as an error toast and leave the card open.
    clipboard.failWith = QStringLiteral("no owner");
    tapCopy();
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("Could not copy the number"));
    EXPECT_EQ(host->current()->kind(), PosToastKind::error);
    EXPECT_TRUE(card->isVisible());
}

TEST_F(CallerIdCopy, ACopyFinishingAfterTheCardWentShowsNoToast)
{
    clipboard.hold = true;
    tapCopy();
    // Makes sure the copy is really under way before the card is hidden; otherwise the test would
    // not reach the case it is for.
    ASSERT_EQ(clipboard.heldCount(), 1);
    card->hide();
    clipboard.release();
    // An empty toast means something only after the copy has ended, so the recorded text is waited
    // for first. The number still reaches the clipboard; only the message is left out.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !clipboard.copied.isEmpty(); }));
    EXPECT_EQ(clipboard.copied, QStringList { kNumber });
    EXPECT_TRUE(toast().isEmpty());
}

} // namespace

/*
 * Checks the bills made for each guest when a table splits its order by items: own lines, a share
 * of the shared lines, and a share of charges, discounts and earlier payments. A saved plan is
 * restored into the payment state, which then computes the bills or hands them to the printer
 * hook. The tests build on one order of 42.00 in items and one plan, whose item shares are 2700,
 * 1200 and 300 pence. Amounts go into the order in pounds and come out of the bills in pence.
 */
#include "payment_fixture.h"

#include "peripheral/escpos/guest_bill.h"
#include "server/app_http_exception.h"

#include "row_name.h"

#include <ostream>

namespace payment_test {
namespace {

// The price is the total of the whole line, not of one unit: two burgers are passed as 24, and the
// bill expects 2400 pence for both.
CartItem billLine(const char *id, const char *name, qint64 quantity, double total)
{
    CartItem item;
    item.id = QString::fromLatin1(id);
    item.name = QString::fromLatin1(name);
    item.quantity = quantity;
    item.price = total;
    return item;
}

Charge charge(ChargeType type, double amount)
{
    Charge c;
    c.amount = amount;
    c.chargeType = EnumValue<ChargeType>(type);
    return c;
}

// Order 101: two burgers (24.00), three portions of chips (9.00) and a salad (9.00), 42.00 of
// items, at the given total and due.
Order billedOrder(double total, double due)
{
    // The total is passed in, not summed from the lines, so a caller that adds charges or a
    // discount must give a total that includes them.
    Order o = order(total, due);
    o.cartItems = QList<CartItem> { billLine("A", "Burger", 2, 24), billLine("B", "Chips", 3, 9),
        billLine("C", "Salad", 1, 9) };
    return o;
}

// Guest 1 had both burgers and guest 2 the salad; the chips are shared by the three guests.
SavedItemSplit burgersAndSalad(QList<MinorUnits> paid, QList<std::optional<QString>> methods)
{
    SavedItemSplit saved;
    // A unit is named by its line id and an index from 0, and owners maps it to a guest index from
    // 0. The three B units have no owner, which is what makes the chips shared. The number of paid
    // guests is taken from the list here, before the list is moved from below.
    saved.split = { { "guests", 3 }, { "owners", { { "A#0", 0 }, { "A#1", 0 }, { "C#0", 1 } } },
        { "paid", int(paid.size()) }, { "units", { "A#0", "A#1", "B#0", "B#1", "B#2", "C#0" } } };
    saved.paidPennies = std::move(paid);
    saved.paidMethods = std::move(methods);
    saved.savedAt = QDateTime::currentDateTimeUtc();
    return saved;
}

class GuestBills : public PaymentFixture
{
protected:
    // The dialog opened on the order with the plan saved for it; the bills of the plan it holds.
    QList<GuestBill> billsFor(Order shown, const SavedItemSplit &saved)
    {
        // The plan has to be saved before the restore, which looks it up under the order's id.
        plans->save(QStringLiteral("101"), saved);
        open(std::move(shown), cash()).restoreItemSplit();
        const std::optional<ItemSplit> plan = state->itemSplitToEdit();
        // An ASSERT cannot be used in a function that returns a value. Without a plan the empty
        // list goes back, and the size check in the calling test stops it there.
        EXPECT_TRUE(plan.has_value());
        return plan ? state->guestBills(*plan) : QList<GuestBill> {};
    }
};

TEST_F(GuestBills, OwnUnitsOfALineMakeOneLineAndSharedLinesAreCountedInTheCaption)
{
    const QList<GuestBill> bills = billsFor(billedOrder(42, 42), burgersAndSalad({}, {}));
    ASSERT_EQ(bills.size(), 3);
    ASSERT_EQ(bills[0].lines.size(), 1);
    EXPECT_EQ(bills[0].lines[0].quantity, 2);
    EXPECT_EQ(bills[0].lines[0].name, QStringLiteral("Burger"));
    EXPECT_EQ(bills[0].lines[0].amount, 2400);
    ASSERT_EQ(bills[1].lines.size(), 1);
    EXPECT_EQ(bills[1].lines[0].amount, 900);
    EXPECT_TRUE(bills[2].lines.isEmpty());
    MinorUnits owed = 0;
    for (const GuestBill &bill : bills) {
        EXPECT_EQ(bill.guestCount, 3);
        EXPECT_EQ(bill.sharedLabels, QStringList { QStringLiteral("3 x Chips") });
        // 900 pence of chips over three guests is 300 each, also for guest 3, who has no line of
        // their own.
        EXPECT_EQ(bill.sharedAmount, 300);
        EXPECT_TRUE(bill.extras.isEmpty());
        EXPECT_EQ(bill.tableTotal, 4200);
        EXPECT_FALSE(bill.paid);
        EXPECT_FALSE(bill.paidWith.has_value());
        owed += bill.guestTotal;
    }
    // Two burgers and a third of the chips: 2400 + 300. Guest 2 owes 900 + 300 and guest 3 owes
    // 300, which brings the sum to 4200.
    EXPECT_EQ(bills[0].guestTotal, 2700);
    EXPECT_EQ(owed, 4200) << "the guests' totals are the balance, to the penny";
}

// What the order adds to or takes off its items, and the rows guest 1's bill gives it: charges
// and a discount are rows of their own, each shared by the same weights, never netted.
struct ExtrasRow
{
    const char *name;
    QList<Charge> charges;
    double discount;
    double total;
    QList<GuestBillExtra> firstGuest;
    // Last and with a default, so that the rows where nothing was paid before can leave it out.
    double paidBefore = 0; // at the hub, before the table split
};

void PrintTo(const ExtrasRow &row, std::ostream *out)
{
    *out << row.name;
}

class ExtrasCases : public GuestBills, public ::testing::WithParamInterface<ExtrasRow>
{
};

TEST_P(ExtrasCases, AreRowsCaptionedByWhatTheOrderCarries)
{
    // What was paid before lowers only the due, while the total stays. With 45.12 and 10 paid, the
    // guests have 35.12 left to share.
    Order shown = billedOrder(GetParam().total, GetParam().total - GetParam().paidBefore);
    shown.charges = GetParam().charges;
    shown.discount = GetParam().discount;
    const QList<GuestBill> bills = billsFor(shown, burgersAndSalad({}, {}));
    ASSERT_EQ(bills.size(), 3);
    EXPECT_EQ(bills[0].extras, GetParam().firstGuest);
    MinorUnits sum = 0;
    for (const GuestBill &bill : bills) {
        // Adds up the bill as a guest would read it: shared part, own lines and extras, where
        // discounts and earlier payments are negative. A row missing from the bill or counted
        // twice shows up here.
        MinorUnits parts = bill.sharedAmount;
        for (const GuestBillLine &line : bill.lines) {
            parts += line.amount;
        }
        for (const GuestBillExtra &extra : bill.extras) {
            parts += extra.amount;
        }
        EXPECT_EQ(parts, bill.guestTotal) << "guest " << bill.guestIndex + 1;
        sum += bill.guestTotal;
    }
    // The shares are rounded to whole pence for each guest, so this checks that no penny is lost
    // or added across the table.
    EXPECT_EQ(sum, money::fromDecimal(GetParam().total - GetParam().paidBefore));
}

// Guest 1 carries 2700 of the 4200 pence of items, and each extra is shared in that ratio. A
// delivery charge of 300 gives 300 * 2700 / 4200 = 192.86, so 193; a discount of 420 gives exactly
// 270. Two charges are merged into one "Charges" row: 450 gives 289. A total below the items with
// no discount on the order is captioned "Paid earlier".
INSTANTIATE_TEST_SUITE_P(Extras, ExtrasCases,
    ::testing::Values(ExtrasRow { "OneDeliveryCharge", { charge(ChargeType::delivery, 3) }, 0, 45,
                          { { QStringLiteral("Delivery"), 193 } } },
        ExtrasRow { "DeliveryAndService",
            { charge(ChargeType::delivery, 3), charge(ChargeType::service, 1.5) }, 0, 46.5,
            { { QStringLiteral("Charges"), 289 } } },
        ExtrasRow { "LessThanTheItemsWithoutADiscount", {}, 0, 39,
            { { QStringLiteral("Paid earlier"), -193 } } },
        ExtrasRow { "ADiscount", {}, 4.2, 37.8, { { QStringLiteral("Discount"), -270 } } },
        ExtrasRow { "AServiceChargeAndADiscount", { charge(ChargeType::service, 3.12) }, 2, 43.12,
            { { QStringLiteral("Service charge"), 201 }, { QStringLiteral("Discount"), -129 } } },
        ExtrasRow { "AServiceChargeAndPaidBeforeTheSplit", { charge(ChargeType::service, 3.12) }, 0,
            45.12,
            { { QStringLiteral("Service charge"), 201 }, { QStringLiteral("Paid earlier"), -643 } },
            10 }),
    testing_support::rowName);

// How a paid guest's leg was taken, and what their bill says.
struct PaidWithRow
{
    const char *name;
    // The tender as the saved plan words it; nullopt stands for a leg whose tender was not saved.
    std::optional<QString> word;
    std::optional<QString> caption;
};

void PrintTo(const PaidWithRow &row, std::ostream *out)
{
    *out << row.name;
}

class PaidWithCases : public GuestBills, public ::testing::WithParamInterface<PaidWithRow>
{
};

TEST_P(PaidWithCases, NameTheTender)
{
    // Guest 1 has paid 2700 of the 4200, so the order is due 15.00, and the other two bills must
    // add up to just that.
    const QList<GuestBill> bills
        = billsFor(billedOrder(42, 15), burgersAndSalad({ 2700 }, { GetParam().word }));
    ASSERT_EQ(bills.size(), 3);
    EXPECT_TRUE(bills[0].paid);
    EXPECT_EQ(bills[0].guestTotal, 2700);
    EXPECT_EQ(bills[0].paidWith, GetParam().caption);
    EXPECT_FALSE(bills[1].paid);
    EXPECT_EQ(bills[1].paidWith, std::nullopt);
    EXPECT_EQ(bills[1].guestTotal + bills[2].guestTotal, 1500);
}

INSTANTIATE_TEST_SUITE_P(Tenders, PaidWithCases,
    ::testing::Values(
        PaidWithRow { "CardReader", QStringLiteral("card reader"), QStringLiteral("Card") },
        PaidWithRow { "PayLater", QStringLiteral("pay later"), QStringLiteral("Pay later") },
        PaidWithRow { "Cash", QStringLiteral("cash"), QStringLiteral("Cash") },
        PaidWithRow { "NotRecorded", std::nullopt, std::nullopt }),
    testing_support::rowName);

// What the receipt read and the printer do, and what the split dialog is told.
struct PrintRow
{
    const char *name;
    int receiptStatus;
    // A row that only throws has to spell out its bool return type, since a lambda deduced as void
    // does not convert to this function type.
    std::function<bool()> printer; // throws for a failure
    std::optional<QString> answer;
    // Tells which order reached the printer: the receipt and the order held by the dialog carry
    // different notes.
    QString printedNotes; // of the order the bills were printed with
};

void PrintTo(const PrintRow &row, std::ostream *out)
{
    *out << row.name;
}

class PrintCases : public GuestBills, public ::testing::WithParamInterface<PrintRow>
{
};

TEST_P(PrintCases, AnswerWithWhatStaffNeedToKnow)
{
    server.on("GET", "/api/v3/receipts/101",
        FakeResponse::json(R"({"data":{"id":"101","type":"order","attributes":{"order_id":12,
            "created_at":"2026-12-14T10:00:00Z","notes":"from the receipt","total":42},
            "relationships":{}}})",
            GetParam().receiptStatus));
    std::optional<Order> printedWith;
    // Starts at -1 so that a hook that was never called differs from one called with no bills.
    qsizetype billCount = -1;
    const std::function<bool()> printer = GetParam().printer;
    // The hook writes to locals of this test by reference, so printing has to end before they go
    // out of scope; awaitTask below waits for it.
    printBills = [&](Order with, QList<GuestBill> bills) -> QCoro::Task<bool> {
        printedWith = with;
        billCount = bills.size();
        co_return printer();
    };
    Order shown = billedOrder(42, 42);
    shown.notes = QStringLiteral("held by the dialog");
    plans->save(QStringLiteral("101"), burgersAndSalad({}, {}));
    PaymentState &s = open(shown, cash());
    s.restoreItemSplit();
    const std::optional<ItemSplit> plan = s.itemSplitToEdit();
    ASSERT_TRUE(plan.has_value());

    // nullopt means the bills printed and staff need no message.
    EXPECT_EQ(awaitTask(s.printGuestBills(*plan)), GetParam().answer);
    ASSERT_TRUE(printedWith.has_value());
    EXPECT_EQ(printedWith->notes, GetParam().printedNotes);
    EXPECT_EQ(billCount, 3);
    EXPECT_TRUE(errorToasts.isEmpty()) << "the split dialog's own line is all staff see";
}

const QString kMayNotHavePrinted
    = QStringLiteral("The bills may not have printed. Check the customer printer.");

// A failed receipt read does not stop the printing: the bills go out with the order the dialog
// holds, and staff are told nothing. A printer that returns false gets the general warning, while
// a thrown error shows its own text, with a leading "Exception: " removed.
INSTANTIATE_TEST_SUITE_P(Prints, PrintCases,
    ::testing::Values(PrintRow { "Printed", 200, [] { return true; }, std::nullopt,
                          QStringLiteral("from the receipt") },
        PrintRow { "PrinterSaysNo", 200, [] { return false; }, kMayNotHavePrinted,
            QStringLiteral("from the receipt") },
        PrintRow { "ReceiptReadFails", 500, [] { return true; }, std::nullopt,
            QStringLiteral("held by the dialog") },
        PrintRow { "ServerRefusal", 200,
            []() -> bool { throw ApiException(QStringLiteral("Printing is switched off")); },
            QStringLiteral("Printing is switched off"), QStringLiteral("from the receipt") },
        PrintRow { "OtherFailure", 200,
            []() -> bool { throw std::runtime_error("Exception: print history is full"); },
            QStringLiteral("print history is full"), QStringLiteral("from the receipt") }),
    testing_support::rowName);

} // namespace
} // namespace payment_test

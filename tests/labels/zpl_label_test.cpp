// ZPL labels: golden stickers, their texts, and label printing against fake printers on 127.0.0.1.
#include "receipt_orders.h"
#include "transport_fixture.h"

#include "config/config_errors.h"
#include "peripheral/labels/zpl_label_generator.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/printer_exceptions.h"
#include "server/dto/terminal_details.h"

#include "manual_clock.h"
#include "row_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace receipt_orders;
using labels::ZplLabelGenerator;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

// Golden label files live in tests/fixtures/zpl. POS_UPDATE_GOLDEN=1 rewrites them from what the
// code produces now (review the difference before committing it).
::testing::AssertionResult matchesZplGolden(const QString &actual, const QString &name)
{
    // The fixtures directory is a macro that expands to a string literal, so the compiler joins it
    // with the subfolder. Callers pass the name without its extension.
    const QString path = QStringLiteral(POS_TEST_FIXTURES_DIR "/zpl/") + name + ".zpl";
    QFile file(path);
    // An unset variable reads as 0, so the comparison is the default. In rewrite mode the function
    // returns success without comparing anything.
    if (qEnvironmentVariableIntValue("POS_UPDATE_GOLDEN") == 1) {
        // `WriteOnly` empties an existing file, so the old label is replaced completely. `write`
        // returns -1 on failure, which is why the result is tested against zero.
        if (!file.open(QIODevice::WriteOnly) || file.write(actual.toUtf8()) < 0) {
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        }
        return ::testing::AssertionSuccess();
    }
    // A golden file that does not exist fails the test; it is created only in rewrite mode.
    if (!file.open(QIODevice::ReadOnly)) {
        return ::testing::AssertionFailure() << "missing golden file " << path.toStdString();
    }
    // The file is opened without text translation and decoded with the encoding used for writing,
    // so line endings must match too.
    const QString expected = QString::fromUtf8(file.readAll());
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << name.toStdString() << " differs:\n--- expected\n"
                                         << expected.toStdString() << "--- got\n"
                                         << actual.toStdString();
}

Product menuProduct(const QString &name, const QStringList &allergens)
{
    Product p;
    p.name = name;
    QList<Tag> tags;
    for (const QString &a : allergens) {
        Tag t;
        t.name = a;
        // The flag marks the tag as an allergen.
        t.allergen = true;
        tags.append(t);
    }
    p.tags = tags;
    return p;
}

// `primary` stays unset for a whole pizza. The halves of a shared pizza set it to true or false.
OrderProduct pizza(const QString &name, qint64 quantity, std::optional<bool> primary = {})
{
    OrderProduct p = product(name, quantity, 9.5);
    p.product = menuProduct(name, { "Gluten", "Dairy" });
    p.primary = primary;
    return p;
}

// A collection of a pizza with cheese added and onions and peppers taken off.
Order collection()
{
    Order o = paidByCard();
    o.orderType = OrderType::collection;
    // These two times give the "Placed 12:05 - Due 12:30" line expected further down, read in UTC.
    o.createdAt = at(5, 12, 5);
    o.dueTime = at(5, 12, 30);
    Customer c;
    c.firstName = QStringLiteral("Ann");
    c.lastName = QStringLiteral("Lee");
    // The punctuation is there on purpose: the label shows the last four digits, 0123, although
    // the number is written with a dash inside them.
    c.mobile = QStringLiteral("+44 (7700) 900-123");
    o.customer = c;
    OrderProduct p = pizza(QStringLiteral("Margherita"), 1);
    // The surrounding spaces test trimming: the added line is expected to start with "Large"
    // directly.
    p.attributeName = QStringLiteral(" Large ");
    // A quantity of 0 means the option was taken off. Cheese therefore appears as "Cheese x2" on
    // the added line, while onions and peppers appear among the removed names.
    p.orderProductOptionValues = { option(QStringLiteral("Cheese"), 2, 1.0),
        option(QStringLiteral("Onions"), 0, 0), option(QStringLiteral("Peppers"), 0, 0) };
    // The line price is the pizza plus two portions of cheese: 9.5 + 2 × 1.0 = 11.5.
    o.cartItems = QList<CartItem> { line(QStringLiteral("Pizza"), 1, 11.5, { p }) };
    return o;
}

// A delivery of a half-and-half pizza, two of them, unpaid.
Order halfAndHalfDelivery()
{
    Order o = paidByCard();
    o.orderType = OrderType::delivery;
    // Overrides the paid status that the base order comes with.
    o.paymentStatus = PaymentStatus::unpaid;
    o.total = 12.5;
    Customer c;
    c.firstName = QStringLiteral("Ann");
    c.lastName = QStringLiteral("Lee");
    c.mobile = QStringLiteral("07700 900123");
    o.customer = c;
    Address a;
    a.line1 = QStringLiteral("12 High Street");
    // The fraction sign puts a character outside ASCII into the address.
    a.line2 = QStringLiteral("Flat \u00BD");
    a.city = QStringLiteral("Leeds");
    a.postCode = QStringLiteral("LS1 4AB");
    o.address = a;
    // Both halves sit in one cart line with the same quantity. The primary half is deliberately
    // second, so list order and the primary flag disagree.
    OrderProduct first = pizza(QStringLiteral("Hawaiian"), 2, false);
    first.orderProductOptionValues = { option(QStringLiteral("Pineapple"), 0, 0) };
    // Removes the allergens that `pizza` adds, so that only the other half carries Gluten and
    // Dairy. The dereference is valid because `pizza` has set the product.
    first.product->tags = QList<Tag> {};
    OrderProduct second = pizza(QStringLiteral("Margherita"), 2, true);
    second.attributeName = QStringLiteral("Large");
    second.orderProductOptionValues = { option(QStringLiteral("Basil"), 1, 0.5) };
    // Two pizzas at 9.5 make 19.0; the halves are not charged separately.
    o.cartItems
        = QList<CartItem> { line(QStringLiteral("Half and half"), 2, 19.0, { first, second }) };
    return o;
}

class ZplLabels : public ::testing::Test
{
protected:
    // The generator keeps its time zone in static state, so each test sets it and resets it
    // afterwards. Without the reset, the zone would carry over into other tests in the same
    // process.
    void SetUp() override { ZplLabelGenerator::setTimeZone(QTimeZone::utc()); }
    void TearDown() override { ZplLabelGenerator::setTimeZone(std::nullopt); }
};

TEST_F(ZplLabels, ItemLabelMatchesItsGolden)
{
    const Order o = collection();
    // A reference into the order, which must stay alive until the label has been built.
    const CartItem &item = o.cartItems->first();
    EXPECT_TRUE(matchesZplGolden(
        ZplLabelGenerator::buildItemLabel(item, 2, 3, o, item.orderProducts.first()), "item"));
}

TEST_F(ZplLabels, HalfAndHalfAndDeliveryHeaderMatchTheirGoldens)
{
    // The filter accepts every product, so neither half is left out of the labels.
    const QStringList labels = ZplLabelGenerator::buildLabelSequence(
        QStringLiteral("\u00A3"), halfAndHalfDelivery(), [](const OrderProduct &) { return true; });
    // Two units give two labels and the delivery adds a header: 1 + 2 = 3. Labelling each half
    // separately would give 1 + 4 = 5.
    ASSERT_EQ(labels.size(), 3) << "a header, then one label per unit of the pair";
    EXPECT_TRUE(matchesZplGolden(labels.at(0), "delivery_header"));
    EXPECT_TRUE(matchesZplGolden(labels.at(1), "half_and_half"));
    // The second unit reads 2/2 although it is the third label, so the header is not counted in
    // the numbering.
    EXPECT_TRUE(labels.at(2).contains("^FR^FD2/2^FS"));
}

TEST_F(ZplLabels, TestLabelMatchesItsGolden)
{
    // Time and zone are passed in, so the golden file does not depend on when or where the test
    // runs.
    EXPECT_TRUE(matchesZplGolden(
        ZplLabelGenerator::buildTestLabel(at(5, 9, 15), QTimeZone::utc()), "test_label"));
}

struct TextCase
{
    const char *name;
    // Held as a function so that the text is produced inside the test body, after the time zone
    // has been set, and not while the table is being built.
    std::function<QString()> text;
    QString expected;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class ZplTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ZplTexts, ReadAsStaffExpect)
{
    // This suite does not derive from `ZplLabels`, so it sets and resets the shared zone itself.
    // The check in between is an EXPECT, so a mismatch does not skip the reset.
    ZplLabelGenerator::setTimeZone(QTimeZone::utc());
    EXPECT_EQ(GetParam().text(), GetParam().expected);
    ZplLabelGenerator::setTimeZone(std::nullopt);
}

// The escape row covers several rules at once: `^`, `~` and the backslash become spaces, the line
// break disappears, the pound sign becomes "GBP ", the emoji is dropped and the curly apostrophe
// becomes a straight one. That turns the input into "a b c dGBP 5 '". The allergen row covers a
// product with no tags, where the label refers to the menu and does not claim that there are none.
INSTANTIATE_TEST_SUITE_P(Labels, ZplTexts,
    ::testing::Values(
        TextCase { "escape removes commands and odd characters",
            [] { return ZplLabelGenerator::escapeZpl("a^b~c\\d\n\u00A35 \U0001F355\u2019"); },
            "a b c dGBP 5 '" },
        TextCase { "handoff phone on a collection",
            [] {
                return ZplLabelGenerator::escapeZpl(
                    ZplLabelGenerator::typeTagWithHandoffPhone(collection()));
            },
            "COLLECTION - ...0123" },
        TextCase { "removed options",
            [] {
                return QString("NO ")
                    + ZplLabelGenerator::formatRemovedNames(
                        collection().cartItems->first().orderProducts.first())
                          .join(", ")
                          .toUpper();
            },
            "NO ONIONS, PEPPERS" },
        TextCase { "added line",
            [] {
                return ZplLabelGenerator::formatAddedLine(
                    collection().cartItems->first().orderProducts.first());
            },
            "Large  + Cheese x2" },
        TextCase { "timestamp",
            [] {
                return ZplLabelGenerator::escapeZpl(
                    ZplLabelGenerator::formatTimestampLine(collection(), QTimeZone::utc()));
            },
            "Placed 12:05 - Due 12:30" },
        TextCase { "no allergen tags",
            [] { return ZplLabelGenerator::formatAllergens(product("Cola", 1, 1)); },
            "Check menu for allergens" }),
    testing_support::rowName);

const QString kLabelIp = QStringLiteral("10.7.0.9");

class LabelPrinting : public TransportTest
{
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        registerTerminal(true, false);
        // Connections to the made-up label printer address end up at the fake's port.
        routes.insert(kLabelIp, Route { labelPrinter.port(), closed.port() });
        // The id P has to match the printer listed on the terminal and the one named by the
        // product; the address is looked up through it.
        awaitTask(config->setLabelPrinterIp(QStringLiteral("P"), kLabelIp));
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        // The presenter holds `this`, so it must be removed before the fixture is destroyed.
        PrinterService::setPrintingToastPresenter({});
        TransportTest::TearDown();
    }

    void registerTerminal(bool labels, bool duplicate)
    {
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->apiKey = QStringLiteral("key");
        terminal->labelPrinter = labels;
        LabelPrinter p;
        p.id = QStringLiteral("P");
        p.name = QStringLiteral("Bench");
        p.duplicate = duplicate;
        // P is the one printer the terminal knows, and the name "Bench" in the print records comes
        // from here.
        terminal->labelPrinters = QList<LabelPrinter> { p };
        awaitTask(config->registerTerminal(terminal));
    }

    static Order threeUnitsForP()
    {
        Order o = paidByCard();
        OrderProduct p = pizza(QStringLiteral("Margherita"), 3);
        // The product's entry carries only the id, with no name or duplicate flag, so both must
        // come from the registered terminal.
        LabelPrinter printer;
        printer.id = QStringLiteral("P");
        p.labelPrinters = QList<LabelPrinter> { printer };
        // The quantity is set on the product and on the line alike; 3 × 9.5 = 28.5.
        o.cartItems = QList<CartItem> { line(QStringLiteral("Pizza"), 3, 28.5, { p }) };
        return o;
    }

    FakePrinter labelPrinter;
    testing_support::ManualClock clock;
    QStringList toasts;
};

TEST_F(LabelPrinting, DuplicatePrinterGetsTheWholeSequenceTwice)
{
    // Registers the terminal again with duplicates on, before the service is made.
    registerTerminal(true, true);
    const auto service = makeService();
    EXPECT_TRUE(awaitTask(service->printLabel(threeUnitsForP())));
    // Reachability probes open connections as well, so the total is not known beforehand. The test
    // waits until every opened connection has closed.
    ASSERT_TRUE(waitUntil(
        [this] { return labelPrinter.closedConnectionCount() == labelPrinter.connectionCount(); }));
    QList<PrintDeliveryRecord> records = awaitTask(service->getPrintDeliveries());
    std::sort(records.begin(), records.end(),
        [](const auto &a, const auto &b) { return a.destination < b.destination; });
    QStringList rows;
    for (const PrintDeliveryRecord &r : records) {
        rows << r.destination + "|" + r.printerName.value_or(QString()) + "|"
                + printDeliveryStatusName(r.status);
    }
    // A destination is "label", the printer id, the copy and the label, both counted from 0, while
    // the name counts from 1. `label:P:1:2` is thus label 3 of copy 2.
    EXPECT_EQ(rows,
        QStringList({ "label:P:0:0|Bench \u2014 label 1, copy 1|dispatched",
            "label:P:0:1|Bench \u2014 label 2, copy 1|dispatched",
            "label:P:0:2|Bench \u2014 label 3, copy 1|dispatched",
            "label:P:1:0|Bench \u2014 label 1, copy 2|dispatched",
            "label:P:1:1|Bench \u2014 label 2, copy 2|dispatched",
            "label:P:1:2|Bench \u2014 label 3, copy 2|dispatched" }));
    QList<QByteArray> sent = labelPrinter.connections();
    sent.removeIf([](const QByteArray &bytes) { return bytes.isEmpty(); }); // reachability probes
    ASSERT_EQ(sent.size(), 6);
    // Each label has its own connection. Indexes 0 to 2 hold the first copy and 3 to 5 the second,
    // so 0 and 3 carry the same label.
    EXPECT_TRUE(sent.at(0).contains("^FR^FD1/3^FS"));
    EXPECT_TRUE(sent.at(2).contains("^FR^FD3/3^FS"));
    EXPECT_EQ(sent.at(0), sent.at(3)) << "the second copy repeats the sequence";
}

// A large order is recorded whole before its first label is sent, so Print history shows every
// label whatever stops the run, and the next run prints the rest once.
TEST_F(LabelPrinting, LargeOrderIsRecordedWholeAndFinishedByTheNextRun)
{
    Order big = threeUnitsForP();
    // Both quantities change together, as in the order this one is built from.
    big.cartItems->first().orderProducts.first().quantity = 45;
    big.cartItems->first().quantity = 45;
    labelPrinter.setMode(FakePrinter::Mode::Refuse);
    const auto service = makeService();
    // Both runs use the same job name, which lets the second find the first one's records. The
    // total stays at 45 instead of growing to 90.
    const PrintContext run { QStringLiteral("labels-of-45"), std::nullopt };
    EXPECT_FALSE(awaitTask(service->printLabel(big, run)));
    const QList<PrintDeliveryRecord> open = awaitTask(service->getPrintDeliveries());
    EXPECT_EQ(open.size(), 45) << "every label recorded, printed or not";

    // The same service and order are used again; only the printer's behaviour changes between the
    // runs.
    labelPrinter.setMode(FakePrinter::Mode::Accept);
    EXPECT_TRUE(awaitTask(service->printLabel(big, run)));
    const QList<PrintDeliveryRecord> all = awaitTask(service->getPrintDeliveries());
    ASSERT_EQ(all.size(), 45);
    for (const PrintDeliveryRecord &r : all) {
        EXPECT_EQ(r.status, PrintDeliveryStatus::dispatched) << r.destination.toStdString();
    }
    ASSERT_TRUE(waitUntil(
        [this] { return labelPrinter.closedConnectionCount() == labelPrinter.connectionCount(); }));
    QList<QByteArray> sent = labelPrinter.connections();
    // Connections that carried no bytes are dropped, so what remains is one entry per printed
    // label.
    sent.removeIf([](const QByteArray &bytes) { return bytes.isEmpty(); });
    EXPECT_EQ(sent.size(), 45) << "every label once";
}

TEST_F(LabelPrinting, RefusingLabelPrinterLeavesRecordsToRetry)
{
    labelPrinter.setMode(FakePrinter::Mode::Refuse);
    const auto service = makeService();
    EXPECT_FALSE(awaitTask(service->printLabel(threeUnitsForP())));
    const QList<PrintDeliveryRecord> records = awaitTask(service->getPrintDeliveries());
    ASSERT_EQ(records.size(), 3);
    for (const PrintDeliveryRecord &r : records) {
        // The failed labels stay open in the ledger, which is what allows them to be printed
        // later.
        EXPECT_TRUE(isOpenPrintDelivery(r.status)) << r.destination.toStdString();
    }
    // Three labels fail, but staff see one toast for the whole run.
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(LabelPrinting, ProductsGoToEveryLabelPrinterTheyNameAndTheRestToTheSingleAddress)
{
    awaitTask(config->setLabelPrinterIp(QStringLiteral("Q"), QStringLiteral("10.7.0.10")));
    // Sets the single address that is used for products naming no label printer, next to the
    // addresses stored by id.
    awaitTask(config->setLabelPrinter(QStringLiteral("10.7.0.11")));
    Order o = paidByCard();
    OrderProduct both = pizza(QStringLiteral("Margherita"), 1);
    LabelPrinter p;
    p.id = QStringLiteral("P");
    LabelPrinter q;
    q.id = QStringLiteral("Q");
    both.labelPrinters = QList<LabelPrinter> { p, q };
    // `pizza` sets no label printers, which is what makes this product unrouted.
    const OrderProduct unrouted = pizza(QStringLiteral("Garlic bread"), 1);
    o.cartItems = QList<CartItem> { line(QStringLiteral("Pizza"), 1, 9.5, { both }),
        line(QStringLiteral("Bread"), 1, 3.0, { unrouted }) };
    const auto service = makeService();
    // The result is not checked, and the rows below leave out the status: only P's address has a
    // route to a fake here, and the test is about where labels are addressed.
    awaitTask(service->printLabel(o));
    QStringList rows;
    for (const PrintDeliveryRecord &r : awaitTask(service->getPrintDeliveries())) {
        rows << r.destination + "|" + r.printerName.value_or(QString()) + "|"
                + r.target.value_or(QString());
    }
    rows.sort();
    // The first product gives one label for each printer it names; the second goes to the single
    // address under the id `__legacy__`. Q is not among the terminal's printers, so its name falls
    // back to "Label printer".
    EXPECT_EQ(rows,
        QStringList({ "label:P:0:0|Bench \u2014 label 1, copy 1|10.7.0.9",
            "label:Q:0:0|Label printer \u2014 label 1, copy 1|10.7.0.10",
            "label:__legacy__:0:0|Label printer \u2014 label 1, copy 1|10.7.0.11" }));
}

TEST_F(LabelPrinting, NothingWithoutTheTerminalsLabelFlag)
{
    // P is still listed on the terminal and still has its address, so the flag alone has to stop
    // the labels.
    registerTerminal(false, false);
    const auto service = makeService();
    EXPECT_FALSE(awaitTask(service->printLabel(threeUnitsForP())));
    EXPECT_TRUE(awaitTask(service->getPrintDeliveries()).isEmpty());
    EXPECT_EQ(labelPrinter.connectionCount(), 0);
}

TEST_F(LabelPrinting, TerminalChangedWhilePreparingSendsNothing)
{
    const auto service = makeService();
    // The context names terminal T0 while T1 is registered, so the job is rejected with an
    // exception before the printer is contacted.
    const PrintContext stale { std::nullopt, QStringLiteral(R"(["x",null,"T0"])") };
    EXPECT_THAT([&] { awaitTask(service->printLabel(threeUnitsForP(), stale)); },
        testing::ThrowsMessage<StateError>(
            testing::StrEq("Terminal changed while preparing this print job.")));
    EXPECT_EQ(labelPrinter.connectionCount(), 0);
}

TEST_F(LabelPrinting, TestLabelWithoutAddressOnlyShowsTheToast)
{
    const auto service = makeService();
    awaitTask(service->printTestLabel(QString()));
    // The toast is the only outcome: with an empty address no connection is attempted.
    EXPECT_EQ(toasts, QStringList { "Please select a Label Printer in Settings" });
    EXPECT_EQ(labelPrinter.connectionCount(), 0);
}

} // namespace

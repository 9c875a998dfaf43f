/*
 * Checks which actions an order offers: the print sheet, the "more" menu, and the rules on which
 * statuses may be failed or edited. An OrderActionContext carries the terminal and the print
 * records; the builders turn these and the order's state into PosActionSheetItem lists, which
 * describe flattens to text for comparison. Most tests build the context by hand, while
 * CurrentContext fills it from the app configuration and the global ControllerRegistry, which
 * therefore has to be cleared around it.
 */
#include "await.h"
#include "config_asset.h"
#include "row_name.h"
#include "temp_dir.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/controller_registry.h"
#include "server/dto/terminal_details.h"
#include "shared/components/order_panel/order_details_footer.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace order_details_footer;

// "label|subtitle|detail|destructive" per item.
QStringList describe(const QList<PosActionSheetItem> &items)
{
    QStringList out;
    for (const PosActionSheetItem &item : items) {
        // An empty field leaves nothing between its bars, so "Edit order|back to till||" has a
        // subtitle but no detail and is not destructive.
        out << QStringList { item.label, item.subtitle, item.detail,
            item.destructive ? QStringLiteral("destructive") : QString() }
                   .join(QLatin1Char('|'));
    }
    return out;
}

// Builds a terminal from its print flags and printer counts. A count of nullopt leaves the printer
// list as the default constructor made it, while 0 stores a list that is present but empty; the
// print sheet treats the two differently for the kitchen.
std::shared_ptr<TerminalDetails> terminal(bool customer, bool kitchen, std::optional<int> kitchens,
    bool dispatch, bool label, std::optional<int> labels)
{
    auto t = std::make_shared<TerminalDetails>();
    t->customerReceipt = customer;
    t->kitchen = kitchen;
    if (kitchens) {
        t->kitchenPrinters = QList<KitchenPrinter>(*kitchens, KitchenPrinter());
    }
    t->dispatchPrinter = dispatch;
    t->labelPrinter = label;
    if (labels) {
        t->labelPrinters = QList<LabelPrinter>(*labels, LabelPrinter());
    }
    return t;
}

// One row of the print sheet table. A null terminal stands for none being registered.
struct PrintCase
{
    const char *name;
    std::shared_ptr<TerminalDetails> terminal;
    QStringList expected;
};

// Has to share a namespace with PrintCase for GoogleTest to find it; the same goes for the
// MoreCase overload below.
void PrintTo(const PrintCase &c, std::ostream *os)
{
    *os << c.name;
}

class PrintSheetItems : public ::testing::TestWithParam<PrintCase>
{
};

TEST_P(PrintSheetItems, FollowTheTerminalsFlags)
{
    // Without records nothing counts as printed, so the rows of this table all read "Print". The
    // callback can stay empty because the items are described and never tapped.
    const OrderActionContext context { GetParam().terminal, nullptr };
    EXPECT_EQ(describe(printActionItems(context, {}, QStringLiteral("201"))), GetParam().expected);
}

// The flag decides first: with the flags off, three printers of each kind still give no items.
// Kitchen tickets also need a printer list, though an empty one is enough, whereas labels need
// only their flag. The count appears from two printers up; with none or one the plain name is
// used.
INSTANTIATE_TEST_SUITE_P(Table, PrintSheetItems,
    ::testing::Values(PrintCase { "no terminal", nullptr, {} },
        PrintCase { "every document, one printer each", terminal(true, true, 1, true, true, 1),
            { "Customer receipt|Counter printer|Print|", "Kitchen tickets|Kitchen printer|Print|",
                "Dispatch slip|Counter printer|Print|", "Labels|Label printer|Print|" } },
        PrintCase { "kitchen on without a printer relationship",
            terminal(false, true, std::nullopt, false, false, std::nullopt), {} },
        PrintCase { "kitchen on with an empty printer list",
            terminal(false, true, 0, false, false, std::nullopt),
            { "Kitchen tickets|Kitchen printer|Print|" } },
        PrintCase { "two kitchen printers, three label printers",
            terminal(false, true, 2, false, true, 3),
            { "Kitchen tickets|2 kitchen printers · routed by category|Print|",
                "Labels|3 label printers|Print|" } },
        PrintCase { "labels on without a label printer list",
            terminal(false, false, std::nullopt, false, true, std::nullopt),
            { "Labels|Label printer|Print|" } },
        PrintCase { "flags off", terminal(false, false, 3, false, false, 3), {} }),
    testing_support::rowName);

// The third member of the context is what changes the printer's name; the terminal has the same
// dispatch flag as in the table, where the slip reads "Counter printer".
TEST(PrintSheetItems, TheDispatchSlipNamesTheDispatchPrinterWhereOneIsChosen)
{
    OrderActionContext context { terminal(false, false, std::nullopt, true, false, std::nullopt),
        nullptr, true };
    EXPECT_EQ(describe(printActionItems(context, {}, QStringLiteral("201"))),
        QStringList { "Dispatch slip|Dispatch printer|Print|" });
}

// Records are looked up by order id and print type, whatever the source, so a kitchen display
// print and a manual one both turn "Print" into "Reprint". The mark on order 999 must leave the
// labels of order 201 alone.
TEST(PrintSheetItems, APrintByAnySourceReadsReprint)
{
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    auto records = std::make_shared<TrackReceiptsController>(prefs);
    records->mark(QStringLiteral("201"), PrintType::Kitchen, PrintSource::KDS);
    records->mark(QStringLiteral("201"), PrintType::Customer, PrintSource::Manual);
    records->mark(QStringLiteral("999"), PrintType::Label, PrintSource::Auto);
    const OrderActionContext context { terminal(true, true, 1, true, true, 1), records };
    EXPECT_EQ(describe(printActionItems(context, {}, QStringLiteral("201"))),
        QStringList({ "Customer receipt|Counter printer|Reprint|",
            "Kitchen tickets|Kitchen printer|Reprint|", "Dispatch slip|Counter printer|Print|",
            "Labels|Label printer|Print|" }));
    EXPECT_TRUE(alreadyPrinted(records.get(), QStringLiteral("999"), PrintType::Label));
    // Missing records mean not printed, so callers need no check of their own.
    EXPECT_FALSE(alreadyPrinted(nullptr, QStringLiteral("999"), PrintType::Label));
}

// Taps the items in list order, so the collected types prove both that each callback carries its
// own document and that the sheet keeps its order.
TEST(PrintSheetItems, EachItemPrintsItsDocument)
{
    QList<ReceiptType> printed;
    const OrderActionContext context { terminal(true, true, 1, true, true, 1), nullptr };
    // The callback captures printed by reference and the items keep it, so printed is declared
    // first and outlives them.
    const auto items = printActionItems(
        context, [&](ReceiptType type) { printed << type; }, QStringLiteral("201"));
    for (const PosActionSheetItem &item : items) {
        EXPECT_EQ(item.icon, PosIcon::print);
        item.onTap();
    }
    EXPECT_EQ(printed,
        QList<ReceiptType>({ ReceiptType::customer, ReceiptType::kitchen, ReceiptType::dispatch,
            ReceiptType::label }));
    EXPECT_EQ(receiptTypeText(ReceiptType::dispatch), "ReceiptType.dispatch");
    EXPECT_EQ(printTypeOf(ReceiptType::label), PrintType::Label);
}

class CurrentContext : public testing_support::TempDirTest
{
protected:
    // The registry is global to the process, so a controller left in it would be visible to the
    // tests that run afterwards.
    void TearDown() override { ControllerRegistry::global().clear(); }
};

// The lists are built from the context the screen gives them: the terminal registered now and the
// records the composition root found in the controller registry.
TEST_F(CurrentContext, FollowsTheRegisteredTerminalAndRecords)
{
    // Also cleared at the start, because an earlier test in the same process may have left records
    // behind.
    ControllerRegistry::global().clear();
    const auto config = testing_support::configFromAsset(
        tempPath("production.json"), R"({"apiUrl": "http://127.0.0.1:9", "useWebSockets": false})");
    // A function rather than a stored context, so that each call reads the terminal and the
    // records afresh. A context built once up here would still hold no terminal after the
    // registration below.
    const auto current = [&config] {
        return OrderActionContext { config->terminalDetails(),
            ControllerRegistry::global().findOrNull<TrackReceiptsController>() };
    };
    EXPECT_TRUE(printActionItems(current(), {}, "201").isEmpty());

    auto registered = terminal(true, false, std::nullopt, false, false, std::nullopt);
    registered->id = QStringLiteral("t-1");
    registered->apiKey = QStringLiteral("key");
    // Registration is asynchronous, and the test has to wait for it before it reads the terminal
    // again.
    testing_support::awaitTask(config->registerTerminal(registered));
    auto records = ControllerRegistry::global().put(
        std::make_shared<TrackReceiptsController>(config->preferences()));
    // put hands back the controller it registered, so a mark made through this pointer is seen by
    // the lookup in current. That is why the item below reads "Reprint".
    records->mark(QStringLiteral("201"), PrintType::Customer, PrintSource::Auto);
    EXPECT_EQ(describe(printActionItems(current(), {}, "201")),
        QStringList({ "Customer receipt|Counter printer|Reprint|" }));
}

// One row of the "more" menu table. prioritise and refund say whether the screen supplies that
// callback, not whether the item is expected; expected holds the outcome.
struct MoreCase
{
    const char *name;
    std::shared_ptr<TerminalDetails> terminal;
    bool boosted;
    std::optional<PaymentStatus> payment;
    bool prioritise;
    bool refund;
    std::optional<OrderStatus> status;
    QStringList expected;
};

void PrintTo(const MoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class MoreActionItems : public ::testing::TestWithParam<MoreCase>
{
};

TEST_P(MoreActionItems, OfferWhatApplies)
{
    const MoreCase &c = GetParam();
    const OrderActionContext context { c.terminal, nullptr };
    const auto none = [] {};
    // The explicit std::function gives both branches of the conditional a common type, as a lambda
    // and nullptr have none. A null callback means the screen does not offer that action.
    const auto items = moreActionItems(context, none, c.boosted, c.payment, {},
        c.prioritise ? std::function<void()>(none) : nullptr,
        c.refund ? std::function<void()>(none) : nullptr, c.status);
    EXPECT_EQ(describe(items), c.expected);
}

// Shared by the first two rows. Two printers of a kind still give one print entry, and unlike the
// print sheet the menu does not show their count.
const auto kAll = terminal(true, true, 2, true, true, 2);

// Editing needs an unpaid order in an editable status. A refund needs both its callback and a
// payment that is paid or partially refunded, so the first row supplies the callback and still
// gets no refund item. Boosting only swaps "Prioritise" for "Remove priority".
INSTANTIATE_TEST_SUITE_P(Table, MoreActionItems,
    ::testing::Values(MoreCase { "unpaid in kitchen with every printer", kAll, false,
                          PaymentStatus::unpaid, true, true, OrderStatus::inKitchen,
                          { "Print customer|||", "Print kitchen|||", "Print dispatch|||",
                              "Print label|||", "Edit order|back to till||", "Prioritise|||" } },
        MoreCase { "paid and boosted", kAll, true, PaymentStatus::paid, true, true,
            OrderStatus::inKitchen,
            { "Print customer|||", "Print kitchen|||", "Print dispatch|||", "Print label|||",
                "Remove priority|||", "Refund…|manager PIN||destructive" } },
        MoreCase { "partially refunded without a terminal", nullptr, false,
            PaymentStatus::partiallyRefunded, false, true, OrderStatus::delivered,
            { "Refund…|manager PIN||destructive" } },
        MoreCase { "refunded is not refunded again", nullptr, false, PaymentStatus::refunded, false,
            true, OrderStatus::refunded, {} },
        MoreCase { "paid without a refund action", nullptr, false, PaymentStatus::paid, false,
            false, OrderStatus::delivered, {} },
        MoreCase { "unpaid cart cannot be edited", nullptr, false, PaymentStatus::unpaid, false,
            true, OrderStatus::cart, {} },
        MoreCase { "unpaid pending cannot be edited", nullptr, false, PaymentStatus::unpaid, false,
            true, OrderStatus::pending, {} },
        MoreCase { "no payment status cannot be edited", nullptr, false, std::nullopt, false, true,
            OrderStatus::inKitchen, {} },
        MoreCase { "kitchen on without printers",
            terminal(false, true, std::nullopt, false, false, std::nullopt), false,
            PaymentStatus::unpaid, false, false, OrderStatus::served,
            { "Edit order|back to till||" } }),
    testing_support::rowName);

// Failing depends on the status alone, while editing also depends on the payment. An absent status
// allows neither.
TEST(OrderStatusRules, FailAndEdit)
{
    EXPECT_FALSE(canFailStatus(std::nullopt));
    for (OrderStatus s : { OrderStatus::delivered, OrderStatus::collected, OrderStatus::served,
             OrderStatus::failed, OrderStatus::voided, OrderStatus::refunded }) {
        EXPECT_FALSE(canFailStatus(s)) << EnumCodec<OrderStatus>::toCode(s).toStdString();
    }
    // Being paid does not end an order for this rule, so a paid one can still fail.
    for (OrderStatus s : { OrderStatus::pending, OrderStatus::inKitchen, OrderStatus::cart,
             OrderStatus::onTheWay, OrderStatus::paid }) {
        EXPECT_TRUE(canFailStatus(s)) << EnumCodec<OrderStatus>::toCode(s).toStdString();
    }
    const QList<OrderStatus> editable = { OrderStatus::inKitchen, OrderStatus::readyToCollect,
        OrderStatus::readyToServe, OrderStatus::toPrepare, OrderStatus::assigned,
        OrderStatus::readyToDispatch, OrderStatus::served };
    // Walks the whole enum table instead of a chosen few, so a status added later is expected not
    // to be editable until it is put in the list above. For every status, any payment taken, even
    // one partly refunded, rules editing out.
    for (const auto &entry : EnumTable<OrderStatus>::entries) {
        const OrderStatus s = entry.value;
        EXPECT_EQ(canEditOrderStatus(s, PaymentStatus::unpaid), editable.contains(s)) << entry.code;
        EXPECT_FALSE(canEditOrderStatus(s, PaymentStatus::paid)) << entry.code;
        EXPECT_FALSE(canEditOrderStatus(s, PaymentStatus::partiallyRefunded)) << entry.code;
    }
    EXPECT_FALSE(canEditOrderStatus(std::nullopt, PaymentStatus::unpaid));
}

} // namespace

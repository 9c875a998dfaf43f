/*
 * Checks the texts and paging decisions that order_list derives from an OrderListInputs value:
 * search matches, empty titles, footer and load-more wording, the bulk action label and whether
 * another page may be asked for. Test orders start as HubOrder values and go through the server
 * document parser before they reach the model. The filtered list is a separate argument of build,
 * so a test can pass a result that was not computed from the search text. The longer tests change
 * one inputs value step by step, so later expectations depend on the fields set before them.
 */
#include "hub_test_orders.h"
#include "row_name.h"

#include "pages/order_hub/model/order_list_model.h"

#include <gtest/gtest.h>

namespace {

using hub_test::HubOrder;
using hub_test::readHubOrder;
using hub_test::readHubOrders;

OrderStatusFilter hubTab(OrderStatusFilterId id, const char *name, int count)
{
    OrderStatusFilter f;
    f.id = id;
    f.name = QString::fromLatin1(name);
    f.count = count;
    return f;
}

HubOrder named(const char *id, qint64 number, const char *first, const char *last,
    std::optional<std::string> display = std::nullopt)
{
    HubOrder o;
    o.id = id;
    o.number = number;
    o.firstName = first;
    o.lastName = last;
    o.remoteDisplayId = std::move(display);
    return o;
}

// Only scheduled and pending are listed, which a later test needs when it moves to a tab without a
// name. The pending count of 40 differs from the number of orders passed in, so a text built from
// that count instead of the loaded orders would fail, for example "0 of 2".
OrderListInputs pendingTab(std::vector<HubOrder> orders)
{
    OrderListInputs in;
    in.statusFilters = { hubTab(OrderStatusFilterId::scheduled, "Scheduled", 1),
        hubTab(OrderStatusFilterId::pending, "Pending", 40) };
    in.orders = readHubOrders(orders);
    return in;
}

// Keeps the list's order, so a comparison checks sequence as well as membership. An empty list
// gives an empty string.
std::string ids(const QList<Order> &orders)
{
    QStringList out;
    for (const Order &o : orders) {
        out << o.id;
    }
    return out.join(QLatin1Char(',')).toStdString();
}

struct SearchCase
{
    const char *name;
    QString text;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the bytes of the struct.
void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.name;
}

class OrderListSearch : public testing::TestWithParam<SearchCase>
{
};

TEST_P(OrderListSearch, MatchesNumberDisplayIdAndName)
{
    // Orders a and b overlap on purpose: 1234 is the end of 91234, and "Ann" begins both the first
    // name of a and the last name of b.
    const std::vector<HubOrder> orders { named("a", 1234, "Ann", "Lee"),
        named("b", 91234, "Bob", "Annan", std::string("UE-55")), named("c", 77, "Cy", "Ho") };
    EXPECT_EQ(
        ids(order_list::applySearch(readHubOrders(orders), GetParam().text)), GetParam().expected);
}

// "#1234" also finds 91234, so the hash does not tie the match to the start of the number. "n le"
// matches only across the blank in "Ann Lee", so the name is searched as one text. "#12a" finds
// nothing although two numbers contain 12.
INSTANTIATE_TEST_SUITE_P(Table, OrderListSearch,
    testing::Values(SearchCase { "hash and number", QStringLiteral("#1234"), "a,b" },
        SearchCase { "number alone", QStringLiteral("1234"), "a,b" },
        SearchCase { "name any case", QStringLiteral("ANN"), "a,b" },
        SearchCase { "across the blank", QStringLiteral("n le"), "a" },
        SearchCase { "display id", QStringLiteral("ue-5"), "b" },
        SearchCase { "blanks only", QStringLiteral("  "), "a,b,c" },
        SearchCase { "hash with letters", QStringLiteral("#12a"), "" }),
    testing_support::rowName);

TEST(OrderListTexts, SearchingWithANextPageNoMatchAndLoading)
{
    OrderListInputs in = pendingTab({ named("a", 1, "Ann", "Lee"), named("b", 2, "Bo", "Ma") });
    // The blanks around the word matter: the summary quotes it trimmed, while the title without a
    // next page quotes it as typed.
    in.searchText = QStringLiteral(" zed ");
    in.nextPageQuery = QStringLiteral("page=2");
    // The filtered list is empty while in.orders still holds both orders, which gives "0 of 2" in
    // the summary.
    PosTrackListModel m = order_list::build(in, order_list::applySearch(in.orders, in.searchText));
    EXPECT_EQ(m.emptyTitle.toStdString(), "No matches in loaded orders");
    EXPECT_EQ(m.emptyHint->toStdString(),
        "Search only matches orders in the current tab. Try switching tabs.");
    EXPECT_EQ(
        m.footerStatus.toStdString(), "Searching loaded orders only. Load more to search further.");
    EXPECT_EQ(m.loadMoreLabel->toStdString(), "Load more orders");
    EXPECT_EQ(m.searchSummary->toStdString(),
        "Showing 0 of 2 in pending that match \"zed\" \u00b7 searches loaded orders in this tab "
        "only");

    // Without a next page the title no longer speaks of loaded orders only, and the load-more
    // label disappears.
    in.nextPageQuery.reset();
    m = order_list::build(in, {});
    EXPECT_EQ(m.emptyTitle.toStdString(), "No orders found for \" zed \"");
    EXPECT_EQ(m.footerStatus.toStdString(), "Searching available orders in this tab only.");
    EXPECT_FALSE(m.loadMoreLabel);

    // Loading wins over the no-match texts even though the search text is still set. The label
    // returns as a progress text while canLoadMore stays false.
    in.isLoading = true;
    m = order_list::build(in, {});
    EXPECT_EQ(m.emptyTitle.toStdString(), "Loading orders\u2026");
    EXPECT_EQ(m.footerStatus.toStdString(), "Loading orders for this tab. Search is not complete.");
    EXPECT_EQ(m.loadMoreLabel->toStdString(), "Loading orders\u2026");
    EXPECT_FALSE(m.canLoadMore);
}

TEST(OrderListTexts, NotSearchingEmptyTabsFailureAndCompleteAll)
{
    OrderListInputs in = pendingTab({});
    PosTrackListModel m = order_list::build(in, {});
    EXPECT_EQ(m.emptyTitle.toStdString(), "No pending orders");
    EXPECT_FALSE(m.emptyHint);
    EXPECT_FALSE(m.searchSummary);
    EXPECT_EQ(m.footerStatus.toStdString(), "Live \u00b7 0 loaded");
    EXPECT_TRUE(m.showCompleteAll);

    // The tab list has no entry for ready, so the title falls back to a general one. The failure
    // is reported in errorText, beside the title and not in its place.
    in.currentTab = OrderStatusFilterId::ready;
    in.loadFailed = true;
    m = order_list::build(in, {});
    EXPECT_EQ(m.emptyTitle.toStdString(), "No orders here") << "the tabs do not list ready";
    EXPECT_EQ(m.errorText->toStdString(), "Could not load orders.");
    EXPECT_TRUE(m.showCompleteAll);
    // loadFailed is still true here, as it was for ready, so the change of tab alone removes the
    // complete-all action.
    in.currentTab = OrderStatusFilterId::completed;
    EXPECT_FALSE(order_list::build(in, {}).showCompleteAll);

    in = pendingTab({ named("a", 1, "A", "B"), named("b", 2, "C", "D") });
    // A search of blanks counts as no search: both orders stay and the footer shows the live text.
    in.searchText = QStringLiteral("  ");
    EXPECT_EQ(order_list::build(in, order_list::applySearch(in.orders, in.searchText))
                  .footerStatus.toStdString(),
        "Live \u00b7 2 loaded");
}

HubOrder delivery(const char *id, const char *status)
{
    HubOrder o;
    o.id = id;
    o.type = "delivery";
    o.status = status;
    return o;
}

struct BulkCase
{
    const char *name;
    std::vector<HubOrder> selected;
    // The order open in the panel, used by the cases in which nothing is ticked.
    std::optional<HubOrder> open;
    std::optional<std::string> expected;
};

void PrintTo(const BulkCase &c, std::ostream *os)
{
    *os << c.name;
}

class OrderListBulkLabel : public testing::TestWithParam<BulkCase>
{
};

TEST_P(OrderListBulkLabel, NamesTheGroupOrAssignAction)
{
    const BulkCase &c = GetParam();
    OrderListInputs in;
    for (const HubOrder &o : c.selected) {
        in.selectedOrders.append(readHubOrder(o));
        in.selectedOrderIds.append(QString::fromStdString(o.id));
    }
    if (c.open) {
        in.selectedOrder = readHubOrder(*c.open);
    }
    const std::optional<QString> label = order_list::bulkActionLabel(in);
    // Converting inside the optional keeps a missing label distinct from an empty one.
    EXPECT_EQ(label ? std::optional<std::string>(label->toStdString()) : std::nullopt, c.expected);
}

// Assigning needs every ticked delivery to be ready to dispatch or already assigned; a single one
// in the kitchen turns the label into grouping. With nothing ticked the open order decides, and
// the label carries no count.
INSTANTIATE_TEST_SUITE_P(Table, OrderListBulkLabel,
    testing::Values(
        BulkCase { "two ready", { delivery("1", "readytodispatch"), delivery("2", "assigned") },
            std::nullopt, "Assign driver to 2 orders" },
        BulkCase { "one in the kitchen",
            { delivery("1", "readytodispatch"), delivery("2", "inkitchen") }, std::nullopt,
            "Group 2 orders" },
        BulkCase { "one ready", { delivery("1", "readytodispatch") }, std::nullopt,
            "Assign driver to 1 order" },
        BulkCase { "a collection among them",
            { delivery("1", "readytodispatch"),
                [] {
                    HubOrder o = delivery("2", "readytodispatch");
                    // The status stays ready to dispatch, so the type alone takes the label away.
                    o.type = "collection";
                    return o;
                }() },
            std::nullopt, std::nullopt },
        BulkCase { "open delivery in the kitchen", {}, delivery("1", "inkitchen"), "Group order" },
        BulkCase { "open delivery ready", {}, delivery("1", "readytodispatch"), "Assign driver" },
        BulkCase { "open collection", {},
            [] {
                HubOrder o = delivery("1", "inkitchen");
                o.type = "collection";
                return o;
            }(),
            std::nullopt }),
    testing_support::rowName);

TEST(OrderListPaging, AsksOnlyWithACursorAndNoLoadOrFailure)
{
    OrderListInputs in = pendingTab({ named("a", 1, "A", "B") });
    EXPECT_FALSE(order_list::mayAutoLoad(in));
    in.nextPageQuery = QStringLiteral("page=2");
    EXPECT_TRUE(order_list::mayAutoLoad(in));
    EXPECT_TRUE(order_list::mayLoadWhenAllFit(in, 1));
    // A zero second argument refuses the load although mayAutoLoad allows it for the same inputs.
    EXPECT_FALSE(order_list::mayLoadWhenAllFit(in, 0));
    in.searchText = QStringLiteral("a");
    EXPECT_FALSE(order_list::mayLoadWhenAllFit(in, 1)) << "not while a search is typed";
    // Each blocking condition is undone before the next is set, so every refusal has a single
    // cause.
    in.searchText.clear();
    in.loadFailed = true;
    EXPECT_FALSE(order_list::mayAutoLoad(in)) << "a failed page waits for Retry";
    in.loadFailed = false;
    in.isLoading = true;
    EXPECT_FALSE(order_list::mayAutoLoad(in));
}

} // namespace

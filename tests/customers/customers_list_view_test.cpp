/*
 * Drives the customers list view as an operator would, with canned HTTP answers and timers the
 * tests fire by hand instead of waiting. The fixture registers an answer, builds and shows the
 * view, and collects every raised callback as a string in one list. A test sets the search text,
 * fires the 500 ms quiet-time timer, waits for the request to finish, then reads labels and rows
 * by object name. That order matters, because the rows stay as they were until the timer has
 * fired.
 */
#include "shared/components/customer/customers_list_view.h"

#include "server/customer_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_search_field.h"

#include "customer_test_text.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "settled_picture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>

namespace {

using namespace std::chrono_literals;
using customer_tests::customersAnswer;
using customer_tests::tx;
using http_test::HttpFixture;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// Customer 5 has an office address between two home ones, and one home address has an empty second
// line. Customer 6 has an empty first name, no mobile and no addresses. Together they cover the
// skipping of an address type and the joining of text around blank parts.
constexpr const char *kMixedAddresses = R"({"data":[
  {"id":"5","type":"customer","attributes":{"first_name":"Zoë","last_name":"Éclair","mobile":"07700 900123"},
   "relationships":{"addresses":{"data":[{"id":"a1","type":"address"},{"id":"a2","type":"address"},{"id":"a3","type":"address"}]}}},
  {"id":"6","type":"customer","attributes":{"first_name":"","last_name":"Öberg"},"relationships":{}}],
 "included":[
  {"id":"a1","type":"address","attributes":{"addr_type":"home","line1":"3 Rue Ménard","line2":"","post_code":"M1 1AE"}},
  {"id":"a2","type":"address","attributes":{"addr_type":"office","line1":"1 Work St","post_code":"LS1 1AA"}},
  {"id":"a3","type":"address","attributes":{"addr_type":"home","line1":"Flat 2","line2":"9 High St","post_code":"LS2 2BB"}}]})";

class CustomersListViewTest : public HttpFixture
{
protected:
    CustomersListViewTest()
    {
        // A test that needs another answer registers the same method and path again, and relies on
        // the later one being served.
        server.on("GET", "/api/v3/customers", FakeResponse::json(kMixedAddresses));
        CustomersListView::Callbacks callbacks;
        callbacks.onBack = [this] { heard << "back"; };
        callbacks.onAdd = [this] { heard << "add"; };
        callbacks.onSelect = [this](const QString &id) { heard << "select:" + id; };
        view = std::make_unique<CustomersListView>(
            service, timers, CustomersListState::Options {}, std::move(callbacks));
        view->resize(1100, 700);
        view->show();
        testing_support::settle(view.get());
    }
    ~CustomersListViewTest() override
    {
        // The view goes first because its callbacks append to heard. Members are destroyed in
        // reverse order of declaration, so without this line heard would be gone before the view.
        view.reset();
        // Lets requests that are still running finish while the client is there to receive them.
        waitUntil([this] { return client->inFlightCount() == 0; });
    }

    void type(const QString &text) { view->searchField()->lineEdit()->setText(text); }
    // Lets the quiet time end and the answer arrive.
    void searchNow()
    {
        // An ASSERT in a helper leaves only the helper. If no timer fires, the test is marked
        // failed but its body carries on after searchNow().
        ASSERT_TRUE(timers->fire(500ms));
        answered();
    }
    void answered()
    {
        // The client must be idle and the view must have left its loading state, or the labels
        // could still be those of the previous search.
        waitUntil([this] { return client->inFlightCount() == 0 && !view->state().isLoading(); });
        testing_support::settle(view.get());
    }
    // Every row uses the same label names, so a row number narrows the lookup to that row's
    // widget, while -1 searches the whole view. A label that isn't found gives a marker text, so a
    // check against an empty string fails instead of passing by accident.
    QString text(const QString &name, int row = -1) const
    {
        const QWidget *scope = row < 0
            ? view.get()
            : view->findChild<QWidget *>(QStringLiteral("customersListRow-%1").arg(row));
        const auto *label = scope ? scope->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // Counts up from row 0 and stops at the first name not found, so the rows must be numbered
    // without gaps.
    int rowCount() const
    {
        int n = 0;
        while (view->findChild<QWidget *>(QStringLiteral("customersListRow-%1").arg(n))) {
            ++n;
        }
        return n;
    }

    std::shared_ptr<CustomerService> service = std::make_shared<CustomerService>(sharedHttp());
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::unique_ptr<CustomersListView> view;
    QStringList heard;
};

TEST_F(CustomersListViewTest, StartsEmptyAndShowsHomeAddressesOnlyOnePerLine)
{
    EXPECT_EQ(text("customersListBadge"), "0 Customer(s)");
    EXPECT_EQ(text("customersListTitle"), "Customers");
    EXPECT_EQ(view->searchField()->lineEdit()->placeholderText(), "Search here");
    EXPECT_EQ(rowCount(), 0);
    // The result is not asserted; what matters is that an empty term leads to no request.
    timers->fire(500ms); // the first search of the empty box
    EXPECT_TRUE(server.requests().isEmpty());

    // Unescaped, the ampersand would start a new query parameter and the hash would cut the query
    // off, so the term must arrive at the server whole.
    type(tx("Zoë & co #1"));
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing before the quiet time";
    ASSERT_TRUE(timers->fire(500ms));
    // Checked before the answer is awaited, as this is the only moment when the loading mark
    // replaces the rows.
    EXPECT_TRUE(view->findChild<QWidget *>("customersListLoading")->isVisible());
    EXPECT_FALSE(view->findChild<QWidget *>("customersListRows")->isVisible());
    answered();
    const auto sent = server.requestsTo("GET", "/api/v3/customers");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryItem("search_term"), tx("Zoë & co #1"));
    EXPECT_FALSE(sent[0].query.contains('#')) << sent[0].query.toStdString();

    EXPECT_EQ(text("customersListBadge"), "2 Customer(s)");
    ASSERT_EQ(rowCount(), 2);
    EXPECT_EQ(text("customersListName", 0), tx("Zoë Éclair"));
    EXPECT_EQ(text("customersListMobile", 0), tx("07700 900123"));
    // The office address is dropped. The first home address has an empty second line, so it gives
    // two parts and no double comma; the other gives all three.
    EXPECT_EQ(text("customersListAddress", 0), tx("3 Rue Ménard,M1 1AE\nFlat 2,9 High St,LS2 2BB"));
    EXPECT_EQ(text("customersListName", 1), tx("Öberg"));
    EXPECT_EQ(text("customersListMobile", 1), "");
    EXPECT_EQ(text("customersListAddress", 1), "");
    EXPECT_FALSE(view->findChild<QWidget *>("customersListLoading")->isVisible());

    testing_support::settledPicture(view.get()).save([] {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/customers");
        QDir().mkpath(dir);
        return dir + QStringLiteral("/customer_list.png");
    }());
}

TEST_F(CustomersListViewTest, SixtyMatchesShowTheBadgeForFiftyOrMoreAndEveryRow)
{
    // From 50 matches the badge stops giving the exact number, yet all 60 rows must be there. The
    // height limit of 350 is half of the 700 set in the fixture.
    server.on("GET", "/api/v3/customers", FakeResponse::json(customersAnswer(60)));
    type(tx("C"));
    searchNow();
    EXPECT_EQ(text("customersListBadge"), "50 or more Customer(s)");
    EXPECT_EQ(rowCount(), 60);
    EXPECT_LE(view->findChild<QWidget *>("customersListRows")->height(), 350)
        << "the rows scroll inside half the screen";
}

TEST_F(CustomersListViewTest, ClearingTheBoxEmptiesTheTableAfterTheQuietTimeWithoutARequest)
{
    // Spaces are not trimmed to an empty search: they do send a request.
    type(tx("   "));
    searchNow();
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/customers").size(), 1) << "spaces are searched";
    EXPECT_EQ(rowCount(), 2);

    // The old rows stay until the quiet time ends. No request follows, so the test only settles
    // the view and the request count stays at 1.
    QTest::mouseClick(view->searchField()->clearMark(), Qt::LeftButton);
    EXPECT_EQ(rowCount(), 2);
    ASSERT_TRUE(timers->fire(500ms));
    testing_support::settle(view.get());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(text("customersListBadge"), "0 Customer(s)");
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/customers").size(), 1);
}

TEST_F(CustomersListViewTest, ButtonsRaiseBackAddAndSelectWithTheCustomersId)
{
    type(tx("Zoë"));
    searchNow();
    // Row 1 is pressed before row 0, so the ids 6 and 5 prove that each button carries its own
    // row's customer.
    for (const char *name : { "customersListBack", "customersListAdd", "customersListSelect-1",
             "customersListSelect-0" }) {
        auto *button = view->findChild<PosButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(heard, (QStringList { "back", "add", "select:6", "select:5" }));
}

TEST_F(CustomersListViewTest, AFailedSearchEmptiesTheTable)
{
    // A successful search comes first so that the failing one has rows to remove.
    type(tx("Zoë"));
    searchNow();
    ASSERT_EQ(rowCount(), 2);
    server.on("GET", "/api/v3/customers", FakeResponse::json(R"({"errors":[]})", 500));
    type(tx("Zoë É"));
    searchNow();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(text("customersListBadge"), "0 Customer(s)");
}

} // namespace

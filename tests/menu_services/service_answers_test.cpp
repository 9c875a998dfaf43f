/*
 * Drives the menu, virtual brand, company, store and table services against a fake HTTP server and
 * checks what they make of the JSON they get back. The services are built over one shared
 * transport; a test first registers an answer for a method and path, then awaits the call that
 * requests it. Registering again for the same method and path replaces the earlier answer, so one
 * test can step through several bodies. The tests cover well-formed answers, the reduced result of
 * a store update, answers whose overall shape is wrong, and lists in which only some elements are
 * odd.
 */
#include "menu_services_fixture.h"

#include "server/company_service.h"
#include "server/dto/company.h"
#include "server/menu_service.h"
#include "server/table_service.h"
#include "server/virtual_brand_service.h"
#include "services/store_service.h"

#include <functional>

namespace {

using namespace menu_services_test;
using namespace std::chrono_literals;

class ServiceAnswersTest : public HttpFixture
{
protected:
    // The path is given in full, with the /api/v3 prefix but without a query. Matching ignores the
    // query, so the store read, which sends discount_templates=true, is still answered from
    // "/api/v3/store".
    void answer(const char *method, const char *path, QByteArray body)
    {
        server.on(method, QString::fromLatin1(path), FakeResponse::json(std::move(body)));
    }

    // These initialisers run after the HttpFixture base is constructed, which is what makes
    // sharedHttp() usable here.
    MenuService menu { sharedHttp() };
    VirtualBrandService brands { sharedHttp() };
    CompanyService company { sharedHttp() };
    StoreService store { sharedHttp() };
    TableService tables { sharedHttp() };
};

TEST_F(ServiceAnswersTest, MenuReadsKeepTheAnswersOrder)
{
    answer("GET", "/api/v3/categories", fixtureBytes(QStringLiteral("menu/categories.json")));
    const QList<Category> categories = awaitTask(menu.getCategories());
    // ASSERT ends the test on a short list, because at() must not be given an index past the end.
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories.at(0).name, QStringLiteral("Pizzas"));
    EXPECT_EQ(categories.at(1).name, QStringLiteral("Drinks"));

    answer("GET", "/api/v3/categories/c1",
        fixtureBytes(QStringLiteral("menu/category_products.json")));
    const QList<Product> products = awaitTask(menu.getProductsOrCategories(QStringLiteral("c1")));
    ASSERT_FALSE(products.isEmpty());
    EXPECT_EQ(products.at(0).name, QStringLiteral("Margherita"));

    answer("GET", "/api/v3/product_options/p_101",
        fixtureBytes(QStringLiteral("menu/product_options.json")));
    // With false the id belongs to a product, so 101 is requested as p_101. With true the prefix
    // would be pa_.
    const QList<Side> sides = awaitTask(menu.getProductOptions(false, QStringLiteral("101")));
    ASSERT_EQ(sides.size(), 2);
    EXPECT_EQ(sides.at(0).id, QStringLiteral("s1"));
    // Has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(sides.at(0).productOption.has_value());
    EXPECT_EQ(sides.at(0).productOption->name, QStringLiteral("Toppings"));
    EXPECT_EQ(sides.at(1).id, QStringLiteral("s2"));
}

TEST_F(ServiceAnswersTest, BrandsTablesCompanyAndStoreRead)
{
    answer(
        "GET", "/api/v3/virtual_brands", fixtureBytes(QStringLiteral("store/virtual_brands.json")));
    const QList<VirtualBrand> brandList = awaitTask(brands.getVirtualBrands());
    ASSERT_EQ(brandList.size(), 3);
    EXPECT_EQ(brandList.at(0).id, QStringLiteral("7"));
    EXPECT_TRUE(brandList.at(0).isDefault);
    EXPECT_EQ(brandList.at(1).posStoreName, QStringLiteral("Wings Only"));

    answer("GET", "/api/v3/table_areas", fixtureBytes(QStringLiteral("store/table_areas.json")));
    const QList<TableArea> areas = awaitTask(tables.getTableAreas());
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(areas.at(0).name, QStringLiteral("Terrace"));
    ASSERT_EQ(areas.at(0).tables.size(), 2); // the table that is not included is left out
    EXPECT_EQ(areas.at(0).tables.at(0).id, QStringLiteral("t-2"));
    EXPECT_EQ(areas.at(0).tables.at(1).id, QStringLiteral("t-1"));
    // An area without tables stays in the list; it is only its table list that is empty.
    EXPECT_TRUE(areas.at(1).tables.isEmpty());

    answer("GET", "/api/v3/companies", fixtureBytes(QStringLiteral("store/company.json")));
    EXPECT_EQ(awaitTask(company.getCompany()).name, QStringLiteral("Slice Ltd"));

    answer("GET", "/api/v3/store", menu_services_test::storeAnswer());
    const Store withIndex = awaitTask(store.getStore());
    EXPECT_EQ(withIndex.id, QStringLiteral("12"));
    EXPECT_EQ(withIndex.name, QStringLiteral("High Street"));
    EXPECT_TRUE(withIndex.receipt.has_value());

    // Without "included" the store reads with an empty index.
    Json bare = Json::parse(menu_services_test::storeAnswer().toStdString());
    // Only the index goes, so the record itself still reads. The receipt is resolved through that
    // index and therefore becomes an absent value rather than a failure.
    bare.erase("included");
    answer("GET", "/api/v3/store", dumpJson(bare));
    const Store withoutIndex = awaitTask(store.getStore());
    EXPECT_EQ(withoutIndex.id, QStringLiteral("12"));
    EXPECT_FALSE(withoutIndex.receipt.has_value());
}

// The switches and times the header shows come back as exactly four keys in a fixed order,
// whatever the answer holds besides and in whatever order.
TEST_F(ServiceAnswersTest, StoreUpdateGivesTheFourSwitchKeys)
{
    // The attributes arrive in another order than the one expected and with a name that must be
    // dropped. Values pass through unconverted: the text "no" stays a text where a bool is usual,
    // and null stays null.
    answer("PATCH", "/api/v3/stores",
        R"({"data":{"id":"12","type":"store","attributes":{"name":"High Street","delivery_time_eta":45,"collection_temp_disabled":true,"collection_time_eta":null,"delivery_temp_disabled":"no"}}})");
    const Json state = awaitTask(store.updateStore(UpdateStoreRequest().withStatus(true)));
    // Comparing the serialised text checks the order of the keys as well as their values.
    EXPECT_EQ(dumpJson(state),
        QByteArray(
            R"({"collection_temp_disabled":true,"delivery_temp_disabled":"no","collection_time_eta":null,"delivery_time_eta":45})"));

    // An attribute the answer lacks comes back as null, so the caller sees the same thing for a
    // missing key and for an explicit null. The four keys are there even when no attribute is.
    answer("PATCH", "/api/v3/stores", R"({"data":{"id":"12","type":"store","attributes":{}}})");
    EXPECT_EQ(dumpJson(awaitTask(store.updateStore(UpdateStoreRequest().withPrepTime(5)))),
        QByteArray(
            R"({"collection_temp_disabled":null,"delivery_temp_disabled":null,"collection_time_eta":null,"delivery_time_eta":null})"));
}

struct MalformedCase
{
    const char *name;
    const char *method;
    const char *path;
    QByteArray body;
    std::function<QCoro::Task<void>(ServiceAnswersTest &)> call;
};

// Wraps the service calls as members of one signature, so that a table can hold pointers to them.
// Results are dropped because only success or failure matters here.
class MalformedAnswersTest : public ServiceAnswersTest
{
public:
    QCoro::Task<void> run(const MalformedCase &c)
    {
        answer(c.method, c.path, c.body);
        return c.call(*this);
    }
    // The calls, reachable from the case table.
    QCoro::Task<void> categories() { return dropResult(menu.getCategories()); }
    QCoro::Task<void> products()
    {
        return dropResult(menu.getProductsOrCategories(QStringLiteral("1")));
    }
    QCoro::Task<void> sides()
    {
        return dropResult(menu.getProductOptions(false, QStringLiteral("1")));
    }
    QCoro::Task<void> brandList() { return dropResult(brands.getVirtualBrands()); }
    QCoro::Task<void> areas() { return dropResult(tables.getTableAreas()); }
    QCoro::Task<void> companyRecord() { return dropResult(company.getCompany()); }
    QCoro::Task<void> storeRecord() { return dropResult(store.getStore()); }
    // The prep time is just some valid change. The request is not looked at here, only the way its
    // answer is read.
    QCoro::Task<void> storeUpdate()
    {
        return dropResult(store.updateStore(UpdateStoreRequest().withPrepTime(10)));
    }
};

// An answer of the wrong shape fails the call rather than giving an empty or made-up result.
TEST_F(MalformedAnswersTest, AnswersOfTheWrongShapeFailTheCall)
{
    using T = MalformedAnswersTest;
    // Holds member pointers rather than tasks, because every body needs a fresh call. The wrappers
    // ask for id "1", hence the paths ending in /1 and /p_1.
    const auto lists = std::vector<std::pair<const char *, QCoro::Task<void> (T::*)()>> {
        { "/api/v3/categories", &T::categories },
        { "/api/v3/categories/1", &T::products },
        { "/api/v3/product_options/p_1", &T::sides },
        { "/api/v3/virtual_brands", &T::brandList },
        { "/api/v3/table_areas", &T::areas },
    };
    for (const auto &[path, call] : lists) {
        // The bodies hold a single record where a list belongs, a null, no "data" at all, a text,
        // a top-level array and text that is not JSON. Five paths with six bodies give 30 calls,
        // and each must fail.
        for (const char *body : { R"({"data":{"id":"1","type":"category"}})", R"({"data":null})",
                 R"({})", R"({"data":"x"})", R"([1,2])", R"(not json)" }) {
            server.on("GET", QString::fromLatin1(path), FakeResponse::json(body));
            // Path and body go into the message, as the line alone would not tell which of the
            // combinations went through.
            EXPECT_NE(failureOf((this->*call)()), nullptr) << path << " " << body;
        }
    }
    // A company is one record, so here the empty list is the wrong shape. The last body has a
    // proper record form and fails because its type is "store".
    for (const char *body : { R"({"data":[]})", R"({"data":null})", R"({})",
             R"({"data":{"id":"co-1","type":"store","attributes":{}}})" }) {
        server.on("GET", "/api/v3/companies", FakeResponse::json(body));
        EXPECT_NE(failureOf(companyRecord()), nullptr) << body;
    }
    // The mirror of the company check: a record typed "company" must not be read as a store.
    for (const char *body :
        { R"({"data":[]})", R"({})", R"({"data":{"id":"12","type":"company","attributes":{}}})" }) {
        server.on("GET", "/api/v3/store", FakeResponse::json(body));
        EXPECT_NE(failureOf(storeRecord()), nullptr) << body;
    }
    Json includedNotAList = Json::parse(menu_services_test::storeAnswer().toStdString());
    // A missing "included" is accepted by the store read, but one that is present has to be a
    // list. An object in its place fails the call.
    includedNotAList["included"] = Json::object();
    server.on("GET", "/api/v3/store", FakeResponse::json(dumpJson(includedNotAList)));
    EXPECT_NE(failureOf(storeRecord()), nullptr);
    // The update needs "data" to be a map with a map of "attributes". An empty attributes map is
    // fine, as the four-key test shows, but a missing, null or list value is not, nor is a record
    // wrapped in a list.
    for (const char *body : { R"({})", R"({"data":null})", R"({"data":{"id":"12"}})",
             R"({"data":{"id":"12","attributes":null}})", R"({"data":{"attributes":[true]}})",
             R"({"data":[{"attributes":{}}]})" }) {
        server.on("PATCH", "/api/v3/stores", FakeResponse::json(body));
        EXPECT_NE(failureOf(storeUpdate()), nullptr) << body;
    }
}

// One odd element of a list is left out; the others keep their order.
TEST_F(ServiceAnswersTest, AnOddListElementIsLeftOut)
{
    Json document = testing_support::fixtureJson(QStringLiteral("menu/categories.json"));
    Json &data = document["data"];
    // A copy of a good category in which only the type differs, so nothing but the type can rule
    // it out.
    Json wrongType = data[0];
    wrongType["type"] = "product";
    // With the fixture's c1 and c2 the list becomes c1, c1 typed as a product, the text "x", c2.
    // Putting the odd elements in the middle shows that reading goes on after them.
    data.insert(data.begin() + 1, { wrongType, Json("x") });
    answer("GET", "/api/v3/categories", dumpJson(document));
    const QList<Category> categories = awaitTask(menu.getCategories());
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories.at(0).id, QStringLiteral("c1"));
    EXPECT_EQ(categories.at(1).id, QStringLiteral("c2"));

    // The empty list is not a map and brand 2 has a number for its name, so both are left out.
    // Brand 3 has no name and stays: a missing name is allowed, a name of the wrong type is not.
    // The numeric ids come back as text.
    answer("GET", "/api/v3/virtual_brands",
        R"({"data":[{"id":1,"name":"A"},[],{"id":2,"name":7},{"id":3}]})");
    const QList<VirtualBrand> brandList = awaitTask(brands.getVirtualBrands());
    ASSERT_EQ(brandList.size(), 2);
    EXPECT_EQ(brandList.at(0).id, QStringLiteral("1"));
    EXPECT_EQ(brandList.at(1).id, QStringLiteral("3"));
}

} // namespace

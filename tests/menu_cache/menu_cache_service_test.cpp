// The offline menu store on a real SQLite file in a temporary folder.
#include "await.h"
#include "cache/menu_cache_service.h"
#include "cache/menu_cache_store.h"
#include "cache/menu_record_codec.h"
#include "log_capture.h"
#include "menu_fixture.h"
#include "server/dto/category.h"
#include "server/dto/product.h"
#include "server/json/json_errors.h"
#include "sqlite_journal.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace menu_fixture;
using testing_support::awaitTask;

namespace {

// Ids come out in document order, so comparing the result with a literal list checks the order as
// well as the contents.
QStringList ids(const ServerDocument &doc)
{
    QStringList out;
    for (const Resource &r : doc.resources()) {
        out.append(r.id().text());
    }
    return out;
}

// The same for lists of cached records. The template needs nothing of Record but a public id that
// a QStringList can take.
template<class Record> QStringList ids(const QList<Record> &records)
{
    QStringList out;
    for (const Record &r : records) {
        out.append(r.id);
    }
    return out;
}

// A QSet iterates in no fixed order, so its ids are sorted as text before being compared with a
// literal list.
QStringList sorted(QSet<QString> set)
{
    QStringList out(set.begin(), set.end());
    out.sort();
    return out;
}

// Holds one store and the service built on it. Tests mostly act through cache() and use store() to
// count, alter or remove rows beneath the service, which is how they produce states that the
// service's own calls would not leave.
class MenuCacheTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because reopen() builds its path with tempPath().
        TempDirTest::SetUp();
        reopen();
    }

    // A new store and service over the same file, as after a restart.
    MenuCacheService &reopen()
    {
        // The old service is destroyed before the store it was given is replaced. References taken
        // earlier from cache() or store() must not be used after this call.
        m_cache.reset();
        m_store = std::make_shared<MenuCacheStore>(path());
        m_cache = std::make_unique<MenuCacheService>(m_store);
        return *m_cache;
    }
    QString path() const { return tempPath(QStringLiteral("menu.sqlite")); }
    MenuCacheService &cache() { return *m_cache; }
    MenuCacheStore &store() { return *m_store; }

    // Goes through the service's full write path, from serialised bytes to the finished task. An
    // exception from reading the document therefore comes out of this call, which the bad input
    // tests rely on.
    void cacheCategories(const Json &categories)
    {
        awaitTask(cache().cacheCategories(bytes(document(categories))));
    }
    // With included left null, document() writes no "included" key at all.
    void cacheProducts(const QString &categoryId, const Json &products, Json included = nullptr)
    {
        awaitTask(
            cache().cacheProducts(bytes(document(products, std::move(included))), categoryId));
    }
    // The selected brand is state of the service object, so a test has to select it again after
    // reopen().
    void inBrand(const char *brand) { cache().setBrandId(QString::fromLatin1(brand)); }

private:
    // Declared before m_cache, so it is destroyed after the service that uses it.
    std::shared_ptr<MenuCacheStore> m_store;
    std::unique_ptr<MenuCacheService> m_cache;
};

} // namespace

// Write-ahead logging is what keeps a menu write from waiting for the disk at every commit.
TEST_F(MenuCacheTest, TheFileRunsOnItsWriteAheadLog)
{
    // An empty list is enough: the write is here to have the store opened and its file created
    // before the journal mode is looked up.
    cacheCategories(Json::array());
    EXPECT_EQ(testing_support::journalModeOf(path()), QStringLiteral("wal"));
}

TEST_F(MenuCacheTest, ACategoryAndItsProductsSurviveARestart)
{
    inBrand("3");
    cacheCategories(Json::array({ category("c1", "Pizzas"), category("c2", "Drinks") }));
    cacheProducts(QStringLiteral("c1"),
        Json::array({ product("10", "Margherita"), product("11", "Hawaii") }));

    // Everything below is answered by a new store and service, so it can only come from the file.
    reopen();
    inBrand("3");
    EXPECT_EQ(ids(awaitTask(cache().getCachedCategories())), QStringList({ "c1", "c2" }));
    EXPECT_TRUE(awaitTask(cache().areCategoriesCached()));
    EXPECT_TRUE(awaitTask(cache().areProductsCached(QStringLiteral("c1"))));
    EXPECT_EQ(ids(awaitTask(cache().getProductsForCategory(QStringLiteral("c1")))),
        QStringList({ "10", "11" }));
    const auto margherita = awaitTask(cache().getCachedProduct(QStringLiteral("10")));
    ASSERT_TRUE(margherita.has_value());
    EXPECT_EQ(margherita->categoryId, QStringLiteral("c1"));
    // Position is the product's place in the last products document written for its category,
    // counted from zero. Product 10 comes first in the list for c1.
    EXPECT_EQ(margherita->position, 0);

    // The rebuilt category list reads with the server's own category reader.
    const ServerDocument categories = awaitTask(cache().getCategories());
    EXPECT_EQ(Category::fromJson(categories.resources().at(1)).name, QStringLiteral("Drinks"));
}

// A reader keeping a copy of the products reads again only the categories written since its
// copy was made, unless a write may have changed any of them.
TEST_F(MenuCacheTest, WritesNameTheCategoriesWhoseRecordsTheyChanged)
{
    // Opens the store first, so that the revision taken below is one from before the writes under
    // test.
    awaitTask(cache().initialize());
    // Keeps two answers apart: an empty list means that nothing changed since the revision, while
    // nullopt means that the changes cannot be named and a reader has to read every category
    // again.
    const auto changedSince = [this](quint64 since) {
        const std::optional<QSet<QString>> changed
            = store().categoriesChangedSince(MenuBox::products, since);
        return changed ? std::optional<QStringList>(sorted(*changed)) : std::nullopt;
    };
    const quint64 opened = store().revision(MenuBox::products);
    EXPECT_EQ(changedSince(opened), QStringList {});

    cacheProducts(QStringLiteral("c1"), Json::array({ product("10", "Margherita") }),
        Json::array({ attribute("a1", "Large", "10") }));
    // Category c2 never held a product, yet clearing it is counted as a change and c2 is named
    // below.
    awaitTask(cache().clearCategoryProducts(QStringLiteral("c2")));
    EXPECT_EQ(changedSince(opened), QStringList({ "c1", "c2" }));
    // A later base for comparison. Seen from here only c3 has changed, since the writes to c1 and
    // c2 are already behind this revision.
    const quint64 written = store().revision(MenuBox::products);
    EXPECT_GT(written, opened);
    cacheProducts(QStringLiteral("c3"), Json::array({ product("11", "Hawaii") }));
    EXPECT_EQ(changedSince(written), QStringList { "c3" });
    // Other boxes keep their own account.
    EXPECT_EQ(store().categoriesChangedSince(MenuBox::productAttributes, 0), std::nullopt);

    const quint64 beforeRollback = store().revision(MenuBox::products);
    {
        // Leaves its scope without commit(), which rolls the write back. Only a tag was written,
        // but the products box can no longer name its changes across the rollback and answers
        // nullopt.
        MenuCacheStore::Transaction abandoned(store());
        store().putRecord(MenuBox::tags, QString(), QStringLiteral("t1"), QByteArray("x"));
    }
    EXPECT_EQ(changedSince(beforeRollback), std::nullopt);
    // A base taken after the rollback can be compared with again, so a reader that has read
    // everything anew returns to reading by category.
    const quint64 afterRollback = store().revision(MenuBox::products);
    EXPECT_EQ(changedSince(afterRollback), QStringList {});
    // Clearing touches every category at once, so the answer is nullopt and not a list of names.
    awaitTask(cache().clearCache());
    EXPECT_EQ(changedSince(afterRollback), std::nullopt);
    // A revision the box never had is no base to compare with.
    EXPECT_EQ(changedSince(store().revision(MenuBox::products) + 1), std::nullopt);
}

// A second connection for reading on another thread: inside a transaction it keeps reading the
// menu as it was at its first statement while the writer commits, and it writes nothing.
TEST_F(MenuCacheTest, AReadingConnectionReadsOneCommittedMenuAndWritesNothing)
{
    // The writing store creates the file before the read-only connection opens it.
    cacheCategories(Json::array({ category("c1", "Pizzas") }));
    MenuCacheStore reader(path(), MenuCacheStore::Access::readOnly);
    reader.open();
    {
        MenuCacheStore::Transaction reading(reader);
        // This first read fixes what the transaction sees: one category, until the transaction
        // ends.
        ASSERT_EQ(reader.records(MenuBox::categories, std::nullopt).size(), 1);
        // The writer neither waits for the reader nor shows it a half-read menu.
        cacheCategories(Json::array({ category("c1", "Pizzas"), category("c2", "Drinks") }));
        // The list with c2 is already committed, but the reader's transaction began reading before
        // that and still sees one category.
        EXPECT_EQ(reader.records(MenuBox::categories, std::nullopt).size(), 1);
        // Ends the reading transaction, so the next read sees the newer commit with its two
        // categories.
        reading.commit();
    }
    EXPECT_EQ(reader.records(MenuBox::categories, std::nullopt).size(), 2);

    {
        // An uncommitted write is not read.
        MenuCacheStore::Transaction writing(store());
        store().putRecord(MenuBox::tags, QString(), QStringLiteral("t1"), QByteArray("x"));
        EXPECT_FALSE(reader.hasRecords(MenuBox::tags, std::nullopt));
    }
    EXPECT_THROW(reader.putRecord(MenuBox::tags, QString(), QStringLiteral("t2"), QByteArray("y")),
        MenuCacheError);
    // Neither tag is left: t1 went with the writing transaction, which ended without commit(), and
    // t2 was refused by the read-only connection.
    EXPECT_FALSE(store().hasRecords(MenuBox::tags, std::nullopt));
}

// claimFor() answers whether it emptied the store for a new owner. It gives false for the first
// owner and for the same owner again, and true when another owner takes over.
TEST_F(MenuCacheTest, ClaimingRecordsTheFirstOwnerAndEmptiesForAnother)
{
    awaitTask(cache().initialize());
    // Opening a new file records the format version at once, before there is an owner or a menu.
    EXPECT_EQ(store().info(QStringLiteral("cache_version")), QStringLiteral("5"));
    EXPECT_FALSE(awaitTask(cache().claimFor(QStringLiteral("t1@server"))));
    inBrand("1");
    cacheCategories(Json::array({ category("c1", "A") }));
    inBrand("2");
    cacheCategories(Json::array({ category("c9", "B") }));
    awaitTask(cache().setMenuVersion(8));

    EXPECT_FALSE(awaitTask(cache().claimFor(QStringLiteral("t1@server"))));
    // The count covers all brands: c1 of brand 1 and c9 of brand 2 are both there, although brand
    // 2 is selected.
    EXPECT_EQ(store().recordCount(MenuBox::categories), 2);

    // The change of owner removes the categories of both brands and the metadata, the menu version
    // included. The store's info entries are apart from these: the format version is still there
    // afterwards and the owner is now t2@server.
    EXPECT_TRUE(awaitTask(cache().claimFor(QStringLiteral("t2@server"))));
    EXPECT_EQ(store().recordCount(MenuBox::categories), 0);
    EXPECT_EQ(store().metaCount(), 0);
    EXPECT_EQ(cache().menuVersion(), std::nullopt);
    EXPECT_EQ(store().info(QStringLiteral("cache_version")), QStringLiteral("5"));
    EXPECT_EQ(store().info(QStringLiteral("menu_cache_owner")), QStringLiteral("t2@server"));
}

TEST_F(MenuCacheTest, AStoreOfAnOlderFormatIsEmptiedAndKeepsItsOwner)
{
    EXPECT_FALSE(awaitTask(cache().claimFor(QStringLiteral("owner"))));
    cacheCategories(Json::array({ category("c1", "A") }));
    cacheProducts(QStringLiteral("c1"), Json::array({ product("10", "P") }));
    // Turns the file into one of another format: the code expects version 5. The running store has
    // already been opened, so the test needs reopen() before the difference is noticed.
    store().putInfo(QStringLiteral("cache_version"), QStringLiteral("4"));

    reopen();
    // Opening finds version 4, empties records and metadata, and writes 5, so that the next
    // opening keeps what is cached from then on.
    awaitTask(cache().initialize());
    EXPECT_EQ(store().recordCount(MenuBox::categories), 0);
    EXPECT_EQ(store().recordCount(MenuBox::products), 0);
    EXPECT_EQ(store().metaCount(), 0);
    EXPECT_EQ(store().info(QStringLiteral("cache_version")), QStringLiteral("5"));
    EXPECT_FALSE(awaitTask(cache().claimFor(QStringLiteral("owner"))));
}

// Brand 1 is a prefix of brand 12, so a lookup that matched stored keys by their beginning would
// mix the two and fail here.
TEST_F(MenuCacheTest, BrandsNeverSeeEachOthersEntries)
{
    inBrand("1");
    cacheCategories(Json::array({ category("c1", "One") }));
    cacheProducts(QStringLiteral("c1"), Json::array({ product("10", "P1") }));
    awaitTask(cache().setMenuVersion(4));
    inBrand("12");
    cacheCategories(Json::array({ category("c12", "Twelve") }));
    // Uses the category id c1 under brand 12 as well, so only the brand tells these products from
    // those of brand 1.
    cacheProducts(QStringLiteral("c1"), Json::array({ product("20", "P12") }));

    EXPECT_EQ(cache().menuVersion(), std::nullopt);
    EXPECT_EQ(ids(awaitTask(cache().getCachedCategories())), QStringList({ "c12" }));
    EXPECT_FALSE(awaitTask(cache().getCachedProduct(QStringLiteral("10"))).has_value());
    // Clears c1 of brand 12 only. The checks under brand 1 below find their own c1 still cached.
    awaitTask(cache().clearCategoryProducts(QStringLiteral("c1")));

    inBrand("1");
    EXPECT_EQ(cache().menuVersion(), 4);
    EXPECT_EQ(ids(awaitTask(cache().getCachedCategories())), QStringList({ "c1" }));
    EXPECT_TRUE(awaitTask(cache().areProductsCached(QStringLiteral("c1"))));
    EXPECT_EQ(sorted(awaitTask(cache().cachedCategoryIds())), QStringList({ "c1" }));

    // Without a brand the record lists cover every brand, and replacing the list clears them all.
    cache().setBrandId(std::nullopt);
    // One category from each brand, c1 and c12.
    EXPECT_EQ(ids(awaitTask(cache().getCachedCategories())).size(), 2);
    cacheCategories(Json::array({ category("c0", "None") }));
    // Only c0 remains, because a list written without a brand replaced the lists of both brands.
    EXPECT_EQ(store().recordCount(MenuBox::categories), 1);
}

// A document is read off the caller's thread: a brand selected while it is read does not get what
// was asked for the brand selected before.
TEST_F(MenuCacheTest, AWriteIsFiledUnderTheBrandSelectedWhenItWasAsked)
{
    inBrand("1");
    // Five writes are asked for under brand 1 and awaited only after brand 2 is selected. Each has
    // to take its brand at the call; one that looked it up on finishing would file its entries
    // under brand 2.
    auto categories
        = cache().cacheCategories(bytes(document(Json::array({ category("c1", "A") }))));
    auto products = cache().cacheProducts(
        bytes(document(Json::array({ product("10", "P") }))), QStringLiteral("c1"));
    auto options
        = cache().cacheProductOptionsResponse(bytes(document(Json::array())), QStringLiteral("k"));
    auto deals = cache().cacheDeals(bytes(document(Json::array())), QStringLiteral("all"));
    auto lines = cache().cacheDealLines(bytes(document(Json::array())), QStringLiteral("d1"));
    // From here the service has another brand selected while the results of the five writes are
    // still outstanding.
    inBrand("2");
    awaitTask(std::move(categories));
    EXPECT_TRUE(awaitTask(std::move(products)));
    awaitTask(std::move(options));
    awaitTask(std::move(deals));
    awaitTask(std::move(lines));

    // Brand 2 is still selected and must have received nothing from any of the five writes.
    EXPECT_TRUE(awaitTask(cache().getCachedCategories()).isEmpty());
    EXPECT_FALSE(awaitTask(cache().getCachedProduct(QStringLiteral("10"))).has_value());
    EXPECT_FALSE(awaitTask(cache().areProductOptionsCached(QStringLiteral("k"))));
    EXPECT_FALSE(awaitTask(cache().areDealsCached()));
    EXPECT_FALSE(awaitTask(cache().areDealLinesCached(QStringLiteral("d1"))));
    // The same questions under brand 1 find all five entries.
    inBrand("1");
    EXPECT_EQ(ids(awaitTask(cache().getCachedCategories())), QStringList({ "c1" }));
    EXPECT_TRUE(awaitTask(cache().areProductsCached(QStringLiteral("c1"))));
    EXPECT_TRUE(awaitTask(cache().areProductOptionsCached(QStringLiteral("k"))));
    EXPECT_TRUE(awaitTask(cache().areDealsCached()));
    EXPECT_TRUE(awaitTask(cache().areDealLinesCached(QStringLiteral("d1"))));
}

TEST_F(MenuCacheTest, AProductInTwoCategoriesIsOneRecordOfTheLastCategory)
{
    cacheProducts(QStringLiteral("a"), Json::array({ product("10", "P"), product("11", "Q") }));
    // A product is stored once per brand under its own id, so this write takes product 11 over
    // from category a. Its position changes from second place in a to 0 in b.
    cacheProducts(QStringLiteral("b"), Json::array({ product("11", "Q") }));
    const auto q = awaitTask(cache().getCachedProduct(QStringLiteral("11")));
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->categoryId, QStringLiteral("b"));
    EXPECT_EQ(q->position, 0);

    // Removes the products that still belong to a, which is only product 10. Product 11 now
    // belongs to b and stays.
    awaitTask(cache().clearCategoryProducts(QStringLiteral("a")));
    EXPECT_TRUE(awaitTask(cache().getCachedProduct(QStringLiteral("11"))).has_value());
    EXPECT_FALSE(awaitTask(cache().getCachedProduct(QStringLiteral("10"))).has_value());
    // The stored response of a is gone as well, so a reads as never cached although its document
    // once listed product 11.
    EXPECT_FALSE(awaitTask(cache().areProductsCached(QStringLiteral("a"))));
    EXPECT_FALSE(awaitTask(cache().getCompleteApiResponse(QStringLiteral("a"))).has_value());
}

TEST_F(MenuCacheTest, ProductsComeFromTheDocumentElseFromTheRecords)
{
    inBrand("1");
    cacheProducts(QStringLiteral("c"), Json::array({ product("10", "P"), product("11", "Q") }));
    // Drops the product records but leaves the stored response, so the list below can only come
    // from that document.
    store().removeRecords(MenuBox::products, std::nullopt);
    EXPECT_EQ(ids(awaitTask(cache().getProductsForCategory(QStringLiteral("c")))),
        QStringList({ "10", "11" }));
    // A category that was never cached gives an empty document and not an error.
    EXPECT_TRUE(ids(awaitTask(cache().getProductsForCategory(QStringLiteral("never")))).isEmpty());

    // Records only: rebuilt in position order, readable by the server's product reader.
    cacheProducts(QStringLiteral("d"), Json::array({ product("30", "X"), product("31", "Y") }));
    // The arguments are the brand, the kind of entry and its key. Without the stored response for
    // d, its products have to be rebuilt from the records.
    store().removeMeta(QStringLiteral("1"), QStringLiteral("api_response"), QStringLiteral("d"));
    const ServerDocument rebuilt = awaitTask(cache().getProductsForCategory(QStringLiteral("d")));
    EXPECT_EQ(ids(rebuilt), QStringList({ "30", "31" }));
    EXPECT_EQ(Product::fromJson(rebuilt.resources().first(), rebuilt.included()).name,
        QStringLiteral("X"));
}

TEST_F(MenuCacheTest, IncludedResourcesBecomeSharedRecords)
{
    Json p = product("10", "Pizza");
    // The product names its attributes as 22, 21, 99, while the included resources hold 21 before
    // 22 and have no 99. The expected result of 21, 22 thus shows which of the two orders counts.
    p["relationships"]["product_attributes"] = refs("product_attribute", { "22", "21", "99" });
    // Each included resource goes to the box of its type. The deal at the end has no place among
    // them and must not make the write fail.
    cacheProducts(QStringLiteral("c"), Json::array({ p }),
        Json::array({ tag("t1", "Nuts"), attribute("21", "Small", "10"),
            attribute("22", "Large", "10"), option("5", "Sauce"), optionValue("6", "Ketchup"),
            Json { { "id", "x" }, { "type", "deal" } } }));
    EXPECT_EQ(store().recordCount(MenuBox::tags), 1);
    EXPECT_EQ(store().recordCount(MenuBox::productOptions), 1);
    EXPECT_EQ(store().recordCount(MenuBox::productOptionValues), 1);
    // By their place among the included resources; the id without a record is skipped.
    EXPECT_EQ(ids(awaitTask(cache().getProductAttributes(QStringLiteral("10")))),
        QStringList({ "21", "22" }));
    // An unknown product gives an empty document, as an unknown category does.
    EXPECT_TRUE(ids(awaitTask(cache().getProductAttributes(QStringLiteral("404")))).isEmpty());

    // Shared by every brand.
    inBrand("7");
    // The option was written with no brand selected and is found under brand 7, unlike categories
    // and products, which are kept by brand.
    EXPECT_EQ(ids(awaitTask(cache().getProductOptions())), QStringList({ "5" }));
}

// An empty list can be read back as a stored response, but the cached checks for products and
// categories answer false, so a caller that asks them first treats it as missing.
TEST_F(MenuCacheTest, EmptyListsAreStoredButNotReportedCached)
{
    cacheProducts(QStringLiteral("c"), Json::array());
    EXPECT_TRUE(awaitTask(cache().getCompleteApiResponse(QStringLiteral("c"))).has_value());
    EXPECT_FALSE(awaitTask(cache().areProductsCached(QStringLiteral("c"))));
    cacheCategories(Json::array());
    EXPECT_FALSE(awaitTask(cache().areCategoriesCached()));
}

TEST_F(MenuCacheTest, OptionDocumentsAndTheirStamps)
{
    Json opt = option("5", "Sauce");
    // The key p_10 names this response and its stamp. The options and option values in it also
    // become records of their own.
    awaitTask(cache().cacheProductOptionsResponse(
        bytes(document(Json::array({ opt, option("6", "Side") }),
            Json::array({ optionValue("7", "Mayo"), tag("t", "T") }))),
        QStringLiteral("p_10")));
    awaitTask(cache().cacheDealLines(bytes(document(Json::array())), QStringLiteral("d1")));
    EXPECT_TRUE(awaitTask(cache().areProductOptionsCached(QStringLiteral("p_10"))));
    EXPECT_EQ(store().recordCount(MenuBox::productOptionValues), 1);
    // The tag was among the included resources but gets no record: an options response stores its
    // option values, while tags are taken from a products response.
    EXPECT_EQ(store().recordCount(MenuBox::tags), 0);
    const ServerDocument options = awaitTask(cache().getProductOptions());
    // Option 6 is second in the document and still has position 0, so the position of an option
    // from such a response does not tell its place.
    for (const Resource &r : options.resources()) {
        EXPECT_EQ(menu_record_codec::decode<CachedProductOption>(
                      *store().record(MenuBox::productOptions, QString(), r.id().text()))
                      .position,
            0);
    }

    // Removes the response and stamp for p_10 only. The option records stay readable and the deal
    // lines stay cached.
    awaitTask(cache().clearProductOptions({ QStringLiteral("p_10") }));
    EXPECT_FALSE(awaitTask(cache().areProductOptionsCached(QStringLiteral("p_10"))));
    EXPECT_FALSE(
        awaitTask(cache().getProductOptionsApiResponse(QStringLiteral("p_10"))).has_value());
    EXPECT_EQ(ids(awaitTask(cache().getProductOptions())), QStringList({ "5", "6" }));
    EXPECT_TRUE(awaitTask(cache().areDealLinesCached(QStringLiteral("d1"))));
    // Covers all deal lines without being given their keys.
    awaitTask(cache().clearOptionsAndDealLines());
    EXPECT_FALSE(awaitTask(cache().areDealLinesCached(QStringLiteral("d1"))));
}

TEST_F(MenuCacheTest, DealsAreReadUnderTheKeyAllOnly)
{
    inBrand("2");
    // Stored under a key other than "all", so the list exists and cachedDealKeys() names it below,
    // but neither deal check sees it.
    awaitTask(cache().cacheDeals(bytes(document(Json::array())), QStringLiteral("other")));
    EXPECT_FALSE(awaitTask(cache().areDealsCached()));
    EXPECT_FALSE(awaitTask(cache().getDealsApiResponse()).has_value());
    awaitTask(cache().cacheDeals(bytes(document(Json::array())), QStringLiteral("all")));
    // An empty deals list counts as cached, unlike an empty list of categories or products.
    EXPECT_TRUE(awaitTask(cache().areDealsCached()));
    EXPECT_TRUE(awaitTask(cache().getDealsApiResponse()).has_value());
    EXPECT_EQ(sorted(awaitTask(cache().cachedDealKeys())), QStringList({ "all", "other" }));

    awaitTask(cache().cacheDealLines(bytes(document(Json::array())), QStringLiteral("d1")));
    EXPECT_TRUE(awaitTask(cache().getDealLinesApiResponse(QStringLiteral("d1"))).has_value());
    // Clears the lines of every deal and leaves the deals list itself alone.
    awaitTask(cache().clearDealLines());
    EXPECT_FALSE(awaitTask(cache().areDealLinesCached(QStringLiteral("d1"))));
    EXPECT_TRUE(awaitTask(cache().areDealsCached()));
}

TEST_F(MenuCacheTest, MenuVersionReadsOnlyAWholeNumberOfAnOpenStore)
{
    // Nothing has opened the store yet, and asking for the version gives no value instead of an
    // error.
    EXPECT_EQ(cache().menuVersion(), std::nullopt);
    awaitTask(cache().setMenuVersion(17));
    EXPECT_EQ(cache().menuVersion(), 17);
    // Written beneath the service, since setMenuVersion() takes a number. The text 17.0 equals 17
    // but is not written as a whole number, so it reads as no version.
    store().putMeta(QString(), QStringLiteral("menu_version"), QString(), QStringLiteral("17.0"));
    EXPECT_EQ(cache().menuVersion(), std::nullopt);
    // Stores a readable version again, so that the missing value below is due to clearCache() and
    // not to the text 17.0.
    awaitTask(cache().setMenuVersion(18));
    awaitTask(cache().clearCache());
    EXPECT_EQ(cache().menuVersion(), std::nullopt);
}

// --- Bad input -------------------------------------------------------------------------------

TEST_F(MenuCacheTest, ADocumentThatFailsToReadLeavesNothingBehind)
{
    cacheCategories(Json::array({ category("old", "Old") }));
    Json bad = category("new2", "B");
    // Only the second category lacks its name. The first reads well, so a write that stored
    // entries one by one would already have replaced the old list when it failed.
    bad["attributes"].erase("name");
    EXPECT_THROW(cacheCategories(Json::array({ category("new1", "A"), bad })), JsonTypeError);
    EXPECT_EQ(ids(awaitTask(cache().getCachedCategories())), QStringList({ "old" }));

    Json badProduct = product("11", "B");
    // A floating-point 2.0 is refused for this field although its value is whole.
    badProduct["attributes"]["feature_rank"] = 2.0;
    EXPECT_THROW(
        cacheProducts(QStringLiteral("c"), Json::array({ product("10", "A"), badProduct })),
        JsonTypeError);
    Json badTag = tag("t", "x");
    // A text where the reader expects true or false.
    badTag["attributes"]["allergen"] = "yes";
    // The product itself is good here. The bad tag among the included resources still fails the
    // whole write, so no product is left either.
    EXPECT_THROW(cacheProducts(QStringLiteral("c"), Json::array({ product("10", "A") }),
                     Json::array({ badTag })),
        JsonTypeError);
    EXPECT_EQ(store().recordCount(MenuBox::products), 0);
    EXPECT_FALSE(awaitTask(cache().areProductsCached(QStringLiteral("c"))));
    EXPECT_FALSE(awaitTask(cache().getCompleteApiResponse(QStringLiteral("c"))).has_value());

    // Text that is not complete JSON fails with JsonFormatError, while the cases above are
    // well-formed JSON with a wrong or missing value and fail with JsonTypeError.
    EXPECT_THROW(awaitTask(cache().cacheProducts(QByteArray("{\"data\": ["), QStringLiteral("c"))),
        JsonFormatError);
    EXPECT_THROW(awaitTask(cache().cacheDeals(QByteArray("not json"), QStringLiteral("all"))),
        JsonFormatError);
    EXPECT_FALSE(awaitTask(cache().areDealsCached()));
}

TEST_F(MenuCacheTest, DamagedStoredEntriesFailClearlyWhenRead)
{
    // The id x1 is accepted on writing. It matters only further down, when the document has to be
    // rebuilt from the records.
    cacheProducts(QStringLiteral("c"), Json::array({ product("10", "A"), product("x1", "B") }));
    // Overwrites the stored response of c with a document that breaks off. With no brand selected,
    // its brand is the empty string.
    store().putMeta(QString(), QStringLiteral("api_response"), QStringLiteral("c"),
        QStringLiteral("{\"data\": [1,"));
    EXPECT_THROW(awaitTask(cache().getCompleteApiResponse(QStringLiteral("c"))), JsonFormatError);
    // The records of c are still there, but a damaged document is reported and not quietly
    // replaced by a rebuilt one.
    EXPECT_THROW(awaitTask(cache().getProductsForCategory(QStringLiteral("c"))), JsonFormatError);

    // The record path cannot rebuild a product whose id is no whole number.
    store().removeMeta(QString(), QStringLiteral("api_response"), QStringLiteral("c"));
    EXPECT_THROW(awaitTask(cache().getProductsForCategory(QStringLiteral("c"))), JsonFormatError);

    // The record was written above, so the optional holds a value and may be dereferenced.
    const QByteArray record = *store().record(MenuBox::products, QString(), QStringLiteral("10"));
    // Half a record must fail in the decoder and not come back as a product with fields missing.
    store().putRecord(
        MenuBox::products, QString(), QStringLiteral("10"), record.left(record.size() / 2));
    EXPECT_THROW(awaitTask(cache().getCachedProduct(QStringLiteral("10"))), MenuRecordError);
}

// One way to spoil the file at the store's path. The tests run damage before they create any
// store.
struct DamagedFile
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char *name;
    std::function<void(const QString &path)> damage;
};

// Has no store of its own, unlike MenuCacheTest, because the file must be prepared before the
// first store uses it.
class MenuCacheLockedFile : public testing_support::TempDirTest
{
};

class MenuCacheDamagedFile : public testing_support::TempDirTest,
                             public ::testing::WithParamInterface<DamagedFile>
{
};

TEST_P(MenuCacheDamagedFile, IsMovedAsideAndTheStoreStartsEmpty)
{
    const QString path = tempPath(QStringLiteral("menu.sqlite"));
    GetParam().damage(path);
    // Starts before the store exists, so the warning written on opening is caught.
    testing_support::LogCapture log;
    auto store = std::make_shared<MenuCacheStore>(path);
    MenuCacheService cache(store);
    awaitTask(cache.initialize());
    EXPECT_TRUE(cache.isInitialized());
    EXPECT_EQ(log.linesWith(QStringLiteral("moved to")).size(), 1);
    // AllEntries matters for the case with a folder at the path: what is moved aside there is a
    // folder, which a listing of files alone would miss.
    EXPECT_EQ(QDir(tempPath())
                  .entryList({ QStringLiteral("menu.sqlite.damaged-*") }, QDir::AllEntries)
                  .size(),
        1);
    // The replacement is a working store that takes and returns a menu.
    awaitTask(cache.cacheCategories(bytes(document(Json::array({ category("c", "A") })))));
    EXPECT_TRUE(awaitTask(cache.areCategoriesCached()));
}

// A reading connection is never the one to set a file aside: it fails, and the file stays for
// the writing store to deal with.
TEST_P(MenuCacheDamagedFile, AReadingConnectionFailsAndLeavesItInPlace)
{
    const QString path = tempPath(QStringLiteral("menu.sqlite"));
    GetParam().damage(path);
    const QFileInfo before(path);
    // A folder cannot be opened for reading, so in that case this stays empty and the comparison
    // at the end is skipped.
    const QByteArray bytes = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    MenuCacheStore reader(path, MenuCacheStore::Access::readOnly);
    // Opening and the first read share one block because damage may show at either step.
    EXPECT_THROW(
        {
            reader.open();
            (void)reader.records(MenuBox::categories, std::nullopt);
        },
        MenuCacheError);
    EXPECT_TRUE(QDir(tempPath())
                    .entryList({ QStringLiteral("menu.sqlite.damaged-*") }, QDir::AllEntries)
                    .isEmpty());
    EXPECT_EQ(QFileInfo(path).isDir(), before.isDir());
    QFile after(path);
    if (after.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(after.readAll(), bytes);
    }
}

// The three cases are a file without a SQLite header, a folder at the path, and a real database
// whose header is kept while its contents are ruined.
INSTANTIATE_TEST_SUITE_P(Cases, MenuCacheDamagedFile,
    ::testing::Values(DamagedFile { "NotADatabase",
                          [](const QString &path) {
                              QFile f(path);
                              ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                              f.write(QByteArray(4096, 'x'));
                          } },
        DamagedFile { "AFolderInItsPlace", [](const QString &path) { QDir().mkpath(path); } },
        DamagedFile { "TruncatedDatabase",
            [](const QString &path) {
                {
                    // The inner scope ends the service and its store before the file is damaged
                    // from outside.
                    MenuCacheService cache(std::make_shared<MenuCacheStore>(path));
                    Json products = Json::array();
                    // 300 products make the database larger than its first page.
                    for (int i = 0; i < 300; ++i) {
                        products.push_back(product(std::to_string(i), "P"));
                    }
                    awaitTask(cache.cacheProducts(bytes(document(products)), QStringLiteral("c")));
                }
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                // A SQLite file starts with a header of 100 bytes. Keeping it makes the file look
                // like a database at first, so the damage shows only when the pages behind it are
                // read.
                const QByteArray head = f.read(100);
                f.resize(0);
                f.write(head);
                f.write(QByteArray(5000, '\xff'));
            } }),
    [](const auto &info) { return std::string(info.param.name); });

// Another connection holding the file locked is not damage: the open is retried, then fails
// with a warning, and the file, its journal and the menu in it stay where they are; once the lock
// is gone the next use opens it with its menu.
TEST_F(MenuCacheLockedFile, IsLeftInPlaceAndOpensOnceFree)
{
    const QString path = tempPath(QStringLiteral("menu.sqlite"));
    {
        // Stores a menu and closes the file before it is locked, so the end of the test can show
        // that the menu is still there.
        MenuCacheService cache(std::make_shared<MenuCacheStore>(path));
        awaitTask(cache.cacheCategories(bytes(document(Json::array({ category("c", "A") })))));
    }
    // A named connection stays registered and open when the handles in the block below are gone;
    // the name is how it is found again to be closed.
    const QString locker = QStringLiteral("menu-cache-locker");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery hold(other);
        // Held until the connection closes, as another process's writer would.
        ASSERT_TRUE(hold.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // In exclusive locking mode SQLite keeps the lock that a write has taken, even after
        // COMMIT. Setting each value to itself is such a write and leaves the contents as they
        // were.
        ASSERT_TRUE(hold.exec(QStringLiteral("UPDATE store_info SET value = value")));
        ASSERT_TRUE(hold.exec(QStringLiteral("COMMIT")));
    }
    testing_support::LogCapture log;
    auto store = std::make_shared<MenuCacheStore>(path);
    MenuCacheService cache(store);
    // A lock has its own exception type, so a caller can tell a file in use from one that cannot
    // be opened at all.
    EXPECT_THROW(awaitTask(cache.initialize()), MenuCacheBusyError);
    // One warning for the whole attempt, however often the open was retried.
    EXPECT_EQ(log.linesWith(QStringLiteral("in use elsewhere")).size(), 1);
    EXPECT_TRUE(QDir(tempPath())
                    .entryList({ QStringLiteral("menu.sqlite.damaged-*") }, QDir::AllEntries)
                    .isEmpty());
    EXPECT_TRUE(QFile::exists(path));

    // The false keeps the lookup from opening the connection anew. Closing it releases the lock,
    // and it is removed only once no handle or query uses it.
    QSqlDatabase::database(locker, false).close();
    QSqlDatabase::removeDatabase(locker);
    // The same service object succeeds now, so the earlier failure was not remembered.
    awaitTask(cache.initialize());
    EXPECT_TRUE(awaitTask(cache.areCategoriesCached()));
}

TEST(MenuCacheUnopenable, FailsAndTriesAgainOnTheNextOperation)
{
    testing_support::LogCapture log;
    QTemporaryDir dir;
    QFile blocker(QDir(dir.path()).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store's folder would have to be inside a plain file.
    MenuCacheService cache(
        std::make_shared<MenuCacheStore>(blocker.fileName() + QStringLiteral("/menu.sqlite")));
    EXPECT_THROW(awaitTask(cache.initialize()), MenuCacheError);
    EXPECT_FALSE(cache.isInitialized());
    // Reading the version stays without an exception even when the store cannot be opened.
    EXPECT_EQ(cache.menuVersion(), std::nullopt);
    // A later operation tries to open again and reports the failure, where an answer of false
    // would look like an empty cache.
    EXPECT_THROW(awaitTask(cache.areCategoriesCached()), MenuCacheError);
}

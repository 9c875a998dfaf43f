/*
 * Checks how app_main::hydrateKioskSlideshow fills the shared config with the idle screen's
 * images, interval, store name and colour. Small builders wrap attribute fragments into store and
 * company documents, and each IdleCase pairs two such fragments with the images and seconds they
 * should lead to. The routes have to be scripted before the task is awaited, since it reads them
 * while it runs. A separate test covers a store read that fails.
 */
#include "root_fixture.h"

#include "main/startup_tasks.h"

#include "row_name.h"

namespace {

using namespace root_test;

// A document whose record carries an online setting with `settingAttributes`.
QByteArray withOnlineSetting(
    const QString &type, const QString &attributes, const QString &settingAttributes)
{
    // The relationship and the included record share the id os-1, which links the setting to its
    // owner. The three texts go in with one arg() call, so a percent sign inside a fragment is not
    // taken for a placeholder.
    return QStringLiteral(R"({"data": {"id": "r-1", "type": "%1", "attributes": {%2},
        "relationships": {"online_setting": {"data": {"id": "os-1", "type": "online_setting"}}}},
        "included": [{"id": "os-1", "type": "online_setting", "attributes": {%3}}]})")
        .arg(type, attributes, settingAttributes)
        .toUtf8();
}

QByteArray storeWith(const QString &setting)
{
    return withOnlineSetting(QStringLiteral("store"),
        QStringLiteral(R"("name": "High St", "logo": {"url": null})"), setting);
}

QByteArray companyWith(const QString &setting)
{
    return withOnlineSetting(QStringLiteral("company"),
        QStringLiteral(R"("name": "Acme Pizza", "app_color1": "#1a2b3c")"), setting);
}

struct IdleCase
{
    const char *name;
    QString store; // the store's online setting
    QString company; // the company's online setting; empty: the company cannot be read
    QStringList images; // relative ones are made absolute against the API root
    // A store interval of 0 counts as not set: with the store's own image it becomes 5, even
    // though the company has 12, and with the company's images it becomes 12.
    int seconds;
};

// GoogleTest finds this by its name and prints the case's name in failures instead of its raw
// bytes.
void PrintTo(const IdleCase &idle, std::ostream *out)
{
    *out << idle.name;
}

class IdleScreenTest : public RootViewTest, public testing::WithParamInterface<IdleCase>
{
};

// The store's own images win; a single store image comes next; the company's images (and only
// then its interval) are the last choice.
TEST_P(IdleScreenTest, TakesTheStoresImagesBeforeTheCompanys)
{
    const IdleCase &idle = GetParam();
    server.on("GET", "/api/v3/store", FakeResponse::json(storeWith(idle.store)));
    if (idle.company.isEmpty()) {
        server.on("GET", "/api/v3/companies", FakeResponse::json("{}", 500));
    } else {
        server.on("GET", "/api/v3/companies", FakeResponse::json(companyWith(idle.company)));
    }
    awaitTask(app_main::hydrateKioskSlideshow(services()));

    QStringList expected;
    for (const QString &image : idle.images) {
        // The image is joined to the root with no separator, so a.png becomes the base URL
        // followed directly by a.png.
        expected << (image.startsWith(QLatin1String("https://"))
                ? image
                : server.baseUrl().toString() + image);
    }
    EXPECT_EQ(config->storeName(), QStringLiteral("High St"));
    EXPECT_EQ(config->idleImageUrls(), expected);
    EXPECT_EQ(config->idleIntervalSeconds(), idle.seconds);
    // The company's #1a2b3c is expected with full alpha in front, 0xff1a2b3c. When the company
    // cannot be read the colour stays unset, while the store's name and interval are still taken.
    EXPECT_EQ(config->primaryColorValue(),
        idle.company.isEmpty() ? std::nullopt : std::optional<quint32>(0xff1a2b3cu));
}

INSTANTIATE_TEST_SUITE_P(Settings, IdleScreenTest,
    testing::Values(
        IdleCase { "StoreList",
            R"("kiosk_welcome_images": [{"url": "a.png"}, {"url": "https://cdn.example/b.png"}],
                "kiosk_welcome_image": {"url": "single.png"}, "kiosk_slideshow_interval": 8)",
            R"("kiosk_welcome_images": [{"url": "c.png"}], "kiosk_slideshow_interval": 12)",
            { "a.png", "https://cdn.example/b.png" }, 8 },
        IdleCase { "StoreSingleImage",
            R"("kiosk_welcome_image": {"url": "single.png"}, "kiosk_slideshow_interval": 0)",
            R"("kiosk_welcome_images": [{"url": "c.png"}], "kiosk_slideshow_interval": 12)",
            { "single.png" }, 5 },
        IdleCase { "CompanyImagesAndInterval", R"("kiosk_slideshow_interval": 0)",
            R"("kiosk_welcome_images": [{"url": "c.png"}], "kiosk_slideshow_interval": 12)",
            { "c.png" }, 12 },
        IdleCase { "StoreIntervalBeforeCompanys", R"("kiosk_slideshow_interval": 3)",
            R"("kiosk_welcome_images": [{"url": "c.png"}], "kiosk_slideshow_interval": 12)",
            { "c.png" }, 3 },
        IdleCase { "NoCompany", R"("kiosk_slideshow_interval": 4)", QString(), {}, 4 }),
    testing_support::rowName);

TEST_F(RootViewTest, AStoreThatCannotBeReadLeavesTheIdleScreenAsItWas)
{
    // A value set beforehand tells a list left alone from one that was cleared.
    config->setIdleImageUrls({ QStringLiteral("kept.png") });
    server.on("GET", "/api/v3/store", FakeResponse::json("{}", 500));
    awaitTask(app_main::hydrateKioskSlideshow(services()));
    EXPECT_FALSE(config->storeName().has_value());
    EXPECT_EQ(config->idleImageUrls(), QStringList { QStringLiteral("kept.png") });
    // The failed store read ends the task before the company is asked for.
    EXPECT_TRUE(server.requestsTo("GET", QStringLiteral("/api/v3/companies")).isEmpty());
}

} // namespace

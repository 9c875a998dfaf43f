#include "config/app_config.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "main/startup_tasks.h"
#include "peripheral/customer_display/first_frame_network_image.h"
#include "peripheral/customer_display_payload.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"

#include "demo_back_office.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include "own_data_folder.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

// The demo store's welcome images, interval and brand colour reach the customer display's idle
// payload, and every image is served on loopback and decodes.
class DemoDisplayTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        dataFolder.emplace(tempPath(QStringLiteral("user-data")));
        office = std::make_unique<demo::DemoBackOffice>(
            demo::loadDemoSeed(QStringLiteral(POS_DEMO_SEED_DIR)), std::chrono::seconds(0));
        config
            = testing_support::configFromAsset(tempPath("production.json"), office->configAsset());
        auto client = std::make_shared<HttpClient>();
        client->appendInterceptor(std::make_shared<AppHttpHooks>(appHttpHookSources(config)));
        container = app_main::buildServiceContainer(client, config);
        const QByteArray answer = office->pairingAnswer();
        const ServerDocument document = ServerDocument::parse(answer);
        awaitTask(
            config->registerTerminal(std::make_shared<TerminalDetails>(TerminalDetails::fromJson(
                                         document.resource(), document.included())),
                answer));
    }

    std::optional<OwnDataFolder> dataFolder;
    std::unique_ptr<demo::DemoBackOffice> office;
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<ServiceContainer> container;
};

TEST_F(DemoDisplayTest, TheSlideshowHasPhotosAndAnAnimationInTheBrandColour)
{
    awaitTask(app_main::hydrateKioskSlideshow(*container), 10s);
    const CustomerDisplayPayload idle = CustomerDisplayPayload::buildIdle(*config);
    ASSERT_EQ(idle.idleImageUrls.size(), 3);
    EXPECT_EQ(idle.idleIntervalSeconds, 8);
    EXPECT_EQ(idle.primaryColorValue, 0xFFB23A48u);
    EXPECT_EQ(idle.storeName, QStringLiteral("Demo Pizzeria, High Street"));

    for (const QString &url : idle.idleImageUrls) {
        EXPECT_TRUE(url.startsWith(office->baseUrl().toString())) << url.toStdString();
        const QImage image = awaitTask(FirstFrameNetworkImage(url, 400).load(), 10s);
        EXPECT_EQ(image.width(), url.endsWith(QLatin1String(".gif")) ? 320 : 400)
            << url.toStdString();
    }
    const QString gif = idle.idleImageUrls.last();
    ASSERT_TRUE(gif.endsWith(QLatin1String(".gif")));
    QFile file(QStringLiteral(POS_DEMO_SEED_DIR "/welcome_open.gif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QBuffer bytes;
    bytes.setData(file.readAll());
    QImageReader reader(&bytes);
    EXPECT_EQ(reader.imageCount(), 3);
}

} // namespace

/*
 * Fills the paired terminal's slideshow from the demo back office, builds the customer display's
 * idle payload, then loads each image it names. Hydration must come first, since the payload is
 * built from the configuration alone.
 */
#include "main/startup_tasks.h"
#include "peripheral/customer_display/first_frame_network_image.h"
#include "peripheral/customer_display_payload.h"

#include "paired_demo_fixture.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;

// The demo store's welcome images, interval and brand colour reach the customer display's idle
// payload, and every image is served on loopback and decodes.
class DemoDisplayTest : public demo_test::PairedDemoTest
{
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
        // The loader is given 400 for each image, yet the GIF is expected 320 wide and only the
        // others 400.
        EXPECT_EQ(image.width(), url.endsWith(QLatin1String(".gif")) ? 320 : 400)
            << url.toStdString();
    }
    const QString gif = idle.idleImageUrls.last();
    ASSERT_TRUE(gif.endsWith(QLatin1String(".gif")));
    // The load above yields a single still image, so the animation's frames are counted in the
    // seed file itself.
    QFile file(QStringLiteral(POS_DEMO_SEED_DIR "/welcome_open.gif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The reader uses this buffer without owning it, so the buffer is declared first and outlives
    // it.
    QBuffer bytes;
    bytes.setData(file.readAll());
    QImageReader reader(&bytes);
    EXPECT_EQ(reader.imageCount(), 3);
}

} // namespace

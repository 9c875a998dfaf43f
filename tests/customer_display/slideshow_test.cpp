/*
 * Checks the idle slideshow of the customer display in three parts: the timer that steps through
 * the addresses, the decoding of one still frame, and the loading of images through a size-limited
 * cache. The timer tests never show the widget, so they run without any network. The image tests
 * show it 800 wide, load from a fake back office and wait for slideSettled before they read the
 * image or the placeholder. Decoded images are kept in a shared cache under a key made of address
 * and width, and the cache's limits are tested on an instance of their own.
 */
#include "peripheral/customer_display/display_image_cache.h"
#include "peripheral/customer_display/first_frame_network_image.h"
#include "peripheral/customer_display/welcome_slideshow.h"

#include "await.h"
#include "fake_back_office.h"
#include "hand_timers.h"
#include "png_bytes.h"
#include "row_name.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using testing_support::HandTimers;

namespace {

// A one-pixel animation of two frames, red then blue, looping.
QByteArray twoFrameGif()
{
    return QByteArray::fromHex("47494638396101000100800000"
                               "ff00000000ff" // palette: red, blue
                               "21ff0b4e45545343415045322e300301000000"
                               "21f904000a000000"
                               "2c000000000100010000"
                               "0202440100" // index 0
                               "21f904000a000000"
                               "2c000000000100010000"
                               "02024c0100" // index 1
                               "3b");
}

// The names carry the prefix and the index, so addresses("b", 3)[1] ends in b-1.jpg and tells both
// which list and which slide is current.
QStringList addresses(const char *prefix, int count)
{
    QStringList urls;
    for (int i = 0; i < count; ++i) {
        urls << QStringLiteral("https://img.example/%1-%2.jpg").arg(QLatin1String(prefix)).arg(i);
    }
    return urls;
}

// A slideshow that is not on screen: it loads nothing, its timer is driven by hand.
class SlideshowTimer : public ::testing::Test
{
protected:
    // Passes no store name and hands over the fixture's timers, so the test can read what is armed
    // and fire it.
    std::unique_ptr<WelcomeSlideshow> make(QStringList urls, int seconds)
    {
        WelcomeSlideshow::Options options;
        options.timers = timers;
        return std::make_unique<WelcomeSlideshow>(
            std::move(urls), seconds, std::nullopt, Qt::darkGreen, options);
    }

    std::shared_ptr<HandTimers> timers = std::make_shared<HandTimers>();
};

struct PeriodCase
{
    const char *name;
    int images;
    int seconds;
    // None means that no timer may run.
    std::optional<std::chrono::milliseconds> period;
};

// Prints the row's name when a test fails. It has to stay in the namespace of PeriodCase to be
// found.
void PrintTo(const PeriodCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlideshowPeriod : public SlideshowTimer, public testing::WithParamInterface<PeriodCase>
{
};

TEST_P(SlideshowPeriod, IsTheIntervalWithinTwoToSixtySeconds)
{
    const PeriodCase &c = GetParam();
    const auto slideshow = make(addresses("a", c.images), c.seconds);
    EXPECT_EQ(slideshow->period(), c.period);
    // The reported period and the armed timer must agree: exactly one timer of that length, or
    // none.
    EXPECT_EQ(timers->armed(),
        c.period ? std::vector<std::chrono::milliseconds> { *c.period }
                 : std::vector<std::chrono::milliseconds> {});
}

// The interval is clamped to 2 to 60 seconds, so 0 and 1 become 2, 7 stays and 600 becomes 60.
// With fewer than two addresses there is nothing to change to, whatever the interval.
INSTANTIATE_TEST_SUITE_P(Table, SlideshowPeriod,
    testing::Values(PeriodCase { "one address runs no timer", 1, 5, std::nullopt },
        PeriodCase { "no address runs no timer", 0, 5, std::nullopt },
        PeriodCase { "interval 0 is two seconds", 2, 0, 2s },
        PeriodCase { "interval 1 is two seconds", 2, 1, 2s },
        PeriodCase { "interval 7 is kept", 3, 7, 7s },
        PeriodCase { "interval 600 is sixty seconds", 2, 600, 60s }),
    testing_support::rowName);

TEST_F(SlideshowTimer, NewAddressesOfTheSameCountKeepTheIndexAndOtherCountsStartOver)
{
    const auto slideshow = make(addresses("a", 3), 5);
    // The first tick moves from slide 0 to slide 1 and arms the next one, as the armed list below
    // shows.
    ASSERT_TRUE(timers->fire(5s));
    EXPECT_EQ(slideshow->index(), 1);
    EXPECT_EQ(timers->armed(), std::vector { std::chrono::milliseconds(5s) });

    // The count is still three and the interval still five seconds, so the slideshow stays on
    // index 1 and shows the new list's address there.
    slideshow->setInputs(addresses("b", 3), 5, QStringLiteral("High St"), Qt::darkGreen);
    EXPECT_EQ(slideshow->index(), 1);
    EXPECT_EQ(slideshow->currentSource()->url(), addresses("b", 3)[1]);
    ASSERT_TRUE(timers->fire(5s));
    // Two more ticks go from 1 to 2 and then back to 0, because there are three slides.
    ASSERT_TRUE(timers->fire(5s));
    EXPECT_EQ(slideshow->index(), 0); // wrapped round

    // Moves off index 0 first; otherwise the restart below could not be told from staying put.
    ASSERT_TRUE(timers->fire(5s));
    slideshow->setInputs(addresses("c", 2), 5, std::nullopt, Qt::darkGreen);
    EXPECT_EQ(slideshow->index(), 0);
    // A single entry shows that the restart replaced the old timer and did not add a second one.
    EXPECT_EQ(timers->armed(), std::vector { std::chrono::milliseconds(5s) });

    // A new interval alone starts over too.
    ASSERT_TRUE(timers->fire(5s));
    // The addresses are the same and only the interval goes from 5 to 9 seconds. The tick above
    // had moved to index 1, so index 0 proves the restart.
    slideshow->setInputs(addresses("c", 2), 9, std::nullopt, Qt::darkGreen);
    EXPECT_EQ(slideshow->index(), 0);
    EXPECT_EQ(timers->armed(), std::vector { std::chrono::milliseconds(9s) });
}

TEST(FirstFrameImage, DecodesTheFirstFrameNoWiderThanItsWidth)
{
    const QImage wide = FirstFrameNetworkImage::decodeFirstFrame(
        testing_support::solidPng({ 4000, 1000 }, Qt::red), 800);
    // The width is cut from 4000 to 800, a fifth, and the height follows from 1000 to 200, so the
    // proportions are kept.
    EXPECT_EQ(wide.size(), QSize(800, 200));
    const QImage small = FirstFrameNetworkImage::decodeFirstFrame(
        testing_support::solidPng({ 300, 100 }, Qt::red), 800);
    // An image narrower than the limit keeps its size and is not enlarged.
    EXPECT_EQ(small.size(), QSize(300, 100));
    // Without a width the image is decoded at full size.
    EXPECT_EQ(FirstFrameNetworkImage::decodeFirstFrame(
                  testing_support::solidPng({ 4000, 1000 }, Qt::red), std::nullopt)
                  .width(),
        4000);

    QBuffer gif;
    gif.setData(twoFrameGif());
    QImageReader reader(&gif);
    // Guards the test data: if the reader saw a single frame, the colour check below would prove
    // nothing about choosing the first one.
    ASSERT_EQ(reader.imageCount(), 2); // it is an animation
    const QImage first = FirstFrameNetworkImage::decodeFirstFrame(twoFrameGif(), 800);
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::red));

    // Bytes that cannot be decoded give a null image, which callers have to check for.
    EXPECT_TRUE(FirstFrameNetworkImage::decodeFirstFrame("not an image", 800).isNull());
    // The text holds both address and width. It serves as the cache key, so the same photo at
    // another width is a separate entry.
    EXPECT_EQ(FirstFrameNetworkImage(QStringLiteral("https://a/b.png"), 800).toString(),
        QStringLiteral("FirstFrameNetworkImage(\"https://a/b.png\", cacheWidth: 800)"));
    EXPECT_EQ(FirstFrameNetworkImage(QStringLiteral("https://a/b.png"), 800),
        FirstFrameNetworkImage(QStringLiteral("https://a/b.png"), 800));
}

// A slideshow 800 wide on screen, loading from the fake back office.
class SlideshowImages : public ::testing::Test
{
protected:
    void show(QStringList urls, std::optional<QString> storeName = std::nullopt)
    {
        WelcomeSlideshow::Options options;
        options.timers = timers;
        // Short, so that the row whose server never answers ends soon and well within the five
        // seconds that settled() waits.
        options.image.timeout = 300ms;
        slideshow = std::make_unique<WelcomeSlideshow>(
            std::move(urls), 5, std::move(storeName), QColor(0xFF0E7C66), options);
        // Connected before show(), so that an image that fails at once cannot settle unnoticed.
        spy = std::make_unique<QSignalSpy>(slideshow.get(), &WelcomeSlideshow::slideSettled);
        // The width set here is the one the images are decoded to, so the expected sizes and cache
        // keys below use 800.
        slideshow->resize(800, 600);
        slideshow->show();
    }

    // The current image has loaded or failed (a refused address fails at once).
    bool settled() { return !spy->isEmpty() || spy->wait(5000); }

    // Takes the path without its leading slash, while the server registers the same path with one.
    QString url(const QString &path) const { return server.baseUrl().toString() + path; }

    // Finds the label by its object name and reads it without a null check, so the slideshow has
    // to keep a label of that name.
    QString placeholderName() const
    {
        return slideshow->findChild<QLabel *>(QStringLiteral("customerSlideshowName"))->text();
    }

    // Declared first and so destroyed last: the slideshow and its spy are gone before the server
    // stops.
    FakeBackOffice server;
    std::shared_ptr<HandTimers> timers = std::make_shared<HandTimers>();
    std::unique_ptr<WelcomeSlideshow> slideshow;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(SlideshowImages, ALargePhotoIsHeldAtTheShownWidthAndAnAnimationStandsStill)
{
    server.on("GET", "/img/big.png",
        FakeResponse::text(testing_support::solidPng({ 4000, 1000 }, Qt::blue), 200, "image/png"));
    server.on("GET", "/img/moving.gif", FakeResponse::text(twoFrameGif(), 200, "image/gif"));
    show({ url("img/big.png"), url("img/moving.gif") });
    ASSERT_TRUE(settled());
    EXPECT_FALSE(slideshow->showsPlaceholder());
    // The 4000 by 1000 photo is held as 800 by 200, so the full-size pixels are not kept.
    EXPECT_EQ(slideshow->image().size(), QSize(800, 200));
    EXPECT_TRUE(DisplayImageCache::instance()
                    .find(FirstFrameNetworkImage(url("img/big.png"), 800).toString())
                    .has_value());

    // Without this, settled() would return at once on the first slide's signal, and the checks
    // would read the old image.
    spy->clear();
    ASSERT_TRUE(timers->fire(5s));
    ASSERT_TRUE(settled());
    // Red is the animation's first frame; blue would mean that it had moved on.
    EXPECT_EQ(slideshow->image().pixelColor(0, 0), QColor(Qt::red));
}

struct FailureCase
{
    const char *name;
    std::optional<FakeResponse> answer; // none: the address is not this machine's
    // None makes the placeholder say "Welcome".
    std::optional<QString> storeName;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlideshowFailures : public SlideshowImages, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(SlideshowFailures, ShowTheStorefrontPlaceholder)
{
    const FailureCase &c = GetParam();
    // Used only by the row without an answer. It is plain http to another machine, which the
    // slideshow refuses to load.
    QString address = QStringLiteral("http://192.0.2.10/img/a.png");
    if (c.answer) {
        server.on("GET", "/img/a.png", *c.answer);
        address = url("img/a.png");
    }
    show({ address }, c.storeName);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(slideshow->showsPlaceholder());
    EXPECT_TRUE(slideshow->image().isNull());
    // The placeholder shows the store's name where there is one, whatever the cause of the
    // failure.
    EXPECT_EQ(placeholderName(), c.storeName.value_or(QStringLiteral("Welcome")));
    if (!c.answer) {
        EXPECT_EQ(server.requestCount(), 0);
    }
}

// Three rows answer with status 200 or 404 but no usable picture, so the status alone cannot
// decide. The stall row fails by the 300 ms timeout, and the last one is refused before a request
// is made.
INSTANTIATE_TEST_SUITE_P(Table, SlideshowFailures,
    testing::Values(FailureCase { "empty body", FakeResponse::text({}, 200, "image/png"),
                        QStringLiteral("High St") },
        FailureCase { "not found", FakeResponse::text("missing", 404), std::nullopt },
        FailureCase { "not an image", FakeResponse::text("<html>", 200), std::nullopt },
        FailureCase { "stall", FakeResponse::stall(), QStringLiteral("High St") },
        FailureCase { "plain http to another machine", std::nullopt, std::nullopt }),
    testing_support::rowName);

TEST(DisplayImageCache, StaysWithinItsCountAndBytes)
{
    configureSecondaryImageCache();
    EXPECT_EQ(DisplayImageCache::instance().maxImages(), 16);
    // This is 32 MiB, 32 * 1024 * 1024 bytes, the same limit that the local cache gets below.
    EXPECT_EQ(DisplayImageCache::instance().maxBytes(), 33554432);

    // A separate cache, so that images left in the shared one by other tests cannot change the
    // counts.
    DisplayImageCache cache;
    cache.setLimits(16, 32 * 1024 * 1024);
    // Twenty of these take about 8 kB, so in the first loop only the count limit can push anything
    // out.
    QImage small(10, 10, QImage::Format_RGB32);
    for (int i = 0; i < 20; ++i) {
        cache.insert(QString::number(i), small);
        // The first one stays in use, so it is the last to go.
        EXPECT_TRUE(cache.find(QStringLiteral("0")));
        EXPECT_LE(cache.count(), 16);
    }
    // The 17th insert goes over the limit of 16. Image 0 was looked up after each insert, which
    // makes it recently used, so image 1 is the oldest and goes first.
    EXPECT_FALSE(cache.find(QStringLiteral("1")));
    EXPECT_TRUE(cache.find(QStringLiteral("19")));

    // 2048 * 1536 pixels of 4 bytes are 12 MiB. Two fit into 32 MiB, but a third would make 36, so
    // the older small images go and then big0.
    const QImage twelveMiB(2048, 1536, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
        cache.insert(QStringLiteral("big%1").arg(i), twelveMiB);
        EXPECT_LE(cache.bytes(), 32 * 1024 * 1024);
    }
    EXPECT_FALSE(cache.find(QStringLiteral("big0")));
    EXPECT_TRUE(cache.find(QStringLiteral("big2")));

    // An image over the whole limit is not kept, and pushes nothing out.
    const qsizetype before = cache.count();
    // 4096 * 2560 * 4 bytes are 40 MiB, more than the whole cache may hold. Emptying the cache
    // would not make room, so the image is turned away before anything is removed.
    cache.insert(QStringLiteral("huge"), QImage(4096, 2560, QImage::Format_RGB32));
    EXPECT_FALSE(cache.find(QStringLiteral("huge")));
    EXPECT_EQ(cache.count(), before);
}

} // namespace

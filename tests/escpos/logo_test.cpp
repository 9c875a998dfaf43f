/*
 * Checks how the logo for a receipt is chosen, fetched, cached and turned into printer dots. An
 * order yields a URL, the URL must pass the host rule, the download is bounded in time and size,
 * and the picture is then decoded, flattened, scaled and rasterised. Most tests use a local fake
 * server and count its requests to tell a cache hit from a download. Errors surface at two levels:
 * downloadBytesFromUrl and loadLogo throw when a download is refused, while printableLogo turns a
 * failure into an empty result so that a receipt can go without its logo.
 */
#include "peripheral/escpos/receipt_logo.h"
#include "server/dto/order.h"

#include "await.h"
#include "fake_back_office.h"
#include "log_capture.h"
#include "png_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace escpos;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;

namespace {

FakeResponse pngResponse(QByteArray body)
{
    return FakeResponse::text(std::move(body), 200, "image/png");
}

// Logos served by the fake back office, which is also the API host; a cache of the test's own.
class ReceiptLogoTest : public testing::Test
{
protected:
    // Builds a new ReceiptLogo per call, so what one call remembers for the next lives in the
    // shared cache. The object is a temporary: await its task within the same full expression,
    // before it is destroyed.
    ReceiptLogo logos(ReceiptLogoOptions options = {})
    {
        return ReceiptLogo(server.baseUrl().toString(), cache, options);
    }
    // Takes the path without a leading slash, as fetches does, whereas server.on registers the
    // same path with one.
    QString url(const QString &path) const { return server.baseUrl().toString() + path; }
    int fetches(const QString &path) const
    {
        return int(server.requestsTo("GET", QLatin1Char('/') + path).size());
    }

    FakeBackOffice server;
    // googletest creates a fresh fixture for each test, so every test starts with an empty cache
    // and its own request log.
    ReceiptLogoCache cache;
};

// Filled from the inside out, because the store is copied into a shared const object at the end
// and cannot be changed through the order afterwards. Without a URL the order still carries a logo
// entry, just one with no address.
Order storeLogoOrder(std::optional<QString> logoUrl)
{
    Order order;
    Store store;
    Receipt receipt;
    ImageData logo;
    logo.url = std::move(logoUrl);
    receipt.customerLogo = logo;
    store.receipt = receipt;
    order.store = std::make_shared<const Store>(store);
    return order;
}

} // namespace

struct UrlCase
{
    const char *name;
    std::optional<QString> brandName; // a non-default brand when set
    std::optional<QString> brandLogo;
    std::optional<QString> storeLogo;
    // Empty means that no logo is printed.
    std::optional<QString> expected;
};

class ReceiptLogoUrl : public testing::TestWithParam<UrlCase>
{
};

TEST_P(ReceiptLogoUrl, BrandLogoElseStoreLogoBelowTheApi)
{
    const UrlCase &c = GetParam();
    Order order = storeLogoOrder(c.storeLogo);
    // Brand fields are set only for cases that name a brand; the others keep the order's defaults
    // and so use the store's logo.
    if (c.brandName) {
        order.virtualBrandDefault = false;
        order.virtualBrandName = c.brandName;
        order.virtualBrandLogoUrl = c.brandLogo;
    }
    EXPECT_EQ(ReceiptLogo::receiptLogoUrl(order, QStringLiteral("https://api.example.test/")),
        c.expected);
}

// The API base ends in a slash, and a relative path gives the same URL with or without its own
// leading slash. A non-default brand with an empty logo prints none: it does not fall back to the
// store's logo.
INSTANTIATE_TEST_SUITE_P(Orders, ReceiptLogoUrl,
    testing::Values(UrlCase { "store_relative_with_slash", std::nullopt, std::nullopt,
                        QStringLiteral("/uploads/logo.png"),
                        QStringLiteral("https://api.example.test/uploads/logo.png") },
        UrlCase { "store_relative_without_slash", std::nullopt, std::nullopt,
            QStringLiteral("uploads/logo.png"),
            QStringLiteral("https://api.example.test/uploads/logo.png") },
        UrlCase { "absolute_kept", std::nullopt, std::nullopt,
            QStringLiteral("https://cdn.example.test/l.png"),
            QStringLiteral("https://cdn.example.test/l.png") },
        UrlCase { "brand_logo_wins", QStringLiteral("Burger Lab"),
            QStringLiteral("https://cdn.example.test/b.png"), QStringLiteral("/s.png"),
            QStringLiteral("https://cdn.example.test/b.png") },
        UrlCase { "brand_without_logo_prints_none", QStringLiteral("Burger Lab"), QString(),
            QStringLiteral("/s.png"), std::nullopt },
        UrlCase { "no_logo", std::nullopt, std::nullopt, std::nullopt, std::nullopt }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReceiptLogoTest, WideLogoIsScaledTo576AndItsRasterFollowsTheSize)
{
    server.on("GET", QStringLiteral("/wide.png"),
        pngResponse(testing_support::solidPng({ 1000, 400 }, Qt::black)));
    const std::optional<QImage> image
        = awaitTask(logos().loadLogo(url(QStringLiteral("wide.png"))));
    ASSERT_TRUE(image);
    // 1000 by 400 is scaled to the width of 576 with its proportions kept: 400 * 576 / 1000 is
    // 230.4, which gives 230 rows.
    EXPECT_EQ(image->size(), QSize(576, 230));
    const RasterImage raster = ReceiptLogo::rasterise(*image);
    // Eight dots to a byte, so 576 / 8 = 72 bytes per row. A set bit is a black dot, which makes
    // every byte of a black picture ff.
    EXPECT_EQ(raster.widthBytes, 72);
    EXPECT_EQ(raster.height, 230);
    EXPECT_EQ(raster.rows, QByteArray(72 * 230, '\xff'));
}

TEST_F(ReceiptLogoTest, NarrowLogoKeepsItsSize)
{
    server.on("GET", QStringLiteral("/narrow.png"),
        pngResponse(testing_support::solidPng({ 300, 100 }, Qt::black)));
    const std::optional<QImage> image
        = awaitTask(logos().loadLogo(url(QStringLiteral("narrow.png"))));
    ASSERT_TRUE(image);
    // Scaling only shrinks: 300 is below 576, so the picture is not enlarged.
    EXPECT_EQ(image->size(), QSize(300, 100));
}

TEST_F(ReceiptLogoTest, TransparentPartsPrintAsWhitePaper)
{
    server.on("GET", QStringLiteral("/clear.png"),
        pngResponse(testing_support::solidPng({ 10, 2 }, Qt::transparent)));
    const std::optional<QImage> image
        = awaitTask(logos().loadLogo(url(QStringLiteral("clear.png"))));
    ASSERT_TRUE(image);
    // Transparent pixels are laid on white during loading, so rasterise receives an image without
    // an alpha channel.
    EXPECT_FALSE(image->hasAlphaChannel());
    EXPECT_EQ(image->pixelColor(5, 1), QColor(255, 255, 255));
    // Ten dots need two bytes per row, the last six bits being padding; two rows make four zero
    // bytes, meaning no dots.
    EXPECT_EQ(ReceiptLogo::rasterise(*image).rows, QByteArray(4, '\0'));
}

TEST_F(ReceiptLogoTest, MissingLogoLeavesNoneLogsAndIsTriedAgain)
{
    server.on("GET", QStringLiteral("/gone.png"), FakeResponse::text("not found", 404));
    // Has to exist before the first load, as it can only see lines logged while it is alive.
    const testing_support::LogCapture log;
    const Order order = storeLogoOrder(QStringLiteral("/gone.png"));
    EXPECT_FALSE(awaitTask(logos().printableLogo(order)));
    EXPECT_EQ(log.linesWith(QStringLiteral("[Print] Logo loading failed: ")).size(), 1);
    // A failure is not cached, so the second attempt asks the server again and a logo that comes
    // back later can still be printed.
    EXPECT_FALSE(awaitTask(logos().printableLogo(order)));
    EXPECT_EQ(fetches(QStringLiteral("gone.png")), 2);
    EXPECT_EQ(cache.size(), 0);
}

// The cache drops the entry inserted first, not the one used least recently, and the hit on logo 1
// is there to tell the two apart. Loading 5 pushes out 1 despite that hit, so the next load of 1
// is its second download. That in turn pushes out 2, and 3 is still served from the cache after a
// single download.
TEST_F(ReceiptLogoTest, CacheKeepsFourAndEvictsTheOldestInsertion)
{
    for (int i = 1; i <= 5; ++i) {
        server.on("GET", QStringLiteral("/l%1.png").arg(i),
            pngResponse(testing_support::solidPng({ 8, 8 }, Qt::black)));
    }
    const auto load = [&](int i) {
        return awaitTask(logos().loadLogo(url(QStringLiteral("l%1.png").arg(i)))).has_value();
    };
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(load(i));
    }
    ASSERT_TRUE(load(1)); // a hit: no download, and no refresh of its place
    EXPECT_EQ(fetches(QStringLiteral("l1.png")), 1);
    ASSERT_TRUE(load(5));
    EXPECT_EQ(cache.size(), 4);
    ASSERT_TRUE(load(1));
    EXPECT_EQ(fetches(QStringLiteral("l1.png")), 2);
    ASSERT_TRUE(load(3));
    EXPECT_EQ(fetches(QStringLiteral("l3.png")), 1);
}

TEST_F(ReceiptLogoTest, HangingLogoHostIsGivenUpAfterTheTimeLimit)
{
    FakeResponse stall;
    stall.action = FakeResponse::Action::Stall;
    server.on("GET", QStringLiteral("/slow.png"), stall);
    ReceiptLogoOptions options;
    options.timeout = 300ms;
    const Order order = storeLogoOrder(QStringLiteral("/slow.png"));
    // The 5 s is only the test's own patience; the 300 ms limit in the options has to end the load
    // well before that.
    EXPECT_FALSE(awaitTask(logos(options).printableLogo(order), 5s));
}

// A logo host on 127.0.0.1 that answers at once and then sends its body one byte at a time.
class TricklingHost
{
public:
    TricklingHost()
    {
        // No port is given, so the system picks a free one, and url() can read it once the
        // constructor has run.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // The promised 1000 bytes keep the client waiting for more, since the body is
            // incomplete until the last one arrives.
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\n");
            // The socket owns the timer, so the dripping ends together with the connection.
            auto *drip = new QTimer(socket);
            QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            // At one byte per 50 ms the body would take about 50 s. Data keeps arriving, so a
            // limit on silence would not trip; only a deadline for the whole download ends it.
            drip->start(50);
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/logo.png").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
};

TEST_F(ReceiptLogoTest, TricklingLogoHostIsGivenUpAtTheDeadline)
{
    TricklingHost host;
    ReceiptLogoOptions options;
    options.timeout = 400ms;
    // The host runs on another port than the API server but is still fetched from, because
    // loopback addresses are allowed on any port. The message must name the configured limit.
    EXPECT_THAT([&] { awaitTask(logos(options).downloadBytesFromUrl(host.url()), 5s); },
        testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("took longer than 400 ms")));
}

TEST_F(ReceiptLogoTest, OversizedDownloadIsRefused)
{
    server.on("GET", QStringLiteral("/big.png"), pngResponse(QByteArray(50000, 'x')));
    ReceiptLogoOptions options;
    options.maxBytes = 1000;
    // loadLogo passes the download error on to its caller, unlike printableLogo, and nothing
    // reaches the cache.
    EXPECT_THROW(
        awaitTask(logos(options).loadLogo(url(QStringLiteral("big.png")))), std::runtime_error);
    EXPECT_EQ(cache.size(), 0);
}

TEST_F(ReceiptLogoTest, PictureWithHugeDimensionsIsRefusedBeforeDecoding)
{
    server.on("GET", QStringLiteral("/tall.png"),
        pngResponse(testing_support::solidPng({ 8, 5000 }, Qt::black)));
    // The download itself succeeds, so the refusal is an empty result and not an exception. The
    // picture has just 40,000 pixels against 400,000 in the wide logo above, so the pixel count is
    // not what rules it out.
    EXPECT_FALSE(awaitTask(logos().loadLogo(url(QStringLiteral("tall.png")))));
    // Bytes that are no picture give the same empty result.
    EXPECT_FALSE(ReceiptLogo::decodeReceiptLogo(QByteArray("not a picture")));
}

struct FetchCase
{
    const char *name;
    QString url;
    bool allowed;
};

class LogoAddress : public testing::TestWithParam<FetchCase>
{
};

TEST_P(LogoAddress, OnlyTheApiHostOrLoopbackIsFetched)
{
    // The base is plain http on port 8080, which lets the cases vary scheme, host and port
    // independently.
    const ReceiptLogo logo(QStringLiteral("http://api.shop.test:8080/"));
    EXPECT_EQ(logo.mayFetch(QUrl(GetParam().url)), GetParam().allowed);
}

// Over https the API host is accepted even though the default port differs from 8080; over plain
// http the port must match as well. Loopback passes with either scheme on any port. Hosts are
// compared whole and without regard to case, so a longer name that merely begins with the API host
// fails. Other schemes and unparsable text are refused.
INSTANTIATE_TEST_SUITE_P(Addresses, LogoAddress,
    testing::Values(
        FetchCase { "https_elsewhere", QStringLiteral("https://cdn.example.test/l.png"), false },
        FetchCase { "https_api_host", QStringLiteral("https://api.shop.test/l.png"), true },
        FetchCase {
            "https_api_host_other_case", QStringLiteral("https://API.shop.test/l.png"), true },
        FetchCase { "https_loopback", QStringLiteral("https://127.0.0.1:4000/l.png"), true },
        FetchCase { "https_localhost", QStringLiteral("https://localhost/l.png"), true },
        FetchCase { "https_lookalike_host",
            QStringLiteral("https://api.shop.test.evil.example/l.png"), false },
        FetchCase {
            "plain_http_elsewhere", QStringLiteral("http://cdn.example.test/l.png"), false },
        FetchCase { "api_host", QStringLiteral("http://api.shop.test:8080/l.png"), true },
        FetchCase {
            "api_host_other_port", QStringLiteral("http://api.shop.test:9999/l.png"), false },
        FetchCase { "loopback", QStringLiteral("http://127.0.0.1:4000/l.png"), true },
        FetchCase { "file_scheme", QStringLiteral("file:///etc/passwd"), false },
        FetchCase { "garbage", QStringLiteral("::nonsense"), false }),
    [](const auto &info) { return std::string(info.param.name); });

// mayFetch only answers a question; this checks that the download path obeys the answer and
// throws, for http and https alike.
TEST(ReceiptLogoRefusal, ALogoOnAnotherHostIsNeverRequested)
{
    ReceiptLogoCache cache;
    ReceiptLogo logo(QStringLiteral("https://api.example.test/"), cache);
    for (const QString &elsewhere : { QStringLiteral("http://cdn.example.test/l.png"),
             QStringLiteral("https://cdn.example.test/l.png") }) {
        EXPECT_THROW(awaitTask(logo.downloadBytesFromUrl(elsewhere)), std::runtime_error)
            << elsewhere.toStdString();
    }
}

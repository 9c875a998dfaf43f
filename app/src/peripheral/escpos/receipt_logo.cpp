/*
 * Finds the logo address of an order, loads the picture and packs it into one-bit raster rows.
 * printableLogo drives the chain: receiptLogoUrl picks the address, loadLogo answers from the
 * cache or downloads and decodes, and rasterise converts the result. Decoding runs on a pool
 * thread that gets copies of its input; the rest stays with the awaiting coroutine. The cache is
 * shared between ReceiptLogo objects and has no lock, so find and insert must run on one thread.
 */
#include "peripheral/escpos/receipt_logo.h"

#include "server/dto/order.h"
#include "utils/log_categories.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace escpos {

ReceiptLogoCache &ReceiptLogoCache::shared()
{
    // Created on first use and kept until the program ends, so the reference each ReceiptLogo
    // holds by default stays valid.
    static ReceiptLogoCache cache;
    return cache;
}

std::optional<QImage> ReceiptLogoCache::find(const QString &url) const
{
    for (const auto &[key, image] : m_entries) {
        if (key == url) {
            return image;
        }
    }
    return std::nullopt;
}

void ReceiptLogoCache::insert(const QString &url, QImage image)
{
    // Dropping the old entry first keeps addresses unique and stops a replacement from pushing out
    // another logo. The replaced address then counts as the newest.
    m_entries.removeIf([&url](const auto &entry) { return entry.first == url; });
    while (m_entries.size() >= kCapacity) {
        m_entries.removeFirst();
    }
    m_entries.append({ url, std::move(image) });
}

ReceiptLogo::ReceiptLogo(QString apiUrl, ReceiptLogoCache &cache, ReceiptLogoOptions options)
    : m_apiUrl(std::move(apiUrl))
    , m_cache(cache)
    , m_options(options)
{ }

std::optional<QString> ReceiptLogo::receiptLogoUrl(const Order &order, const QString &apiUrl)
{
    std::optional<QString> candidate;
    // A brand label decides alone: when that brand has no logo address the receipt gets none, and
    // the store's logo is not used instead.
    if (order.brandLabel()) {
        candidate = order.virtualBrandLogoUrl;
    } else if (order.store && order.store->receipt && order.store->receipt->customerLogo) {
        candidate = order.store->receipt->customerLogo->url;
    }
    if (!candidate || candidate->isEmpty()) {
        return std::nullopt;
    }
    if (candidate->startsWith(QLatin1StringView("http"))) {
        return candidate;
    }
    // The path is joined to apiUrl as it stands, so apiUrl must end with a slash. One leading
    // slash is removed: "base/" and "/img/a.png" give "base/img/a.png".
    const QString path = candidate->startsWith(QLatin1Char('/')) ? candidate->mid(1) : *candidate;
    return apiUrl + path;
}

bool ReceiptLogo::mayFetch(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1StringView("https") && scheme != QLatin1StringView("http")) {
        return false;
    }
    // A loopback host is this machine (a local back office or a test); any other host must be
    // the API's own: a receipt never makes the terminal reach a host the back office names.
    const QHostAddress address(url.host());
    // A host name does not parse as a QHostAddress and leaves it null, without any name lookup;
    // only literal addresses reach isLoopback().
    if (url.host().compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0
        || (!address.isNull() && address.isLoopback())) {
        return true;
    }
    const QUrl api(m_apiUrl);
    if (api.host().compare(url.host(), Qt::CaseInsensitive) != 0) {
        return false;
    }
    // https to the API host on any port; plain http only exactly as the API itself is reached.
    return scheme == QLatin1StringView("https")
        || (api.scheme().toLower() == scheme && api.port() == url.port());
}

// The order is taken by value because the coroutine suspends while the logo loads, and a reference
// could outlive the caller's object.
QCoro::Task<std::optional<RasterImage>> ReceiptLogo::printableLogo(Order order)
{
    const std::optional<QString> url = receiptLogoUrl(order, m_apiUrl);
    if (!url) {
        co_return std::nullopt;
    }
    try {
        const std::optional<QImage> image = co_await loadLogo(*url);
        if (image) {
            co_return rasterise(*image);
        }
    } catch (const std::exception &error) {
        qCWarning(lcPrint).noquote()
            << QStringLiteral("Logo loading failed: ") + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QImage>> ReceiptLogo::loadLogo(QString url)
{
    if (std::optional<QImage> cached = m_cache.find(url)) {
        co_return cached;
    }
    const QByteArray bytes = co_await downloadBytesFromUrl(url);
    // QPromise can only be moved, while the decode lambda is copied into the pool. The shared
    // pointer makes that possible and keeps the promise alive until the worker has finished.
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    QFuture<std::optional<QImage>> decoded = promise->future();
    promise->start();
    // Copied out so that the worker never reads this object.
    const int maxSide = m_options.maxSourceSide;
    const auto decode = [promise, bytes, maxSide] {
        promise->addResult(decodeReceiptLogo(bytes, maxSide));
        promise->finish();
    };
    QThreadPool::globalInstance()->start(decode);
    const std::optional<QImage> image = co_await decoded;
    if (image) {
        m_cache.insert(url, *image);
    }
    co_return image;
}

QCoro::Task<QByteArray> ReceiptLogo::downloadBytesFromUrl(QString url)
{
    const QUrl address(url);
    if (!mayFetch(address)) {
        // The query and the user info may carry credentials, so they are left out of the message,
        // which ends up in the log.
        throw std::runtime_error("logo address refused (the API host or loopback only): "
            + address.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toStdString());
    }
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setTransferTimeout(int(m_options.timeout.count()));
    // A redirect stays on the host that was allowed above.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    // Declared after `network`, so the reply is destroyed before the manager, which would
    // otherwise delete it as its child a second time.
    std::unique_ptr<QNetworkReply> owned(reply);
    bool tooLarge = false;
    bool tooSlow = false;
    const qint64 cap = m_options.maxBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
        [reply, cap, &tooLarge](qint64 received, qint64 total) {
            // `total` is -1 while the length is unknown, so `received` catches that case; an
            // announced length over the cap stops the download early.
            if (received > cap || total > cap) {
                tooLarge = true;
                reply->abort();
            }
        });
    // The whole download has one deadline, however slowly a host trickles bytes.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &tooSlow] {
        tooSlow = true;
        reply->abort();
    });
    deadline.start(m_options.timeout);
    // No time limit is needed here: the deadline and the size check both abort the reply, and that
    // finishes the wait.
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    deadline.stop();
    // Both flags are tested before the reply's own error, which after abort() would only say that
    // the operation was cancelled.
    if (tooLarge) {
        throw std::runtime_error("logo larger than " + std::to_string(cap) + " bytes");
    }
    if (tooSlow) {
        throw std::runtime_error(
            "logo download took longer than " + std::to_string(m_options.timeout.count()) + " ms");
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no HTTP answer arrived. Answers such as 404 also set an error on the
    // reply, but the next test reports them by their number.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    if (status != 200) {
        throw std::runtime_error("logo download answered HTTP " + std::to_string(status));
    }
    co_return reply->readAll();
}

std::optional<QImage> ReceiptLogo::decodeReceiptLogo(const QByteArray &bytes, int maxSourceSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size(); // from the header, before any pixel is decoded
    // The size is invalid when the header cannot be read or the format does not state it; such a
    // picture is refused as well.
    if (!size.isValid() || size.width() > maxSourceSide || size.height() > maxSourceSide) {
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    // Pictures are only ever made smaller, with their proportions kept: 1152 x 400 becomes 576 x
    // 200.
    if (image.width() > kMaxWidth) {
        image = image.scaledToWidth(kMaxWidth, Qt::SmoothTransformation);
    }
    return flattenOntoWhite(image);
}

// Transparent areas take on the white of the paper. Without this their hidden colour, often black,
// could count as dark in rasterise.
QImage ReceiptLogo::flattenOntoWhite(const QImage &image)
{
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(QColor(255, 255, 255));
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    // The painter must let go of the image before it is returned.
    painter.end();
    return out;
}

RasterImage ReceiptLogo::rasterise(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    RasterImage raster;
    // Eight pixels share a byte, rounded up: 570 pixels need 72 bytes, and the 6 bits left over
    // stay 0, which is paper.
    raster.widthBytes = (grey.width() + 7) / 8;
    raster.height = grey.height();
    raster.rows = QByteArray(qsizetype(raster.widthBytes) * raster.height, '\0');
    for (int y = 0; y < grey.height(); ++y) {
        // QImage pads its scan lines to 32 bits, so each one is fetched by number instead of
        // running through the pixels as one block.
        const uchar *line = grey.constScanLine(y);
        char *row = raster.rows.data() + qsizetype(y) * raster.widthBytes;
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] < 128) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
            }
        }
    }
    return raster;
}

} // namespace escpos

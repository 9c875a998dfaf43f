/*
 * Downloads an image, decodes its first frame at a reduced size and keeps the result in
 * DisplayImageCache. load() looks in the cache under toString(), waits for fetchImageBytes, then
 * has decodeFirstFrame run on the global thread pool and waits for its result. A failure leaves
 * load() as an exception before the insert, so a later load of the same image tries again.
 */
#include "peripheral/customer_display/first_frame_network_image.h"

#include "config/api_urls.h"
#include "peripheral/customer_display/display_image_cache.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>

#include <cmath>
#include <memory>
#include <stdexcept>

QString FirstFrameNetworkImage::toString() const
{
    // Both values go in through one arg call, so a "%2" inside the address is not taken for a
    // placeholder.
    return QStringLiteral("FirstFrameNetworkImage(\"%1\", cacheWidth: %2)")
        .arg(m_url, m_cacheWidth ? QString::number(*m_cacheWidth) : QStringLiteral("null"));
}

QImage FirstFrameNetworkImage::decodeFirstFrame(
    const QByteArray &bytes, std::optional<int> cacheWidth)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // A 4000 x 3000 image at width 800 is read as 800 x 600. The height is at least 1, as 5000 x 2
    // would otherwise round to 0. A format that cannot tell its size beforehand reports -1, fails
    // this test and is read in full.
    if (cacheWidth && full.width() > *cacheWidth) {
        // Formats that can decode small (JPEG) do; the others are scaled below.
        reader.setScaledSize(QSize(*cacheWidth,
            std::max(1, int(std::lround(double(full.height()) * *cacheWidth / full.width())))));
    }
    QImage frame = reader.read(); // the first frame only: an animation stands still
    // The frame can still be too wide, because the size above is the one before the orientation is
    // applied. A 3000 x 4000 image stored on its side is read as 800 x 1067, turned to 1067 x 800
    // and scaled here to 800 x 600.
    if (frame.isNull() || !cacheWidth || frame.width() <= *cacheWidth) {
        return frame;
    }
    const int height
        = std::max(1, int(std::lround(double(frame.height()) * *cacheWidth / frame.width())));
    return frame.scaled(*cacheWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

namespace {

QCoro::Task<QByteArray> fetchImageBytes(QString url, std::chrono::milliseconds timeout)
{
    const QUrl address(url);
    if (!address.isValid() || !isSecureOrLoopbackUrl(address)) {
        throw std::runtime_error(
            "image address refused (https, or http to this machine only): " + url.toStdString());
    }
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setTransferTimeout(int(timeout.count()));
    // A redirect is followed only within the same scheme, host and port, so the address check
    // above also holds for where the bytes come from.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Declared after the manager and so destroyed before it; the manager is the reply's parent and
    // would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    // -1 sets no limit on this wait; the request's transfer timeout is what ends a stalled
    // download.
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    // Reads 0 when no HTTP answer came, as with a refused connection.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        throw std::runtime_error("image download failed (" + std::to_string(status) + " "
            + reply->errorString().toStdString() + "): " + url.toStdString());
    }
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty()) {
        throw std::runtime_error("Empty image response for " + url.toStdString());
    }
    co_return bytes;
}

} // namespace

QCoro::Task<QImage> FirstFrameNetworkImage::load(Options options) const
{
    // Everything is copied before the first wait: the source may be gone by the time it resumes.
    const QString key = toString();
    const QString url = m_url;
    const std::optional<int> width = m_cacheWidth;
    if (std::optional<QImage> cached = DisplayImageCache::instance().find(key)) {
        co_return *cached;
    }
    const QByteArray bytes = co_await fetchImageBytes(url, options.timeout);
    // QPromise cannot be copied, but the pool's task must be. The shared pointer solves that and
    // keeps the promise alive until the decoding ends, even if this coroutine is gone by then.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> decoded = promise->future();
    promise->start();
    const auto decode = [promise, bytes, width] {
        promise->addResult(decodeFirstFrame(bytes, width));
        promise->finish();
    };
    QThreadPool::globalInstance()->start(decode);
    const QImage image = co_await decoded;
    if (image.isNull()) {
        throw std::runtime_error("image could not be decoded: " + url.toStdString());
    }
    DisplayImageCache::instance().insert(key, image);
    co_return image;
}

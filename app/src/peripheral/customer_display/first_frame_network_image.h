#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <chrono>
#include <optional>

// One still image from an address, decoded no wider than `cacheWidth` physical pixels (the height
// follows the aspect ratio) and reduced to its first frame, so that large photographs and
// animations cost about the shown area. The address and width are its identity and its key in
// the display's image cache.
struct FirstFrameImageOptions
{
    // A download that goes quiet this long fails.
    std::chrono::milliseconds timeout { 15000 };
};

class FirstFrameNetworkImage
{
public:
    using Options = FirstFrameImageOptions;

    FirstFrameNetworkImage(QString url, std::optional<int> cacheWidth)
        : m_url(std::move(url))
        , m_cacheWidth(cacheWidth)
    { }

    const QString &url() const { return m_url; }
    std::optional<int> cacheWidth() const { return m_cacheWidth; }
    bool operator==(const FirstFrameNetworkImage &other) const = default;
    // FirstFrameNetworkImage("<url>", cacheWidth: <width>)
    QString toString() const;

    // The image, from the cache or fetched and decoded off the UI thread. Only https, or plain
    // http to this machine, is fetched: another address is refused before any request. Throws
    // std::runtime_error for a refused address, a failed or non-2xx answer, an empty body ("Empty
    // image response for <address>") or bytes that are no image.
    QCoro::Task<QImage> load(Options options = {}) const;

    // The first frame of the bytes, no wider than `cacheWidth`; a null image when they are none.
    static QImage decodeFirstFrame(const QByteArray &bytes, std::optional<int> cacheWidth);

private:
    QString m_url;
    std::optional<int> m_cacheWidth;
};

#pragma once

#include "peripheral/escpos/escpos_builder.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class Order;

namespace escpos {

// Prepared logos by absolute address; at most four, the oldest insertion leaves first (a hit
// does not refresh it). One for the running program; never stored.
class ReceiptLogoCache
{
public:
    static constexpr int kCapacity = 4;

    static ReceiptLogoCache &shared();

    std::optional<QImage> find(const QString &url) const;
    void insert(const QString &url, QImage image);
    int size() const { return int(m_entries.size()); }

private:
    QList<QPair<QString, QImage>> m_entries;
};

// The limits of one logo download: a hanging or hostile logo host never stalls a receipt.
struct ReceiptLogoOptions
{
    std::chrono::milliseconds timeout { 5000 };
    qint64 maxBytes = 2 * 1024 * 1024;
    int maxSourceSide = 4096; // pixels; larger pictures are refused before decoding
};

// Receipts open with the brand's or the store's logo, fetched once and prepared for an 80 mm
// printer off the UI thread.
class ReceiptLogo
{
public:
    static constexpr int kMaxWidth = 576;

    ReceiptLogo(QString apiUrl, ReceiptLogoCache &cache = ReceiptLogoCache::shared(),
        ReceiptLogoOptions options = {});

    // The absolute logo address of an order: its virtual brand's logo when it is under a
    // non-default brand, else the store's receipt logo; relative paths hang below the API.
    static std::optional<QString> receiptLogoUrl(const Order &order, const QString &apiUrl);
    // Only the API's own host (https, or plain http as the API is reached) or a loopback address
    // is fetched.
    bool mayFetch(const QUrl &url) const;

    // The logo of the order as printer raster, or none; never throws (failures are logged).
    QCoro::Task<std::optional<RasterImage>> printableLogo(Order order);
    // The prepared image from the cache or the network; a failed load is not remembered.
    // Throws std::runtime_error for a download that fails.
    QCoro::Task<std::optional<QImage>> loadLogo(QString url);
    QCoro::Task<QByteArray> downloadBytesFromUrl(QString url);

    // Decodes, scales to at most 576 wide and flattens; none for a picture it cannot read or
    // whose dimensions are out of bounds. Safe on any thread.
    static std::optional<QImage> decodeReceiptLogo(
        const QByteArray &bytes, int maxSourceSide = ReceiptLogoOptions {}.maxSourceSide);
    static QImage flattenOntoWhite(const QImage &image);
    // Dark pixels print; light ones stay paper.
    static RasterImage rasterise(const QImage &image);

private:
    QString m_apiUrl;
    ReceiptLogoCache &m_cache;
    ReceiptLogoOptions m_options;
};

} // namespace escpos

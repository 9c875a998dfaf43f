#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// The customer display's decoded images, least recently used evicted first, within a count and a
// byte limit. An image larger than the byte limit on its own is not kept. One per process, used on
// the UI thread.
class DisplayImageCache
{
public:
    static constexpr qsizetype kMaxImages = 16;
    static constexpr qint64 kMaxBytes = 32 * 1024 * 1024;

    static DisplayImageCache &instance();

    void setLimits(qsizetype maxImages, qint64 maxBytes);
    qsizetype maxImages() const { return m_maxImages; }
    qint64 maxBytes() const { return m_maxBytes; }

    std::optional<QImage> find(const QString &key);
    void insert(const QString &key, const QImage &image);
    void clear();

    qsizetype count() const { return m_entries.size(); }
    qint64 bytes() const { return m_bytes; }

private:
    struct Entry
    {
        QString key;
        QImage image;
    };
    void evict();

    QList<Entry> m_entries; // most recently used last
    qsizetype m_maxImages = 1000;
    qint64 m_maxBytes = qint64(1) << 40;
    qint64 m_bytes = 0;
};

// The display's limits: at most 16 images and 32 MiB of decoded pixels. Set once, before the
// display's root is built.
void configureSecondaryImageCache();

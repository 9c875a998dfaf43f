/*
 * Keeps decoded images in a list ordered by use, with their total size in m_bytes. A hit in find
 * moves its entry to the back, insert appends there, and evict drops entries from the front until
 * both limits hold. m_bytes must stay the sum of the listed images' sizes, because evict relies on
 * it.
 */
#include "peripheral/customer_display/display_image_cache.h"

DisplayImageCache &DisplayImageCache::instance()
{
    static DisplayImageCache cache;
    return cache;
}

void DisplayImageCache::setLimits(qsizetype maxImages, qint64 maxBytes)
{
    m_maxImages = maxImages;
    m_maxBytes = maxBytes;
    // Lowered limits take effect at once, not at the next insert.
    evict();
}

std::optional<QImage> DisplayImageCache::find(const QString &key)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key == key) {
            Entry entry = m_entries.takeAt(i);
            m_entries.append(entry);
            return entry.image;
        }
    }
    return std::nullopt;
}

void DisplayImageCache::insert(const QString &key, const QImage &image)
{
    // The old entry under the key goes first, so that a key is listed once and its bytes are not
    // counted twice.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key == key) {
            m_bytes -= m_entries[i].image.sizeInBytes();
            m_entries.removeAt(i);
            break;
        }
    }
    // Appending such an image would make evict push out all the others before it.
    if (image.sizeInBytes() > m_maxBytes) {
        return;
    }
    m_entries.append({ key, image });
    m_bytes += image.sizeInBytes();
    evict();
}

void DisplayImageCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

void DisplayImageCache::evict()
{
    while (!m_entries.isEmpty() && (m_entries.size() > m_maxImages || m_bytes > m_maxBytes)) {
        m_bytes -= m_entries.takeFirst().image.sizeInBytes();
    }
}

void configureSecondaryImageCache()
{
    DisplayImageCache::instance().setLimits(
        DisplayImageCache::kMaxImages, DisplayImageCache::kMaxBytes);
}

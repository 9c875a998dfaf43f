#pragma once

#include "server/dto/order.h"

#include <QSet>
#include <QString>

#include <cstddef>

// The pushed orders the live order engine has handled since it started, so that a repeat of the
// same copy is skipped. A copy is the order with its status: the same order pushed again with
// another status is new work.
class SeenOrders
{
public:
    static QString keyOf(const Order &order)
    {
        const QString status = order.orderStatus ? order.orderStatus->code() : QString();
        return order.id + QLatin1Char('|') + status;
    }

    bool contains(const Order &order) const { return m_keys.contains(keyOf(order)); }
    void insert(const Order &order) { m_keys.insert(keyOf(order)); }
    // Forgets the copy, so that the next push of it is handled again.
    void remove(const Order &order) { m_keys.remove(keyOf(order)); }
    void clear() { m_keys.clear(); }
    qsizetype size() const { return m_keys.size(); }

    // Bytes held: the hash's buckets and nodes and the keys' texts.
    std::size_t approximateBytes() const
    {
        std::size_t bytes = std::size_t(m_keys.capacity()) * (sizeof(void *) + 8)
            + std::size_t(m_keys.size()) * (sizeof(QString) + 2 * sizeof(void *));
        for (const QString &key : m_keys) {
            bytes += std::size_t(key.capacity()) * sizeof(QChar) + 16;
        }
        return bytes;
    }

private:
    QSet<QString> m_keys;
};

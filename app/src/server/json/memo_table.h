#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// A place in the document (a resource's entry or an element) and the kind of reading done with it.
struct MemoTableKey
{
    qint64 index;
    const void *kind;
    bool operator==(const MemoTableKey &) const = default;
};

// What one reading remembers per (place in the document, kind of reading): its values in one
// vector, found through an open-addressing table of positions. A node-based map allocated once per
// kept record, and freeing those nodes at the end of a page was a visible part of its reading.
// Nothing is ever erased; a table lives as long as one reading.
template<class Value> class MemoTable
{
public:
    using Key = MemoTableKey;

    // The value under `key`, or null. Valid until the next insertion.
    Value *find(const Key &key)
    {
        if (m_items.empty()) {
            return nullptr;
        }
        const quint32 held = m_slots[slotOf(key)];
        return held == 0 ? nullptr : &m_items[held - 1].second;
    }
    const Value *find(const Key &key) const { return const_cast<MemoTable *>(this)->find(key); }

    // The value under `key`, default-made when it is not there yet. Valid until the next insertion.
    Value &operator[](const Key &key)
    {
        if ((m_items.size() + 1) * 2 > m_slots.size()) {
            grow();
        }
        const size_t slot = slotOf(key);
        if (m_slots[slot] == 0) {
            m_items.emplace_back(key, Value {});
            m_slots[slot] = quint32(m_items.size());
        }
        return m_items[m_slots[slot] - 1].second;
    }

    size_t size() const { return m_items.size(); }

    // Empties the table, keeping its memory for the next reading.
    void clear()
    {
        m_items.clear();
        std::fill(m_slots.begin(), m_slots.end(), 0);
    }
    size_t capacity() const { return m_items.capacity(); }

private:
    static size_t hash(const Key &key)
    {
        const auto h = (std::uint64_t(key.index) * 0x9e3779b97f4a7c15ULL)
            ^ (std::uint64_t(reinterpret_cast<std::uintptr_t>(key.kind)) * 0xff51afd7ed558ccdULL);
        return size_t(h ^ (h >> 29));
    }

    size_t slotOf(const Key &key) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
            const quint32 held = m_slots[slot];
            if (held == 0 || m_items[held - 1].first == key) {
                return slot;
            }
        }
    }

    void grow()
    {
        const size_t capacity = m_slots.empty() ? 64 : m_slots.size() * 2;
        m_slots.assign(capacity, 0);
        m_items.reserve(capacity / 2);
        const size_t mask = capacity - 1;
        for (size_t i = 0; i < m_items.size(); ++i) {
            size_t slot = hash(m_items[i].first) & mask;
            while (m_slots[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            m_slots[slot] = quint32(i + 1);
        }
    }

    std::vector<std::pair<Key, Value>> m_items;
    std::vector<quint32> m_slots; // position in m_items + 1, or 0 when empty
};

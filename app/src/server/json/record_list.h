#pragma once

#include <QList>

#include <iterator>

// A read-only list of records that shares its elements with other lists read from the same
// document. Where a document lists the same resources from many places (a driver's unpaid orders
// reached from each of those orders), each place gets the one list read once, less the elements
// its own reading path leaves out, instead of a copy of its own.
template<class T> class RecordList
{
public:
    RecordList() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a plain list is a record list.
    RecordList(QList<T> items)
        : m_items(std::move(items))
    { }
    // `items` less the elements at `leftOut` (ascending places in `items`).
    RecordList(QList<T> items, QList<qsizetype> leftOut)
        : m_items(std::move(items))
        , m_leftOut(std::move(leftOut))
    { }

    qsizetype size() const { return m_items.size() - m_leftOut.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    const T &at(qsizetype i) const { return m_items.at(place(i)); }
    const T &operator[](qsizetype i) const { return at(i); }
    const T &first() const { return at(0); }
    const T &last() const { return at(size() - 1); }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        const_iterator(const RecordList *list, qsizetype i)
            : m_list(list)
            , m_i(i)
        { }
        const T &operator*() const { return m_list->at(m_i); }
        const T *operator->() const { return &m_list->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_i;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_i == other.m_i; }

    private:
        const RecordList *m_list = nullptr;
        qsizetype m_i = 0;
    };

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    QList<T> toList() const
    {
        if (m_leftOut.isEmpty()) {
            return m_items;
        }
        QList<T> out;
        out.reserve(size());
        for (const T &item : *this) {
            out.append(item);
        }
        return out;
    }

private:
    qsizetype place(qsizetype i) const
    {
        for (const qsizetype skipped : m_leftOut) {
            if (skipped > i) {
                break;
            }
            ++i;
        }
        return i;
    }

    QList<T> m_items;
    QList<qsizetype> m_leftOut;
};

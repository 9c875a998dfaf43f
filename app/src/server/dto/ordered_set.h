#pragma once

#include <QList>

#include <initializer_list>

// A set that keeps its members in the order they were first added. Small (a few members), so a
// list is the fastest form; copies share their data until one of them changes.
template<class T> class OrderedSet
{
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> members)
    {
        for (const T &member : members) {
            insert(member);
        }
    }

    // False when it was already there (its position stays).
    bool insert(const T &member)
    {
        if (m_members.contains(member)) {
            return false;
        }
        m_members.append(member);
        return true;
    }
    bool remove(const T &member) { return m_members.removeOne(member); }
    bool contains(const T &member) const { return m_members.contains(member); }

    qsizetype size() const { return m_members.size(); }
    bool isEmpty() const { return m_members.isEmpty(); }
    const QList<T> &members() const { return m_members; }
    auto begin() const { return m_members.cbegin(); }
    auto end() const { return m_members.cend(); }

    bool operator==(const OrderedSet &other) const = default;

private:
    QList<T> m_members;
};

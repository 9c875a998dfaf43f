#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MenuService;

// How many entries each rail entry holds: category ids, and "deals" for the deals entry. One
// instance lives for the process; counts are replaced, never cleared.
class MenuCounts
{
public:
    static MenuCounts &process();

    // Stores the count under the key, replacing any earlier one.
    int remember(const QString &key, int count);
    std::optional<int> of(const QString &key) const;
    // Stores the count when it differs from the stored one; true when it did.
    bool put(const QString &key, int count);
    // Reads the keys' counts from the offline menu cache (never the network): the deal list's
    // length for "deals", the number of a category's stored products for a category id. Keys
    // whose data is not stored keep their counts; a failed read ends the pass quietly. Reads
    // nothing unless `menu` is the cache-first menu service. True when any count changed.
    QCoro::Task<bool> load(QStringList keys, std::shared_ptr<MenuService> menu);

private:
    QHash<QString, int> m_counts;
};

// Keeps the counts of the rail's keys filled from the cache: the cache is read once per distinct
// rail (its keys joined with "|"), not on every rebuild. The grid rebuilds on countsChanged.
class MenuCountsLoader : public QObject
{
    Q_OBJECT
public:
    using MenuServiceSource = std::function<std::shared_ptr<MenuService>()>;

    explicit MenuCountsLoader(
        MenuServiceSource menuService, MenuCounts *counts = nullptr, QObject *parent = nullptr);

    // The rail's keys (PosMenu::countKeys) at every rebuild of the grid.
    void show(const QStringList &keys);
    const QString &signature() const { return m_signature; }

Q_SIGNALS:
    void countsChanged();

private:
    QCoro::Task<void> load(QStringList keys);

    MenuServiceSource m_menuService;
    MenuCounts *m_counts;
    QString m_signature;
};

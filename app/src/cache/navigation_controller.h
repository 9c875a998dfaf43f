#pragma once

#include "cache/menu_cache_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class MenuCacheStore;

// One entry of the breadcrumb trail above the menu tiles.
struct BreadcrumbSegment
{
    QString label;
    int index = -1; // position of the step in the path; -1 for the leading home segment
    std::optional<NavigationType> type; // none for the home segment

    bool operator==(const BreadcrumbSegment &) const = default;
};

// The operator's current path through the menu of the order-taking screen, and the trail it
// shows. Every step taken is also appended to the persistent history ("navigation_history"),
// which keeps the newest steps only. The path starts empty and is not restored from the history.
class NavigationController
{
public:
    static constexpr qsizetype historyLimit = 1000;

    explicit NavigationController(std::shared_ptr<MenuCacheStore> store);

    // Opens the history once; a store that cannot be opened fails here and is tried again by
    // the next operation.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }

    // A category starts a new path.
    QCoro::Task<void> navigateToCategory(QString name, QString categoryId);
    QCoro::Task<void> navigateToProduct(QString name, QString productId);
    QCoro::Task<void> navigateToAttribute(QString name, QString attributeId);
    QCoro::Task<void> navigateToOption(QString name, QString optionId);
    // Keeps the path up to the step at `index`; any other index leaves it as it is.
    QCoro::Task<void> navigateToBreadcrumb(int index);
    QCoro::Task<void> clearPath();

    const QList<NavigationStep> &path() const { return m_path; }
    QList<BreadcrumbSegment> getBreadcrumbSegments() const;

private:
    void ensureInitialized();
    QCoro::Task<void> step(NavigationType type, QString name, QString id);
    void saveToHistory(const NavigationStep &step);

    std::shared_ptr<MenuCacheStore> m_store;
    bool m_initialized = false;
    QList<NavigationStep> m_path;
};

#pragma once

#include "shared/components/menu/models/menu_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class DealService;
class MenuService;

// The deal being built, as far as the menu levels need it.
struct DealProgress
{
    std::optional<Deal> selectedDeal;
    QList<DealLine> dealLines;
    std::optional<DealLine> activeDealLine;
    QList<DealLine> completedDealLines;
    std::optional<QString> firstHalfAttributeName; // the first half's size in a half-and-half deal
};

// What loading one level gives: its items and the state the level sets when it is applied. The
// state is applied with the items or not at all, so a load that another one overtook changes
// nothing.
struct MenuLevel
{
    QList<MenuItem> items;
    std::optional<QList<Deal>> deals; // read with the root level
    std::optional<Deal> selectedDeal; // a deal was opened
    std::optional<QList<DealLine>> dealLines; // a deal was opened
    std::optional<DealLine> activeDealLine; // a deal line was opened
    std::optional<QList<Side>> optionGroups; // the sides of an item that opens options, sorted
};

// Reads the items of one menu level from the menu and deal services. Keeps no state: the deals
// of the store and the deal in progress are passed in with each call.
class MenuLevels
{
public:
    MenuLevels(std::shared_ptr<MenuService> menu, std::shared_ptr<DealService> deals);

    // `node` none is the root (or, while a deal line is active, the deal's lines).
    QCoro::Task<MenuLevel> getChildItems(
        std::optional<MenuItem> node, QList<Deal> deals, DealProgress deal) const;

    // Required groups (minimum above 0) first, by minimum, smaller first; the rest keep their
    // order.
    static QList<Side> sortOptionGroups(QList<Side> sides);
    // "First half" / "Second half" for the first two lines of a half-and-half deal, else none.
    static std::optional<QString> dealLineLabel(const std::optional<Deal> &deal, int position);
    // One item per line; `enabledIndex` is the only line that can be opened.
    static QList<MenuItem> dealLineItems(const std::optional<Deal> &deal,
        const QList<DealLine> &lines, int enabledIndex, const QList<DealLine> &completed);

private:
    std::shared_ptr<MenuService> m_menu;
    std::shared_ptr<DealService> m_deals;
};

// A failure the operator can fix by getting the terminal back online: a network failure or a
// connection error or time-out of the HTTP client. Such failures keep the menu on screen.
bool isNetworkFailure(const std::exception_ptr &error);

/*
 * Works out what the menu shows below a given node, from the root through deals, categories and
 * products down to option groups. getChildItems branches on the node's type, fetches from the menu
 * or deal service where needed, and returns a MenuLevel; the caller passes in the deals and deal
 * progress, as nothing is remembered here between calls. Besides items, a level can carry the
 * deals, selected deal, lines, active line or option groups found on the way. The static helpers
 * order option groups and build and label deal lines.
 */
#include "pages/create_order/state/model/menu_levels.h"

#include "server/app_http_exception.h"
#include "server/deal_service.h"
#include "server/http_client_error.h"
#include "server/menu_service.h"

#include <algorithm>

namespace {

const QString kHalfHalf = QStringLiteral("half_half");

// A group without a product option or without a minimum counts as 0, the same as one that may be
// left empty.
qint64 groupMinimum(const Side &side)
{
    if (!side.productOption || !side.productOption->minValPerOpt) {
        return 0;
    }
    return *side.productOption->minValPerOpt;
}

// No active line gives -1, as does an unknown one, so a caller adding 1 starts at the first line.
int indexOfLine(const QList<DealLine> &lines, const std::optional<DealLine> &line)
{
    if (!line) {
        return -1;
    }
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).id == line->id) {
            return i;
        }
    }
    return -1;
}

bool isCompleted(const QList<DealLine> &completed, const DealLine &line)
{
    return std::any_of(completed.begin(), completed.end(),
        [&line](const DealLine &done) { return done.id == line.id; });
}

void copyDealFields(MenuItem &item, const MenuItem &from)
{
    item.isDeal = from.isDeal;
    item.dealId = from.dealId;
    item.dealLineId = from.dealLineId;
}

} // namespace

MenuLevels::MenuLevels(std::shared_ptr<MenuService> menu, std::shared_ptr<DealService> deals)
    : m_menu(std::move(menu))
    , m_deals(std::move(deals))
{ }

// Puts groups that require a choice first, smallest minimum leading: minimums 0, 3, 1, 0 become 1,
// 3, 0, 0. The sort is stable, so groups with equal minimums, and those without one, keep the
// order they came in.
QList<Side> MenuLevels::sortOptionGroups(QList<Side> sides)
{
    std::stable_sort(sides.begin(), sides.end(), [](const Side &a, const Side &b) {
        const qint64 ma = groupMinimum(a);
        const qint64 mb = groupMinimum(b);
        if (ma > 0 && mb > 0) {
            return ma < mb;
        }
        return ma > 0 && mb <= 0;
    });
    return sides;
}

// Positions count from 0; any other than 0 and 1, including the -1 of a line not found, has no
// label.
std::optional<QString> MenuLevels::dealLineLabel(const std::optional<Deal> &deal, int position)
{
    if (!deal || deal->code != kHalfHalf) {
        return std::nullopt;
    }
    if (position == 0) {
        return QStringLiteral("First half");
    }
    if (position == 1) {
        return QStringLiteral("Second half");
    }
    return std::nullopt;
}

// At most one line is enabled, which keeps the steps in order. An enabledIndex equal to the number
// of lines enables none.
QList<MenuItem> MenuLevels::dealLineItems(const std::optional<Deal> &deal,
    const QList<DealLine> &lines, int enabledIndex, const QList<DealLine> &completed)
{
    QList<MenuItem> items;
    items.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const DealLine &line = lines.at(i);
        items.append(MenuItem::fromDealLine(
            line, dealLineLabel(deal, i), i == enabledIndex, isCompleted(completed, line)));
    }
    return items;
}

QCoro::Task<MenuLevel> MenuLevels::getChildItems(
    std::optional<MenuItem> node, QList<Deal> deals, DealProgress deal) const
{
    MenuLevel level;
    if (!node) {
        // Inside a deal, having no node means going back to the line list, not the root. With the
        // first of three lines active, active is 0 and the second line is enabled.
        if (deal.activeDealLine) {
            const int active = indexOfLine(deal.dealLines, deal.activeDealLine);
            level.items = dealLineItems(
                deal.selectedDeal, deal.dealLines, active + 1, deal.completedDealLines);
            co_return level;
        }
        const QList<Category> categories = co_await m_menu->getCategories();
        // Categories and deals are awaited in turn, and an exception from either leaves the
        // method, so a root level is never returned half filled.
        QList<Deal> read = co_await m_deals->getDeals();
        level.items.reserve(categories.size() + 1);
        if (!read.isEmpty()) {
            level.items.append(MenuItem::dealsEntry());
        }
        for (const Category &category : categories) {
            level.items.append(MenuItem::fromCategory(category));
        }
        level.deals = std::move(read);
        co_return level;
    }

    switch (node->type) {
    case MenuItemType::deals:
        for (const Deal &d : deals) {
            level.items.append(MenuItem::fromDeal(d));
        }
        co_return level;
    case MenuItemType::deal: {
        QList<DealLine> lines = co_await m_deals->getDealLines(node->itemId);
        std::optional<Deal> selected;
        for (const Deal &d : deals) {
            if (d.id == node->itemId) {
                selected = d;
                break;
            }
        }
        // No line is done yet, so only the first is enabled. A deal id missing from deals still
        // lists its lines, but without labels or a selected deal.
        level.items = dealLineItems(selected, lines, 0, {});
        level.selectedDeal = std::move(selected);
        // Moved only now, because dealLineItems above still reads the lines.
        level.dealLines = std::move(lines);
        co_return level;
    }
    case MenuItemType::dealLine:
        // The products come with the line itself, so nothing is fetched. An unknown line id gives
        // an empty level and no active line.
        for (const DealLine &line : deal.dealLines) {
            if (line.id != node->itemId) {
                continue;
            }
            for (const Product &product : line.products) {
                level.items.append(MenuItem::fromProduct(product, line.id, true));
            }
            level.activeDealLine = line;
            break;
        }
        co_return level;
    case MenuItemType::category: {
        // Deals filed under the category are listed ahead of its products.
        for (const Deal &d : deals) {
            if (d.categoryId == node->itemId) {
                level.items.append(MenuItem::fromDeal(d));
            }
        }
        const QList<Product> products = co_await m_menu->getProductsOrCategories(node->itemId);
        for (const Product &product : products) {
            level.items.append(MenuItem::fromProduct(product));
        }
        co_return level;
    }
    default:
        break;
    }

    const Product *product = node->record<Product>();
    if (node->type == MenuItemType::product && product
        && product->prodType == ProductType::productWithAttributes) {
        // The second half of a half-and-half deal is made in the first half's size.
        const bool narrowed = node->isDeal && deal.selectedDeal
            && deal.selectedDeal->code == kHalfHalf && deal.firstHalfAttributeName
            && deal.completedDealLines.size() == 1;
        for (const ProductAttribute &attribute :
            product->productAttributes.value_or(QList<ProductAttribute>())) {
            // Sizes are matched by name, since the two halves can be different products: after a
            // "Large" first half only attributes named "Large" remain. If the product has none,
            // the level is empty.
            if (narrowed && attribute.name != *deal.firstHalfAttributeName) {
                continue;
            }
            MenuItem item = MenuItem::fromProductAttribute(attribute);
            // The item is built from the attribute alone, so the link to the deal and its line has
            // to be carried over from the product node.
            copyDealFields(item, *node);
            item.enabled = true;
            level.items.append(std::move(item));
        }
        co_return level;
    }

    // Reached by sizes and by products that did not list sizes above. A node that opens no options
    // gives an empty level.
    if (node->opensOptions()) {
        QList<Side> sides = sortOptionGroups(co_await m_menu->getProductOptions(
            node->type == MenuItemType::attribute, node->itemId));
        for (const Side &side : sides) {
            level.items.append(
                MenuItem::fromSide(side, node->isDeal, node->dealId, node->dealLineId));
        }
        level.optionGroups = std::move(sides);
    }
    co_return level;
}

// Rethrows to sort by type, so the pointer must not be null. An ApiException counts only when it
// carries a transport error that is a connection failure.
bool isNetworkFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return true;
    } catch (const HttpClientError &e) {
        return e.isConnectionFailure();
    } catch (const ApiException &e) {
        return e.transportError() && e.transportError()->isConnectionFailure();
    } catch (...) {
        return false;
    }
}

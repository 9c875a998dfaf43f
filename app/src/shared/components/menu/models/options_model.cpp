/*
 * Turns the menu inputs into the values and actions the options panel draws. One pass over the
 * items takes those that hold a Side, makes a group of each and adds up the counts and the price
 * on the way. Nothing is kept between builds: quantities come from the inputs, and a tap changes
 * no model but is traced by id to its item, which is handed to the screen.
 */
#include "shared/components/menu/models/options_model.h"

#include "shared/components/menu/models/pos_menu.h"
#include "shared/controllers/flag_controller.h"
#include "utils/money.h"

#include <memory>

namespace PosOptions {

namespace {

constexpr qint64 kNotANumber = -1;

// The group's values, defaults first, each part in the group's own order.
QList<ProductOptionCustomValue> defaultsFirst(const Side &side)
{
    // Two passes rather than a sort keep the order inside each part: a, B, c, D with B and D as
    // defaults becomes B, D, a, c.
    QList<ProductOptionCustomValue> ordered;
    ordered.reserve(side.productOptionCustomValues.size());
    for (const ProductOptionCustomValue &value : side.productOptionCustomValues) {
        if (value.isDefault) {
            ordered.append(value);
        }
    }
    for (const ProductOptionCustomValue &value : side.productOptionCustomValues) {
        if (!value.isDefault) {
            ordered.append(value);
        }
    }
    return ordered;
}

// A set subtitle also tells optionsModel that a size is shown, which is what brings in the
// change-size action.
struct TitleAndSubtitle
{
    QString title;
    std::optional<QString> subtitle;
};

TitleAndSubtitle titleOf(const QList<BreadcrumbSegment> &segments)
{
    // Home, Pizza, Large with Large an attribute gives the title "Pizza" and the subtitle "Large".
    // The length check protects the index: a lone attribute segment falls through and becomes the
    // title itself.
    if (segments.size() >= 2 && segments.last().type == NavigationType::attribute) {
        return { segments[segments.size() - 2].label, segments.last().label };
    }
    if (segments.isEmpty() || segments.last().label.isEmpty()) {
        return { QStringLiteral("Options"), std::nullopt };
    }
    return { segments.last().label, std::nullopt };
}

// The value item a tap or a long-press hands on, with the deal fields of the panel.
MenuItem valueItem(const ProductOptionCustomValue &value, const MenuInputs &in)
{
    return MenuItem::fromProductOptionCustomValue(
        value, in.dealId, in.dealLineId, in.isDeal.value_or(false));
}

// Both pointers are set or both are null. They point into the list that was searched, so they hold
// only while that list lives unchanged.
struct FoundValue
{
    const MenuItem *group = nullptr;
    const ProductOptionCustomValue *value = nullptr;
};

// Stops at the first match, so value ids have to be unique across groups for a tap to reach the
// right one.
FoundValue findValue(const QList<MenuItem> &items, const QString &valueId)
{
    for (const MenuItem &item : items) {
        const auto *side = item.record<Side>();
        if (!side) {
            continue;
        }
        for (const ProductOptionCustomValue &value : side->productOptionCustomValues) {
            if (value.id == valueId) {
                return { &item, &value };
            }
        }
    }
    return {};
}

bool isFocused(const Side &side, const std::optional<SelectedSide> &focused)
{
    return focused && side.id == focused->side().id;
}

PosOptionValue optionValue(const ProductOptionCustomValue &value, const MenuInputs &in,
    const MenuPanelContext &context, const QString &symbol)
{
    const ProductOptionValue &option = value.productOptionValue;
    const int quantity = countOf(in.chosenQuantities, value.id);
    PosOptionValue out;
    out.id = value.id;
    out.name = option.name;
    if (option.price != 0) {
        out.priceText = QStringLiteral("+") + PosMenu::money(symbol, option.price);
    }
    // A default at 1 is included, at 0 removed, and at 2 neither: it then shows as selected with
    // its quantity. A value that is no default is never included or removed.
    out.included = value.isDefault && quantity == 1;
    out.removed = value.isDefault && quantity == 0;
    out.selected = quantity > 0;
    out.quantity = quantity;
    if (context.snooze) {
        const SnoozeState state = valueItem(value, in).snoozeState(context.snooze);
        if (state.snoozed) {
            out.snoozeLabel = context.snooze->tileLabel(state.snoozedUntil);
        }
    }
    return out;
}

} // namespace

int countOf(const std::optional<QHash<qint64, int>> &chosen, const QString &valueId)
{
    if (!chosen) {
        return 0;
    }
    bool ok = false;
    qint64 key = valueId.toLongLong(&ok);
    // A failed conversion returns 0, which could be a real key, so it is replaced before the
    // lookup.
    if (!ok) {
        key = kNotANumber;
    }
    return chosen->value(key, 0);
}

PosOptionsModel optionsModel(const MenuInputs &inputs, const MenuPanelContext &context)
{
    // The actions outlive this build: they hold their own copy of what they route.
    const auto in = std::make_shared<const MenuInputs>(inputs);
    const QString symbol = context.symbol();

    PosOptionsModel model;
    model.breadcrumbs = PosMenu::posCrumbs(in->breadcrumbSegments, in->onBreadcrumbTap);
    TitleAndSubtitle heading = titleOf(in->breadcrumbSegments);
    model.title = std::move(heading.title);
    model.subtitle = std::move(heading.subtitle);
    model.description = in->productDescription;
    model.note = in->splitChargeText;

    // Summed in minor units: the base and every chosen value's price times its quantity.
    MinorUnits price = money::fromDecimal(in->basePrice.value_or(0));
    // An index, not a pointer, because appending may move the groups already there. It is taken
    // just before the group is appended, when the list's size is still the index the group will
    // get.
    std::optional<qsizetype> focusedGroup;
    for (const MenuItem &item : in->items) {
        const auto *side = item.record<Side>();
        if (!side) {
            continue;
        }
        const std::optional<ProductOption> &option = side->productOption;
        PosOptionGroup group;
        group.id = side->id.value_or(item.itemId);
        group.title = option && option->name ? *option->name : item.name;
        group.minimum = option ? option->minValPerOpt.value_or(0) : 0;
        group.maximum = option ? option->maxValPerOpt : std::nullopt;
        group.focused = isFocused(*side, in->selectedSide);
        const QList<ProductOptionCustomValue> values = defaultsFirst(*side);
        group.values.reserve(values.size());
        for (const ProductOptionCustomValue &value : values) {
            PosOptionValue shown = optionValue(value, *in, context, symbol);
            // Counts pieces, not distinct values: one value taken twice and another once make 3.
            group.selectedCount += shown.quantity;
            // Each price is made whole minor units before it is multiplied, so no fraction builds
            // up: a base of 8.50 and a 0.75 value taken twice give 850 + 150 = 1000. Defaults
            // count like the rest, so one kept at 1 adds its price once.
            price += money::fromDecimal(value.productOptionValue.price) * shown.quantity;
            group.values.append(std::move(shown));
        }
        if (group.focused && !focusedGroup) {
            focusedGroup = model.groups.size();
        }
        model.groups.append(std::move(group));
    }

    const bool attributeShown = model.subtitle.has_value();
    if (attributeShown) {
        model.onChangeSize = in->onBack;
    }
    if (in->showBack) {
        model.onBack = in->onBack;
    }
    model.showStepper = in->showStepper;
    // Looks in the focused group only, so a focused value from another group gives no label. At
    // quantity 2 or more the count is added, as in "Olives ×2"; at 0 or 1 the name stands alone.
    if (in->focusedValueId && focusedGroup) {
        for (const PosOptionValue &value : model.groups.at(*focusedGroup).values) {
            if (value.id == *in->focusedValueId) {
                model.focusedValueLabel = value.quantity >= 2
                    ? value.name + QStringLiteral(" \u00D7") + QString::number(value.quantity)
                    : value.name;
                break;
            }
        }
    }
    if (in->selectedSide) {
        const std::optional<qint64> max = in->selectedSide->maximum();
        model.chosenCount = QStringLiteral("%1 of %2 chosen")
                                .arg(in->selectedSide->getSelectedCount())
                                .arg(max ? QString::number(*max) : QStringLiteral("\u221E"));
    }
    model.onIncrease = in->onIncrease;
    model.onDecrease = in->onDecrease;
    model.addLabel
        = in->isEditing ? QStringLiteral("Save changes") : QStringLiteral("Add to order");
    // Without a base price the sum holds the options alone, so no total is shown.
    if (in->basePrice) {
        model.priceText = money::format(symbol, price);
    }
    model.busy = context.menuController && context.menuController->flag();
    model.addEnabled = in->sidesComplete && !model.busy;
    model.onAdd = in->onAdd;

    // Copied because the parameter is a reference the actions would outlive.
    const MenuPanelContext panel = context;
    model.onGroupTap = [in](const QString &id) {
        for (const MenuItem &item : in->items) {
            const auto *side = item.record<Side>();
            if (side && side->id == id) {
                if (in->onItemTap) {
                    in->onItemTap(item);
                }
                return;
            }
        }
    };
    model.onValueTap = [in, panel](const QString &id) {
        const FoundValue found = findValue(in->items, id);
        if (!found.value) {
            return;
        }
        const MenuItem value = valueItem(*found.value, *in);
        // Only a value not chosen yet is stopped by a snooze; one that already has a quantity can
        // still be reached and changed. The count is tested first because tapSnoozed may open a
        // sheet as a side effect.
        if (countOf(in->chosenQuantities, id) == 0 && PosMenu::tapSnoozed(value, panel)) {
            return;
        }
        if (!in->onItemTap) {
            return;
        }
        if (!isFocused(*found.group->record<Side>(), in->selectedSide)) {
            in->onItemTap(*found.group); // the screen focuses the group first
        }
        in->onItemTap(value);
    };
    model.onValueLongPress = [in, panel](const QString &id) {
        const FoundValue found = findValue(in->items, id);
        if (found.value && panel.snooze && panel.sheets.showSnoozeSheet) {
            panel.sheets.showSnoozeSheet(valueItem(*found.value, *in));
        }
    };
    return model;
}

} // namespace PosOptions

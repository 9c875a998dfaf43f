/*
 * Turns the order-taking screen's inputs into the model the deal builder panel draws. The active
 * step is found first, since the title, the step cards, the crumbs and the footer depend on it.
 * There are two modes: choosing a product for the active step, and choosing a size once the
 * current item is a product; they differ in crumbs, title, hint and Back action. The actions that
 * need the inputs later share one copy of them, so they act on the state as it was when the model
 * was built.
 */
#include "shared/components/menu/models/deal_panel.h"

#include "shared/components/menu/models/pos_menu.h"

#include <algorithm>
#include <memory>

namespace PosDealPanel {

namespace {

const QString kHalfHalf = QStringLiteral("half_half");

bool isHalfHalf(const MenuInputs &in)
{
    return in.deal && in.deal->code == kHalfHalf;
}

bool isCompleted(const MenuInputs &in, const DealLine &line)
{
    return std::any_of(in.completedDealLines.cbegin(), in.completedDealLines.cend(),
        [&line](const DealLine &done) { return done.id == line.id; });
}

QString lowerFirst(QString text)
{
    if (!text.isEmpty()) {
        text[0] = text[0].toLower();
    }
    return text;
}

// The pointer leads into the list itself, so it holds only while the list lives unchanged.
const MenuItem *firstWithId(const QList<MenuItem> &items, const QString &id)
{
    const auto found = std::find_if(
        items.cbegin(), items.cend(), [&id](const MenuItem &item) { return item.itemId == id; });
    return found == items.cend() ? nullptr : &*found;
}

} // namespace

// Without a usable current line, the number of filled lines serves as the index, which fits steps
// filled in order. Of 3 lines with 1 filled it gives 1; with all 3 filled, 3 is clamped to 2; with
// no lines it gives 0.
int activeStepIndex(const MenuInputs &in)
{
    const int lines = int(in.dealLines.size());
    if (in.currentDealLine && !isCompleted(in, *in.currentDealLine)) {
        for (int i = 0; i < lines; ++i) {
            if (in.dealLines.at(i).id == in.currentDealLine->id) {
                return i;
            }
        }
    }
    return std::clamp(int(in.completedDealLines.size()), 0, std::max(lines - 1, 0));
}

// An index outside the lines gives an empty title, except that 0 and 1 of a half-and-half deal are
// titled without a look at the lines.
QString stepTitle(const MenuInputs &in, int index)
{
    if (isHalfHalf(in) && index == 0) {
        return QStringLiteral("First half");
    }
    if (isHalfHalf(in) && index == 1) {
        return QStringLiteral("Second half");
    }
    return index >= 0 && index < in.dealLines.size() ? in.dealLines.at(index).name : QString();
}

PosDealBuilderModel dealBuilderModel(const MenuInputs &inputs, const MenuPanelContext &context)
{
    // The actions outlive this build: they hold their own copy of what they route.
    const auto in = std::make_shared<const MenuInputs>(inputs);
    const bool half = isHalfHalf(*in);
    const int active = activeStepIndex(*in);
    const bool choosingSize = in->currentItemType == MenuItemType::product;
    const QString activeTitle = stepTitle(*in, active);

    PosDealBuilderModel model;
    model.dealName = in->deal ? in->deal->name : QString();
    QStringList note;
    if (in->deal && !in->deal->description.trimmed().isEmpty()) {
        note.append(in->deal->description.trimmed());
    }
    if (in->splitChargeText) {
        note.append(*in->splitChargeText);
    }
    if (!note.isEmpty()) {
        model.dealNote = note.join(QStringLiteral(" · "));
    }

    for (int i = 0; i < in->dealLines.size(); ++i) {
        const DealLine &line = in->dealLines.at(i);
        PosDealStep step;
        step.title = stepTitle(*in, i);
        const auto choices = line.products.size();
        // Done is tested before active: once every line is filled, the active index still points
        // at a line, and that one has to show as done.
        if (isCompleted(*in, line)) {
            step.state = PosDealStepState::done;
            // Summaries are matched by step index and may be fewer than the lines; a missing or
            // empty one leaves the card without a detail.
            if (i < in->dealStepSummaries.size() && !in->dealStepSummaries.at(i).isEmpty()) {
                step.detail = in->dealStepSummaries.at(i);
            }
            if (in->onReopenDealLine) {
                step.onChange = [in, i] { in->onReopenDealLine(i); };
            }
        } else if (i == active) {
            step.state = PosDealStepState::active;
            QString detail = QStringLiteral("Choose one of %1").arg(choices);
            if (half && i == 1 && in->halfSizeLabel) {
                detail += QStringLiteral(" · ") + *in->halfSizeLabel;
            }
            step.detail = detail;
        } else {
            step.state = PosDealStepState::pending;
            step.detail = QStringLiteral("%1 choices").arg(choices);
        }
        model.steps.append(std::move(step));
    }
    model.onCancel = in->onCancelDeal;

    const std::optional<QString> productLabel = choosingSize && !in->breadcrumbSegments.isEmpty()
        ? std::optional<QString>(in->breadcrumbSegments.last().label)
        : std::nullopt;
    // While a size is chosen the trail runs: Deals, the deal, the step, the product. Otherwise the
    // step is the last crumb.
    model.breadcrumbs.append(PosCrumb { QStringLiteral("Deals"), in->onCancelDeal });
    model.breadcrumbs.append(PosCrumb { model.dealName, {} });
    if (choosingSize) {
        model.breadcrumbs.append(PosCrumb { activeTitle, in->onBack });
    }
    model.breadcrumbs.append(PosCrumb { productLabel.value_or(activeTitle), {} });

    if (choosingSize) {
        model.title = productLabel.value_or(QStringLiteral("Choose a size"));
        model.hint = QStringLiteral("Choose a size");
        model.backLabel = QStringLiteral("Back");
        model.onBack = in->onBack;
    } else {
        model.title = QStringLiteral("Choose the ") + lowerFirst(activeTitle);
        if (half && active == 1 && in->halfSizeLabel) {
            model.hint = QStringLiteral("Only %1, to match the first half").arg(*in->halfSizeLabel);
        }
        // Back reopens the last filled step by count: with 2 filled, that is index 1. With none
        // filled, or without a reopen action, there is no Back button.
        const int done = int(in->completedDealLines.size());
        if (done > 0 && in->onReopenDealLine) {
            const int back = done - 1;
            model.backLabel = QStringLiteral("Back to ") + lowerFirst(stepTitle(*in, back));
            model.onBack = [in, back] { in->onReopenDealLine(back); };
        }
    }

    const MenuTileContext tiles { context.symbol(), context.snooze, context.counts, false,
        in->parentColor };
    for (const MenuItem &item : in->items) {
        if (item.type != MenuItemType::dealLine) {
            model.tiles.append(PosMenu::tileFor(item, tiles, true));
        }
    }
    // A tap comes after this call, when the caller's context may be gone, so the action keeps a
    // copy. The copy is shallow: the objects behind its pointers must outlive the model.
    const MenuPanelContext panel = context;
    model.onTileTap = [in, panel](const QString &id) {
        const MenuItem *item = firstWithId(in->items, id);
        if (!item || (item->isDeal && !item->enabled)) {
            return;
        }
        // Asked before onItemTap, so a tap taken care of as snoozed is not passed on as a choice.
        if (PosMenu::tapSnoozed(*item, panel)) {
            return;
        }
        if (in->onItemTap) {
            in->onItemTap(*item);
        }
    };
    model.footerText
        = QStringLiteral("Step %1 of %2 · the deal is added when the last step is done")
              .arg(active + 1)
              .arg(in->dealLines.size());
    model.emptyText = kEmptyText;
    return model;
}

} // namespace PosDealPanel

/*
 * Builds the whole split panel in the constructor, from a model and a set of callbacks taken by
 * value, and offers no way to update it afterwards. The heading, mode switch and stepper (or
 * "Change items") stay fixed at the top, while the legs and the guest's breakdown go into a scroll
 * area below. Each helper builds one piece under the parent it is given and returns it for the
 * caller to lay out. Controls change nothing themselves: they only call back, and each handler
 * holds its own copy of the callback because the constructor's arguments are gone by the time of a
 * tap.
 */
#include "pages/payment/pos_split_panel_view.h"

#include "pages/payment/item_split_cards.h"
#include "pages/payment/model/pos_item_split_model.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_segmented.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A circle of the guest's strong colour with the guest's number.
QLabel *guestDot(int guest, int size, QWidget *parent)
{
    // Guests are counted from 0 in the model and from 1 on screen, so guest 0 shows "1".
    auto *dot = posStyledLabel(QString::number(guest + 1),
        PosText::tag().withSize(size >= 24 ? 12 : 11).withColor(PosColors::white), parent);
    dot->setFixedSize(size, size);
    dot->setAlignment(Qt::AlignCenter);
    // A radius of half the fixed size turns the square label into a circle: 28 px gets 14 px
    // corners.
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                           .arg(guestColors(guest).strong.name())
                           .arg(size / 2));
    return dot;
}

// Takes the place of the guest's number once that guest has paid. The caller passes the same size
// as for the dot, so the texts beside it do not shift between states.
QLabel *paidTick(int size, QWidget *parent)
{
    auto *tick = new QLabel(QString(PosIcons::glyph(PosIcon::check)), parent);
    tick->setFont(PosIcons::font(14));
    tick->setFixedSize(size, size);
    tick->setAlignment(Qt::AlignCenter);
    tick->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:%3px;")
                            .arg(PosColors::primarySoft.name(), PosColors::primaryDark.name())
                            .arg(size / 2));
    return tick;
}

// Builds one leg's row. A leg with a guest shows a dot or tick and carries the amount in its
// title; a leg without one is titled by its position and shows the amount in a label of its own.
// `index` is the leg's position in the model, and it is what `onEdit` gets back.
QWidget *legRow(
    const PosSplitLeg &leg, int index, const std::function<void(int)> &onEdit, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The style sheet below selects the row by this name, which keeps its border and background
    // off the labels inside. Name and selector must change together.
    row->setObjectName(QStringLiteral("splitLeg_%1").arg(index));
    row->setAttribute(Qt::WA_StyledBackground);
    const bool current = leg.state == PosSplitLegState::current;
    const bool paid = leg.state == PosSplitLegState::paid;
    // The accent is used for the border, and for the state text of a guest's leg, only while the
    // leg is current.
    const QColor accent = leg.guestIndex ? guestColors(*leg.guestIndex).strong : PosColors::primary;
    // The chained arg() calls fill %1 to %4 in order. A current leg without a guest gets the
    // washed background and a 2 px primary border, a current guest's leg stays white with a 2 px
    // border in the guest's colour, and other legs are white with a 1 px line.
    row->setStyleSheet(
        QStringLiteral("#splitLeg_%1{background:%2;border:%3px solid %4;"
                       "border-radius:10px;}")
            .arg(index)
            .arg((current && !leg.guestIndex ? PosColors::primaryWash : PosColors::white).name())
            .arg(current ? 2 : 1)
            .arg((current ? accent : PosColors::line).name()));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(10);
    if (leg.guestIndex) {
        line->addWidget(paid ? paidTick(28, row) : guestDot(*leg.guestIndex, 28, row));
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString title = leg.guestIndex ? pos_payment_model::guestName(*leg.guestIndex)
            + QStringLiteral(" \u00b7 ") + leg.amountText
                                         : QStringLiteral("Split %1").arg(index + 1);
    texts->addWidget(posStyledLabel(title, PosText::label().withWeight(QFont::DemiBold), row));
    // Paid is tested first, then current; what is left is shown muted.
    auto *state = posStyledLabel(leg.stateText(),
        PosText::tag().withColor(paid ? PosColors::primary
                : current             ? (leg.guestIndex ? accent : PosColors::info)
                                      : PosColors::muted),
        row);
    state->setObjectName(QStringLiteral("splitLegState_%1").arg(index));
    texts->addWidget(state);
    line->addLayout(texts, 1);
    if (!leg.guestIndex) {
        auto *amount = posStyledLabel(leg.amountText, PosText::title(), row);
        amount->setObjectName(QStringLiteral("splitLegAmount_%1").arg(index));
        line->addWidget(amount);
    }
    // A leg can be edited only while it is unpaid, belongs to no guest and the owner supplied a
    // callback; otherwise the button is not created at all.
    if (onEdit && !paid && !leg.guestIndex) {
        auto *edit = new PosIconButton(PosIcon::edit, QStringLiteral("Edit amount"), 32, 16, row);
        edit->setObjectName(QStringLiteral("splitLegEdit_%1").arg(index));
        edit->setBordered(true);
        // The button is also the connection's context, so the handler goes away with it. `onEdit`
        // is captured by value because the reference is only good while the panel is being built.
        QObject::connect(edit, &PosPressable::clicked, edit, [onEdit, index] { onEdit(index); });
        line->addWidget(edit);
    }
    return row;
}

// Adds a text and its amount as one row. The text may wrap over several lines, so both are aligned
// to the top to keep the amount level with its first line.
void addBreakdownLine(QVBoxLayout *box, const std::pair<QString, QString> &entry,
    const PosTextStyle &style, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    auto *label = posStyledLabel(entry.first, style, parent);
    label->setWordWrap(true);
    row->addWidget(label, 1, Qt::AlignTop);
    // The amount is at least demi-bold, but a heavier style keeps its weight: body lines are
    // raised to DemiBold while the total stays Bold.
    row->addWidget(posStyledLabel(entry.second,
                       style.withWeight(std::max<int>(style.weight(), QFont::DemiBold)), parent),
        0, Qt::AlignTop);
    box->addLayout(row);
}

// Stacks the guest's heading, the lines, the muted extras, a thin rule and the total. The texts
// and amounts come ready-made from the model; nothing is added up here.
QWidget *breakdownCard(const PosGuestBreakdown &breakdown, QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("splitBreakdown"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#splitBreakdown{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(PosColors::white.name(), PosColors::line.name()));
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(6);
    const QString name = pos_payment_model::guestName(breakdown.guestIndex);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(guestDot(breakdown.guestIndex, 20, card));
    head->addWidget(posStyledLabel(name + QStringLiteral(" is paying for"),
                        PosText::body()
                            .withWeight(QFont::DemiBold)
                            .withColor(guestColors(breakdown.guestIndex).strong),
                        card),
        1);
    box->addLayout(head);
    for (const auto &line : breakdown.lines) {
        addBreakdownLine(box, line, PosText::body(), card);
    }
    for (const auto &line : breakdown.extras) {
        addBreakdownLine(box, line, PosText::body().withColor(PosColors::muted), card);
    }
    auto *rule = new QWidget(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background:%1;").arg(PosColors::surfaceAlt.name()));
    box->addSpacing(2);
    box->addWidget(rule);
    addBreakdownLine(box, { name + QStringLiteral(" total"), breakdown.totalText },
        PosText::body().withWeight(QFont::Bold), card);
    return card;
}

// Builds the two-way switch. The positions are fixed by setItems(): 0 is evenly and 1 is by item,
// and the names, the selection and the tap handler below all rely on that order.
QWidget *modeSwitch(
    const PosSplitPanelModel &model, const std::function<void(bool)> &onSplitMode, QWidget *parent)
{
    auto *bar = new PosSegmentedBase(44, parent);
    bar->setObjectName(QStringLiteral("splitMode"));
    bar->setItems({ { QStringLiteral("Evenly"), std::nullopt },
        { QStringLiteral("By item"), PosIcon::receipt } });
    bar->segment(0)->setObjectName(QStringLiteral("splitEvenly"));
    bar->segment(0)->setAccessibleName(QStringLiteral("Split evenly"));
    bar->segment(1)->setObjectName(QStringLiteral("splitByItem"));
    bar->segment(1)->setAccessibleName(QStringLiteral("Split by item"));
    // A split by item wins; otherwise existing legs mean an even split. With no legs neither side
    // is selected (-1), so a tap on either one counts as a choice.
    const int selected = model.byItem ? 1 : !model.legs.isEmpty() ? 0 : -1;
    bar->setSelectedIndex(selected);
    const bool enabled = model.modeSwitchEnabled && bool(onSplitMode);
    for (int side = 0; side < 2; ++side) {
        // When switching is not allowed, the side in use stays enabled so that it does not look
        // greyed out; the tap handler ignores it anyway.
        bar->segment(side)->setEnabled(enabled || side == selected);
    }
    QObject::connect(
        bar, &PosSegmentedBase::segmentTapped, bar, [onSplitMode, enabled, selected](int index) {
            // Tapping the side already in use must not start the same split again, so only a real
            // change is reported.
            if (enabled && index != selected) {
                onSplitMode(index == 1);
            }
        });
    return bar;
}

// Builds the fewer / count / more row. The buttons only report a tap; the count shown is fixed by
// the model the panel was built with.
QWidget *stepperRow(const PosSplitPanelModel &model, const PosSplitPanelActions &actions,
    bool withPeople, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *stepper = new QHBoxLayout(row);
    stepper->setContentsMargins(0, 0, 0, 0);
    if (withPeople) {
        stepper->addWidget(posStyledLabel(
            QStringLiteral("People"), PosText::body().withColor(PosColors::muted), row));
    }
    auto *fewer = new PosButton(QString(), PosButtonKind::outline, PosButtonSize::md, row);
    fewer->setObjectName(QStringLiteral("splitFewer"));
    fewer->setLeadingIcon(PosIcon::remove);
    fewer->setAccessibleName(QStringLiteral("Fewer splits"));
    // The model's permission alone is not enough: one payment is the floor, so at a count of 1 the
    // button is off even if `canDecrease` is set.
    fewer->setEnabled(model.canDecrease && model.count > 1 && bool(actions.onFewer));
    QObject::connect(fewer, &PosButton::clicked, fewer, [onFewer = actions.onFewer] {
        if (onFewer) {
            onFewer();
        }
    });
    auto *count = posStyledLabel(
        model.count == 1 ? QStringLiteral("1 payment") : QStringLiteral("%1 ways").arg(model.count),
        PosText::title(), row);
    count->setObjectName(QStringLiteral("splitCount"));
    count->setAlignment(Qt::AlignCenter);
    auto *more = new PosButton(QString(), PosButtonKind::outline, PosButtonSize::md, row);
    more->setObjectName(QStringLiteral("splitMore"));
    more->setLeadingIcon(PosIcon::add);
    more->setAccessibleName(QStringLiteral("More splits"));
    more->setEnabled(model.canIncrease && bool(actions.onMore));
    QObject::connect(more, &PosButton::clicked, more, [onMore = actions.onMore] {
        if (onMore) {
            onMore();
        }
    });
    stepper->addWidget(fewer);
    // The count takes all the spare width, which keeps the two buttons at the outer edges.
    stepper->addWidget(count, 1);
    stepper->addWidget(more);
    return row;
}

} // namespace

PosSplitPanelView::PosSplitPanelView(
    PosSplitPanelModel model, PosSplitPanelActions actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splitPanel"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(posStyledLabel(
        QStringLiteral("SPLIT BILL"), PosText::overline().withColor(PosColors::muted), this));
    if (model.canSplitByItem) {
        box->addWidget(modeSwitch(model, actions.onSplitMode, this));
    }
    // `byItem` counts only when the order can be split by item at all; otherwise the panel falls
    // back to the stepper, without its "People" caption.
    if (model.canSplitByItem && model.byItem) {
        auto *change = new PosButton(
            QStringLiteral("Change items"), PosButtonKind::outline, PosButtonSize::sm, this);
        change->setObjectName(QStringLiteral("splitChangeItems"));
        change->setLeadingIcon(PosIcon::receipt);
        change->setFullWidth(true);
        connect(change, &PosButton::clicked, change, [onChange = actions.onChangeItems] {
            if (onChange) {
                onChange();
            }
        });
        box->addWidget(change);
    } else {
        box->addWidget(stepperRow(model, actions, model.canSplitByItem, this));
    }
    // Created without a parent because the scroll area takes ownership in setWidget() below. The
    // rows are given this widget as their parent.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (int i = 0; i < model.legs.size(); ++i) {
        rows->addWidget(legRow(model.legs.at(i), i, actions.onEditLeg, list));
    }
    // The breakdown follows the legs in the same scrolled column, so it moves with them.
    if (model.breakdown) {
        rows->addSpacing(4);
        rows->addWidget(breakdownCard(*model.breakdown, list));
    }
    // Takes up the spare height, so a few rows stay together at the top instead of spreading out.
    rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("splitLegs"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the width of the viewport; with the horizontal bar off, content that is
    // too wide could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // With no selector this also reaches the widgets inside the list; rows and the breakdown card
    // keep their white because their own style sheets take precedence.
    list->setStyleSheet(QStringLiteral("background:transparent;"));
    scroll->setWidget(list);
    // Only the scroll area stretches, so the controls above keep their height and the legs get the
    // rest.
    box->addWidget(scroll, 1);
}

/*
 * Lays out the options of one menu item on a white card: a top part with title and group tabs, a
 * scrolling list of group sections, and a bar with the stepper and the add button. setContent
 * stores the layout and the model first, because the build methods read them from the members,
 * then replaces the top part and the bar and refills the list. Taps leave through the model's
 * callbacks, and a changed choice shows up with the next setContent. fillSections also notes the
 * list index of each group's header, which a tab tap uses to scroll there.
 */
#include "shared/components/menu/pos_options_view.h"

#include "shared/components/design/pos_spinner.h"
#include "shared/components/menu/pos_lazy_list.h"
#include "shared/components/menu/pos_menu_look.h"
#include "shared/components/menu/pos_menu_parts.h"
#include "shared/components/menu/pos_menu_tile_view.h"
#include "shared/components/menu/pos_option_tiles.h"
#include "shared/components/menu/touch_scroll_router.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace pos_menu_look;

// One group's tab: its title and its counter tag; the active one is underlined.
class GroupTab : public PosPressable
{
public:
    // The tab copies what it needs from the group and is not updated afterwards; the next rebuild
    // makes a new one. The title is measured in the style it will be painted with, which depends
    // on m_active, so that member must be set before the width is worked out.
    GroupTab(
        const PosOptionGroup &group, qreal height, std::function<void()> action, QWidget *parent)
        : PosPressable(parent)
        , m_title(group.title)
        , m_counter(counter(group))
        , m_unmet(unmet(group))
        , m_active(group.focused)
    {
        setObjectName(QStringLiteral("optionsTab"));
        // The counter is part of the spoken name because it is painted straight onto the tab and
        // has no widget of its own to be read out.
        setAccessibleName(m_title + QStringLiteral(", ") + m_counter);
        setFixedHeight(int(height));
        const qreal w = 12 + pos_paint::textWidth(titleStyle(), m_title) + 6
            + PosMiniTag::widthFor(m_counter) + 12;
        // The cap keeps one long title from filling the strip. A title of 300 with a counter tag
        // of 40 adds up to 370 and is cut to 320, which leaves 320 - 24 - 6 - 40 = 250 for the
        // title when it is painted.
        setFixedWidth(int(std::ceil(std::min<qreal>(w, 320))));
        connect(this, &PosPressable::clicked, this, std::move(action));
    }

    void posAccessibleState(QAccessible::State &state) const override
    {
        PosPressable::posAccessibleState(state);
        state.selectable = true;
        state.selected = m_active;
    }

protected:
    PosTextStyle titleStyle() const
    {
        return m_active ? PosText::label().withWeight(600).withColor(PosColors::primary)
                        : PosText::label().withWeight(500).withColor(PosColors::ink);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal tagW = PosMiniTag::widthFor(m_counter);
        // The paddings, the gap and the tag come off first, so the counter keeps its full width
        // and the title is what gives way on a capped tab.
        const qreal titleRoom = std::max<qreal>(0, width() - 24 - 6 - tagW);
        const qreal titleW = std::min(titleRoom, pos_paint::textWidth(titleStyle(), m_title));
        // One pixel more than the measured width keeps rounding from shortening a title that fits.
        pos_paint::drawText(p, titleStyle(), QRectF(12, 0, titleW + 1, height()), m_title);
        const qreal tagH = PosMiniTag::heightFor(1);
        // An unmet group leaves the text colour to the attention tone; a met one overrides the
        // tone's text colour with the primary colour.
        PosMiniTag::paint(p, QRectF(12 + titleW + 6, (height() - tagH) / 2, tagW, tagH), m_counter,
            m_unmet ? PosStatusTone::attention : PosStatusTone::positive,
            m_unmet ? std::nullopt : std::optional<QColor>(PosColors::primary));
        if (m_active) {
            p.fillRect(QRectF(0, height() - 2, width(), 2), PosColors::primary);
        }
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        paintPressFeedback(p, shape, PosColors::ink);
    }

private:
    QString m_title;
    QString m_counter;
    bool m_unmet;
    bool m_active;
};

// The add button: a spinner while busy, else a check or a plus, the label and the total.
class AddButton : public PosPressable
{
public:
    AddButton(const PosOptionsModel &model, qreal height, qreal minWidth, QWidget *parent)
        : PosPressable(parent)
        , m_label(model.addLabel)
        , m_total(model.priceText)
        , m_busy(model.busy)
        , m_action(model.onAdd)
    {
        setObjectName(QStringLiteral("optionsAdd"));
        setAccessibleName(m_label);
        setFixedHeight(int(height));
        setMinimumWidth(int(minWidth));
        // A model without an onAdd callback gives a disabled button, whatever addEnabled says. The
        // paint event takes its fill from this state, grey when disabled.
        setEnabled(addEnabled(model) && bool(m_action));
        if (m_busy) {
            m_spinner = new PosSpinner(18, this, Qt::white);
            m_spinner->setObjectName(QStringLiteral("optionsAddSpinner"));
        }
        connect(this, &PosPressable::clicked, this, [this] {
            if (m_action) {
                m_action();
            }
        });
    }

    // Adds up the same pieces the paint event lays out: left padding, icon, gap, label, right
    // padding, and a gap of 16 before the total if there is one. A label of 100 with a total of 60
    // gives 168 + 76 = 244, which wins over a minimum of 240; a shorter label falls back to the
    // minimum.
    QSize sizeHint() const override
    {
        qreal w = 20 + 20 + 8 + pos_paint::textWidth(PosText::heading(), m_label) + 20;
        if (m_total) {
            w += 16 + pos_paint::textWidth(PosText::heading().withWeight(700), *m_total);
        }
        return QSize(int(std::ceil(std::max<qreal>(w, minimumWidth()))), height());
    }

protected:
    // The spinner is a child widget outside any layout, so it is placed by hand once the height is
    // known. Its left edge at 20 is where the icon would start.
    void resizeEvent(QResizeEvent *) override
    {
        if (m_spinner) {
            m_spinner->move(20, (height() - m_spinner->height()) / 2);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? PosColors::primary : QColor::fromRgba(0xFFC9CFD8u));
        p.drawRoundedRect(frame, 12, 12);
        qreal x = 20;
        if (!m_busy) {
            menu_glyph::draw(p, addShowsCheck(m_label) ? menu_glyph::check : menu_glyph::add,
                QPointF(x + 10, height() / 2.0), 20, Qt::white);
        }
        // The icon's room is skipped even while busy, so the label starts at 48 in both states and
        // does not jump when the spinner appears.
        x += 20 + 8;
        qreal right = width() - 20;
        if (m_total) {
            const PosTextStyle bold = PosText::heading().withWeight(700);
            const qreal w = pos_paint::textWidth(bold, *m_total);
            pos_paint::drawText(p, bold, QRectF(right - w, 0, w, height()), *m_total,
                Qt::AlignRight | Qt::AlignVCenter, 1, Qt::white);
            right -= w + 16;
        }
        // The total is placed first at its full width and the label gets what remains, so in a
        // narrow button the label is shortened and the price stays readable.
        pos_paint::drawText(p, PosText::heading(),
            QRectF(x, 0, std::max<qreal>(0, right - x), height()), m_label,
            Qt::AlignLeft | Qt::AlignVCenter, 1, Qt::white);
        QPainterPath shape;
        shape.addRoundedRect(frame, 12, 12);
        paintPressFeedback(p, shape, Qt::white);
    }

private:
    QString m_label;
    std::optional<QString> m_total;
    bool m_busy;
    std::function<void()> m_action;
    PosSpinner *m_spinner = nullptr;
};

// The bordered box of the quantity stepper.
class StepperBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(PosColors::line, 1));
        p.setBrush(Qt::white);
        // The half pixel inset puts the one pixel border on whole pixels and inside the widget,
        // which keeps it crisp and unclipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A group's section header: its title and its hint.
class SectionHeader : public QWidget
{
public:
    // The top inset is the gap to the previous group, kept inside the header as a margin, so the
    // list needs no separate spacer entry.
    SectionHeader(const PosOptionGroup &group, qreal topInset, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("optionsSectionHeader"));
        setAccessibleName(group.title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, int(topInset), 0, 6);
        column->setSpacing(2);
        auto *title = new MenuText(group.title, PosText::label().withWeight(600), 1, this);
        title->setObjectName(QStringLiteral("optionsGroupTitle"));
        column->addWidget(title);
        PosTextStyle style = PosText::caption();
        switch (hintTone(group)) {
        case HintTone::optional:
            style = style.withWeight(400).withColor(PosColors::muted);
            break;
        case HintTone::unmet:
            style = style.withWeight(600).withColor(PosColors::warning);
            break;
        case HintTone::met:
            style = style.withWeight(600).withColor(PosColors::ink);
            break;
        }
        auto *hintText = new MenuText(hint(group), style, 1, this);
        hintText->setObjectName(QStringLiteral("optionsGroupHint"));
        column->addWidget(hintText);
        column->addStretch(1);
    }

    // The list needs heights before any header exists, so this repeats the constructor's margins
    // and spacing by hand and adds 2 spare pixels, which the stretch at the end takes up. Change
    // the two together, or the texts will be squeezed or leave a gap.
    static qreal height(qreal topInset)
    {
        return topInset + PosText::label().lineHeight() + 2 + PosText::caption().lineHeight() + 6
            + 2;
    }
};

} // namespace

// Creates the parts that last as long as the view: the list, the text shown in its place and the
// two dividers. The header and the bar do not exist until setContent is called.
PosOptionsView::PosOptionsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("optionsView"));
    new TouchScrollRouter(this);
    auto *column = new QVBoxLayout(this);
    // The margin of 1 keeps the children off the border that paintEvent draws along the edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_sections = new PosLazyList(this);
    m_sections->setObjectName(QStringLiteral("optionsSections"));
    m_noGroups = new MenuText(QStringLiteral("No options for this item"),
        PosText::label().withColor(PosColors::muted), 1, this);
    m_noGroups->setObjectName(QStringLiteral("optionsNoGroups"));
    static_cast<MenuText *>(m_noGroups)->setAlignment(Qt::AlignCenter);
    // Expanding vertically lets the text fill the space of the hidden list, so the bar stays at
    // the bottom when there are no groups.
    m_noGroups->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The header and the bar are put in front of and after these on every rebuild.
    column->addWidget(menuDivider(Qt::Horizontal, this));
    column->addWidget(m_sections, 1);
    column->addWidget(m_noGroups, 1);
    column->addWidget(menuDivider(Qt::Horizontal, this));
}

// Can be called again at any time with a full new model; nothing is compared with the old one. The
// list widget itself is kept and refilled, which is what allows its scroll position to be carried
// over, while the top part and the bar are made anew.
void PosOptionsView::setContent(const PosLayout &layout, const PosOptionsModel &model)
{
    m_layout = layout;
    m_model = model;
    auto *column = static_cast<QVBoxLayout *>(this->layout());
    view_rebuild::retire(m_top);
    view_rebuild::retire(m_bar);
    m_top = new QWidget(this);
    auto *top = new QVBoxLayout(m_top);
    const bool isDense = dense(layout);
    const int margin = isDense ? 12 : 16;
    top->setContentsMargins(margin, margin - 4, margin, 0);
    top->setSpacing(isDense ? 4 : 6);
    if (!model.breadcrumbs.isEmpty()) {
        CrumbStyle style;
        style.height = isDense ? 26 : 32;
        style.style = PosText::body().withWeight(500);
        style.chevronSeparators = true;
        style.homeIconFirst = true;
        top->addWidget(new MenuCrumbStrip(model.breadcrumbs, style, m_top));
    }
    top->addWidget(buildHeader());
    top->addWidget(buildTabs());
    column->insertWidget(0, m_top);
    fillSections();
    // Both widgets have stretch 1 in the column, and exactly one of them is visible, so the
    // visible one takes all the room between the dividers.
    m_sections->setVisible(!model.groups.isEmpty());
    m_noGroups->setVisible(model.groups.isEmpty());
    m_bar = buildBar();
    column->addWidget(m_bar);
}

// Returns a widget without a parent; adding it to the top part's layout gives it one. The same
// holds for the texts and buttons made here.
QWidget *PosOptionsView::buildHeader()
{
    const bool isDense = dense(m_layout);
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(0);
    auto *title = new MenuText(m_model.title, PosText::display().withSize(isDense ? 15 : 18), 1);
    title->setObjectName(QStringLiteral("optionsTitle"));
    titleLine->addWidget(title);
    if (m_model.subtitle) {
        // The separator is part of the variant's text and the line has no spacing, so title and
        // variant read as one line in two styles.
        auto *variant = new MenuText(QStringLiteral(" · ") + *m_model.subtitle,
            PosText::display()
                .withSize(isDense ? 15 : 18)
                .withWeight(500)
                .withColor(PosColors::muted),
            1);
        variant->setObjectName(QStringLiteral("optionsVariant"));
        titleLine->addWidget(variant);
    }
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    if (m_model.description && !m_model.description->isEmpty()) {
        auto *description = new MenuText(*m_model.description, PosText::caption(), isDense ? 1 : 2);
        description->setObjectName(QStringLiteral("optionsDescription"));
        texts->addWidget(description);
    }
    if (m_model.note) {
        auto *note = new MenuText(*m_model.note, PosText::caption(), 1);
        note->setObjectName(QStringLiteral("optionsNote"));
        texts->addWidget(note);
    }
    row->addLayout(texts, 1);
    if (m_model.onChangeSize) {
        auto *change = new MenuButton(0, QStringLiteral("Change size"), 36, m_model.onChangeSize);
        MenuButton::Look look;
        look.border = PosColors::lineStrong;
        look.foreground = PosColors::ink;
        change->setLook(look);
        change->setObjectName(QStringLiteral("optionsChangeSize"));
        row->addWidget(change, 0, Qt::AlignTop);
    }
    // The pill counts down with the groups still to be satisfied and is left out at zero.
    const int left = requiredLeft(m_model.groups);
    if (left > 0) {
        auto *pill = new PosMiniTag(requiredStepsText(left), PosStatusTone::attention, 6);
        pill->setObjectName(QStringLiteral("optionsRequiredPill"));
        row->addWidget(pill, 0, Qt::AlignTop);
    }
    return header;
}

QWidget *PosOptionsView::buildTabs()
{
    const bool isDense = dense(m_layout);
    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("optionsTabs"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is stretched to the strip's width when the tabs are narrower, and the stretch at its
    // end then keeps them at the left.
    strip->setWidgetResizable(true);
    const qreal height = isDense ? 36 : 40;
    strip->setFixedHeight(int(height));
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    for (const PosOptionGroup &group : std::as_const(m_model.groups)) {
        const QString id = group.id;
        // The callback and the id are captured as copies because the callback may call setContent,
        // which replaces m_model while this tap is still running. The jump comes after the
        // callback, so it looks the id up in the header index as the callback left it.
        auto tap = [this, id, onTap = m_model.onGroupTap] {
            if (onTap) {
                onTap(id);
            }
            jumpTo(id);
        };
        line->addWidget(new GroupTab(group, height, tap, row));
    }
    line->addStretch(1);
    // setWidget must come before the row's background flag is cleared, because QScrollArea
    // switches that flag on when it takes a widget. With both flags off, the white card shows
    // through.
    strip->setWidget(row);
    // The scroll area paints the row's background unless told not to.
    row->setAutoFillBackground(false);
    strip->viewport()->setAutoFillBackground(false);
    return strip;
}

// Flattens the groups into one list of entries, a header followed by rows of tiles or by one empty
// text. The items and heights lists grow in step, so an index means the same entry in both, in
// m_headerIndex and in the build callback. Any new kind of entry must append to both lists.
void PosOptionsView::fillSections()
{
    const bool isDense = dense(m_layout);
    const qreal groupGap = isDense ? 12 : 18;
    const qreal gridGap = compact(m_layout) ? 8 : 12;
    struct Item
    {
        enum Kind { headerItem, rowItem, emptyItem } kind;
        int group;
        int row;
        qreal inset;
    };
    QList<Item> items;
    QList<qreal> heights;
    m_headerIndex.clear();
    for (int g = 0; g < m_model.groups.size(); ++g) {
        const PosOptionGroup &group = m_model.groups.at(g);
        const qreal inset = g == 0 ? 0 : groupGap;
        // Stored before the header is appended, so the current size is the index the header is
        // about to get.
        m_headerIndex.insert(group.id, int(items.size()));
        items.append({ Item::headerItem, g, 0, inset });
        heights.append(SectionHeader::height(inset));
        if (group.values.isEmpty()) {
            items.append({ Item::emptyItem, g, 0, 0 });
            heights.append(PosText::label().lineHeight() + 4);
            continue;
        }
        // A group without a maximum compares unequal to 1 and so counts as multiple choice. Those
        // tiles are taller because their status has a line of its own under the name.
        const bool single = group.maximum == std::optional<qint64>(1);
        const qreal rowHeight = single ? (isDense ? 52 : 64) : (isDense ? 64 : 80);
        // Rounds up so that a part-filled last row is counted. With 4 columns, 9 values give (9 +
        // 3) / 4 = 3 rows.
        const int rows = int((group.values.size() + kColumns - 1) / kColumns);
        for (int r = 0; r < rows; ++r) {
            // The gap between rows is counted in the height of the lower row and handed to it as
            // its top inset, so every row's tiles keep the same height.
            const qreal rowInset = r == 0 ? 0 : gridGap;
            items.append({ Item::rowItem, g, r, rowInset });
            heights.append(rowInset + rowHeight);
        }
    }
    const QList<PosOptionGroup> groups = m_model.groups;
    const PosLayout layout = m_layout;
    const MenuIdAction onTap = m_model.onValueTap;
    const MenuIdAction onHold = m_model.onValueLongPress;
    // The list calls this with an index when it wants that entry's widget, which can be after this
    // method has returned. It therefore holds its own copies of the entries, groups and callbacks
    // and does not read the members.
    auto build = [items, groups, layout, onTap, onHold, gridGap](int index) -> QWidget * {
        const Item &item = items.at(index);
        const PosOptionGroup &group = groups.at(item.group);
        switch (item.kind) {
        case Item::headerItem:
            return new SectionHeader(group, item.inset);
        case Item::emptyItem: {
            auto *text = new MenuText(QStringLiteral("No options in this group"),
                PosText::label().withColor(PosColors::muted), 1);
            text->setObjectName(QStringLiteral("optionsEmptyGroup"));
            return text;
        }
        case Item::rowItem:
            break;
        }
        auto *row = new PosGridRow(kColumns, gridGap);
        row->setTopInset(item.inset);
        const bool single = group.maximum == std::optional<qint64>(1);
        // The last row stops at the end of the values: with 9 values in 4 columns, row 2 runs from
        // 8 to min(9, 12) = 9 and gets one tile.
        const int end = std::min<int>(int(group.values.size()), (item.row + 1) * kColumns);
        for (int i = item.row * kColumns; i < end; ++i) {
            const PosOptionValue &value = group.values.at(i);
            // Without a callback in the model the action stays an empty function, so the tile is
            // told that there is nothing to call.
            PosHoldable::Action tap;
            PosHoldable::Action hold;
            if (onTap) {
                tap = [onTap, id = value.id] { onTap(id); };
            }
            if (onHold) {
                hold = [onHold, id = value.id] { onHold(id); };
            }
            row->addCell(new PosOptionValueTile(layout, value, single, tap, hold));
        }
        return row;
    };
    // Read before setItems replaces the entries. If the new content is shorter, the scroll bar
    // limits the restored value to its range.
    const int keep = m_sections->scrollOffset();
    m_sections->setItems(heights, 0, isDense ? 12 : 16, build);
    // The scroll position survives the rebuild that follows each choice.
    m_sections->verticalScrollBar()->setValue(keep);
}

// The bar's parts depend on the model: the back button needs an onBack callback, the stepper needs
// showStepper, and the prompt needs a group that still asks for a choice. The add button is there
// in every case and comes last, at the right.
QWidget *PosOptionsView::buildBar()
{
    const bool isDense = dense(m_layout);
    const qreal height = isDense ? 40 : 48;
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("optionsBar"));
    auto *row = new QHBoxLayout(bar);
    const int margin = isDense ? 12 : 16;
    row->setContentsMargins(margin, isDense ? 8 : 12, margin, isDense ? 8 : 12);
    row->setSpacing(10);
    MenuButton::Look outline;
    outline.border = PosColors::line;
    outline.foreground = PosColors::ink;
    if (m_model.onBack) {
        auto *back = new MenuButton(
            menu_glyph::chevronLeft, QStringLiteral("Back"), height, m_model.onBack, bar);
        back->setLook(outline);
        back->setObjectName(QStringLiteral("optionsBack"));
        row->addWidget(back);
    }
    if (m_model.showStepper) {
        auto *stepper = new StepperBox(bar);
        stepper->setObjectName(QStringLiteral("optionsStepper"));
        stepper->setFixedHeight(int(height));
        auto *line = new QHBoxLayout(stepper);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        MenuButton::Look key;
        key.fill = Qt::transparent;
        key.border = Qt::transparent;
        key.borderWidth = 0;
        key.foreground = PosColors::ink;
        auto *minus = new MenuButton(menu_glyph::remove, QStringLiteral("Decrease selected option"),
            height, m_model.onDecrease, stepper);
        minus->setLook(key);
        minus->setIconOnly(true);
        minus->setFixedWidth(int(height));
        minus->setObjectName(QStringLiteral("optionsDecrease"));
        line->addWidget(minus);
        auto *middle = new QVBoxLayout;
        middle->setSpacing(0);
        middle->addStretch(1);
        // With no focused value the stepper stays in place and asks for a pick, so the bar keeps
        // its shape.
        auto *label
            = new MenuText(m_model.focusedValueLabel.value_or(QStringLiteral("Pick an option")),
                PosText::label().withWeight(600), 1);
        label->setObjectName(QStringLiteral("optionsStepperLabel"));
        label->setAlignment(Qt::AlignCenter);
        middle->addWidget(label);
        if (m_model.chosenCount) {
            auto *caption = new MenuText(*m_model.chosenCount,
                PosText::caption().withSize(11).withColor(PosColors::muted), 1);
            caption->setObjectName(QStringLiteral("optionsStepperCaption"));
            caption->setAlignment(Qt::AlignCenter);
            middle->addWidget(caption);
        }
        middle->addStretch(1);
        line->addLayout(middle, 1);
        auto *plus = new MenuButton(menu_glyph::add, QStringLiteral("Increase selected option"),
            height, m_model.onIncrease, stepper);
        plus->setLook(key);
        plus->setIconOnly(true);
        plus->setFixedWidth(int(height));
        plus->setObjectName(QStringLiteral("optionsIncrease"));
        line->addWidget(plus);
        // The two keys are squares of the bar's control height, so these limits leave the label
        // between 120 and 220. At a height of 48 the stepper is 216 to 316 wide.
        stepper->setMinimumWidth(int(2 * height + 120));
        stepper->setMaximumWidth(int(2 * height + 220));
        row->addWidget(stepper, 1);
    }
    row->addStretch(1);
    const QString prompt = choosePrompt(m_model.groups);
    if (!prompt.isEmpty()) {
        auto *text = new MenuText(
            prompt, PosText::label().withWeight(600).withColor(PosColors::warning), 2);
        text->setObjectName(QStringLiteral("optionsPrompt"));
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(text, 1);
    }
    row->addWidget(new AddButton(m_model, height, isDense ? 200 : 240, bar));
    return bar;
}

void PosOptionsView::jumpTo(const QString &groupId)
{
    const int index = headerIndex(groupId);
    if (index < 0 || !m_sections->builtItem(index)) {
        return;
    }
    m_sections->animateTo(index);
}

// Draws the card behind the children, with the same half pixel inset as the stepper box. The tab
// strip relies on this white because it paints no background itself.
void PosOptionsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PosColors::line, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

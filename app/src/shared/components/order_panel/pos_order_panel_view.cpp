/*
 * Turns one PosOrderPanelModel into widgets and passes taps back through the callbacks in it.
 * setContent stores the model, lets m_state adjust to the new groups and calls rebuild, which
 * swaps parts in a fixed column of five slots. The build methods read m_model and give their
 * buttons copies of its callbacks, so such a button belongs to the model it was built from. Line
 * actions are looked up in m_model at tap time instead, because line views can outlive a model. A
 * tap on a line goes through tapLine, which updates m_state and the affected line views without a
 * rebuild.
 */
#include "shared/components/order_panel/pos_order_panel_view.h"

#include "shared/components/caller_id_popup.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_rule.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/order_panel/pos_order_line_list.h"
#include "shared/components/order_panel/pos_order_panel_parts.h"
#include "shared/components/order_panel/pos_wrap_layout.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <optional>

namespace {

// Side padding shared by both headers, the footer and the empty body, so that their contents start
// on the same vertical line.
constexpr int kPad = 16;
constexpr qreal kCardRadius = 16;

// The places of the panel's parts in its column.
constexpr int kHeaderSlot = 0;
// Slots 1 and 3 have no constant because they hold the dividers, which are made once and not
// replaced. Together with the three named parts they make up kSlotCount.
constexpr int kBodySlot = 2;
constexpr int kFooterSlot = 4;
constexpr int kSlotCount = 5;

// Returns the label it was given, so that a label can be created, named and added to a layout in
// one expression.
QLabel *named(QLabel *label, const char *objectName)
{
    label->setObjectName(QLatin1String(objectName));
    return label;
}

// A one-line label that ends in an ellipsis when its text does not fit.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // The text is shortened at paint time from the current width, so text() keeps the full string
    // and a resize needs no other handling. QLabel's own painting is not called: rich text, word
    // wrap or a pixmap set on this label would not be drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect box = contentsRect();
        p.drawText(box, static_cast<int>(alignment()),
            fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

// The colour goes into the palette because ElidedLabel takes its pen from there. The tooltip holds
// the whole text for when the label shows an ellipsis.
QLabel *elided(const QString &text, const PosTextStyle &style, QWidget *parent)
{
    auto *label = new ElidedLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color());
    label->setPalette(palette);
    // With the Ignored policy the layout may make the label narrower than its text. Under QLabel's
    // usual policy the full text width would count as its minimum, and the row would be pushed
    // wider instead of the text being shortened.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setToolTip(text);
    return label;
}

// The background of the footer.
class FooterGround : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF9, 0xFA, 0xFB));
    }
};

// An empty run gives a disabled button with no connection, so callers can pass a model callback
// without testing it first. The connection stores its own copy of run and uses the button as
// context: replacing m_model does not change what an existing button calls, and the connection
// ends with the button.
PosButton *button(const QString &label, PosButtonKind kind, std::optional<PosIcon> icon,
    const std::function<void()> &run, const char *objectName, QWidget *parent)
{
    auto *b = new PosButton(label, kind, PosButtonSize::sm, parent);
    b->setObjectName(QLatin1String(objectName));
    b->setLeadingIcon(icon);
    b->setEnabled(static_cast<bool>(run));
    if (run) {
        QObject::connect(b, &PosPressable::clicked, b, run);
    }
    return b;
}

} // namespace

PosOrderPanelView::PosOrderPanelView(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("orderPanel"));
    // One pixel on every side keeps the children off the border that paintEvent draws.
    m_column->setContentsMargins(1, 1, 1, 1);
    m_column->setSpacing(0);
    // Pay, Send and the hub's status action stay reachable while an incoming call is shown.
    CallerIdPopupLayer::keepClear(this);
    // Builds from the default model, so the slots exist before the first setContent.
    rebuild();
}

// m_state must take in the new groups before rebuild runs, because the line list asks it through
// lineListInput which line is expanded. The whole model is replaced, callbacks included, so an
// action left unset in the new model is gone from the panel.
void PosOrderPanelView::setContent(PosOrderPanelModel model)
{
    m_model = std::move(model);
    m_state.rebuilt(m_model.groups);
    rebuild();
}

void PosOrderPanelView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PosColors::line, 1));
    p.setBrush(PosColors::white);
    // A 1 px pen is centred on its path, so the path is moved in by half a pixel. At a width of
    // 300 it runs from 0.5 to 299.5 and the stroke covers exactly the first and the last pixel
    // column; without this the outer half would be clipped and the line blurred.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

// The first call creates the column with its slots and later calls reuse it. The header and the
// footer are made anew each time, while the body is replaced only when the panel changes between
// having lines and having none.
void PosOrderPanelView::rebuild()
{
    if (!m_content) {
        auto *content = new QWidget(this);
        content->setObjectName(QStringLiteral("orderPanelContent"));
        m_contentColumn = new QVBoxLayout(content);
        m_contentColumn->setContentsMargins(0, 0, 0, 0);
        m_contentColumn->setSpacing(0);
        // All five places are filled up front so that a slot number is also the layout index that
        // replaceSlot looks up. Only the body gets a stretch, so it takes the spare height and the
        // footer stays at the bottom.
        for (int slot = 0; slot < kSlotCount; ++slot) {
            // Placeholders until the parts are built; the dividers stay.
            m_contentColumn->addWidget(
                slot == kHeaderSlot || slot == kBodySlot || slot == kFooterSlot
                    ? new QWidget(content)
                    : posRule(content),
                slot == kBodySlot ? 1 : 0);
        }
        m_content = content;
        m_column->addWidget(content);
    }
    const bool readOnly = m_model.mode == PosOrderPanelMode::readOnly;
    replaceSlot(kHeaderSlot, readOnly ? buildReadOnlyHeader(m_content) : buildHeader(m_content));
    if (PosOrderPanelViewState::hasLines(m_model.groups)) {
        if (!m_lineList) {
            m_lineList = new PosOrderLineList(m_content);
            connect(m_lineList, &PosOrderLineList::lineTapped, this, &PosOrderPanelView::tapLine);
            replaceSlot(kBodySlot, m_lineList);
        }
        // Runs for a new list and for a kept one. On the kept one it is the whole update of the
        // body, as replaceSlot is not called then.
        m_lineList->setLines(lineListInput());
    } else {
        // Forgotten before it is replaced, because the old list is retired and may exist a little
        // longer. If lines come back at once, the next rebuild then creates a new list instead of
        // reusing the one on its way out, and a late tap finds no list in tapLine.
        m_lineList = nullptr;
        replaceSlot(kBodySlot, buildEmpty(m_content));
    }
    replaceSlot(kFooterSlot, buildFooter(m_content));
    m_content->show();
}

// Puts part into the given slot and retires the widget that was there. Passing the widget the slot
// already holds changes nothing: it is neither retired nor inserted again.
void PosOrderPanelView::replaceSlot(int slot, QWidget *part)
{
    QLayoutItem *item = m_contentColumn->itemAt(slot);
    if (QWidget *old = item ? item->widget() : nullptr; old && old != part) {
        // A callback may hand new data from inside a tap on one of the old controls: the old
        // part goes away after that tap has finished.
        view_rebuild::retire(old);
    }
    // The stretch belongs to the layout item and not to the widget, so it has to be given again
    // here with the same rule as in rebuild. Without it a new body would no longer claim the spare
    // height.
    if (m_contentColumn->indexOf(part) < 0) {
        m_contentColumn->insertWidget(slot, part, slot == kBodySlot ? 1 : 0);
    }
    part->show();
}

// Translates the model into what the line list needs. Groups and flags are copied as they are now,
// while the actions and isExpanded are functions that look at the panel when they are called.
PosOrderLineListInput PosOrderPanelView::lineListInput()
{
    // Lines kept from an earlier build still call these: they reach the current callbacks.
    const QPointer<PosOrderPanelView> self(this);
    // Takes a pointer to a member of the model, not the callback itself, so that the lookup can be
    // repeated later. An action missing from the model is passed on as an empty function, which
    // lets the list tell it from one that exists. The return type is written out because the two
    // returns have different types.
    const auto forward = [&](PosOrderPanelModel::LineAction PosOrderPanelModel::*action)
        -> PosOrderPanelModel::LineAction {
        if (!(m_model.*action)) {
            return {};
        }
        return [self, action](const QString &key) {
            // Tested again at call time: the panel may have been destroyed since, or a newer model
            // may have dropped this action.
            if (self && self->m_model.*action) {
                (self->m_model.*action)(key);
            }
        };
    };
    PosOrderLineListInput input;
    input.groups = m_model.groups;
    input.editable = m_model.mode == PosOrderPanelMode::create;
    input.dense = isDense();
    // The order note goes into the list only for a shown order. In create mode buildFooter shows
    // it as a row above the totals, so it does not appear twice.
    if (!input.editable && PosOrderPanelViewState::hasNote(m_model.orderNote)) {
        input.orderNote = m_model.orderNote;
    }
    // Filled by position: increment, decrement, edit options, item note, remove. All five have the
    // same type, so swapping two of them would still compile and wire a control to the wrong
    // action.
    input.actions = { forward(&PosOrderPanelModel::onIncrement),
        forward(&PosOrderPanelModel::onDecrement), forward(&PosOrderPanelModel::onEditOptions),
        forward(&PosOrderPanelModel::onItemNote), forward(&PosOrderPanelModel::onRemove) };
    input.isExpanded = [this](const QString &key) { return m_state.isExpanded(m_model.mode, key); };
    return input;
}

// The header has two shapes. With context chips, title and subtitle share a row and the chips wrap
// below, the customer chip first. Without them the subtitle sits under the title and the customer
// chip stands at the right. Title and subtitle are created before the choice and both branches
// place them, as a child left out of the layout would lie loose in the corner.
QWidget *PosOrderPanelView::buildHeader(QWidget *parent)
{
    const PosOrderHeader &h = m_model.header;
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("orderPanelHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(kPad, 14, kPad, 12);
    column->setSpacing(8);
    QLabel *title = named(posStyledLabel(h.title, PosText::display(), header), "orderPanelTitle");
    QLabel *subtitle = h.subtitle
        ? named(elided(*h.subtitle, PosText::caption(), header), "orderPanelSubtitle")
        : nullptr;
    const bool dense = isDense();
    const auto chip = [&](const PosContextChip &c, const char *objectName) {
        auto *view = new PosOrderChipView(c, dense, header);
        view->setObjectName(QLatin1String(objectName));
        return view;
    };
    if (!m_model.contextChips.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(title);
        // Either the subtitle or an empty stretch takes the rest of the row, which keeps the title
        // at the left. The subtitle is shortened if even that width is too small.
        if (subtitle != nullptr) {
            row->addWidget(subtitle, 1);
        } else {
            row->addStretch(1);
        }
        column->addLayout(row);
        // The chips get a widget of their own because the wrap layout is installed on a widget and
        // works out its height from that widget's width.
        auto *chips = new QWidget(header);
        chips->setObjectName(QStringLiteral("orderPanelChips"));
        auto *wrap = new PosWrapLayout(chips, 8);
        if (m_model.customerChip) {
            wrap->addWidget(chip(*m_model.customerChip, "orderPanelCustomerChip"));
        }
        for (const PosContextChip &c : m_model.contextChips) {
            wrap->addWidget(chip(c, "orderPanelContextChip"));
        }
        column->addWidget(chips);
        return header;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(title);
    if (subtitle != nullptr) {
        titles->addWidget(subtitle);
    }
    row->addLayout(titles, 1);
    if (m_model.customerChip) {
        // Top alignment keeps the chip level with the title when a subtitle makes the left side
        // taller.
        row->addWidget(chip(*m_model.customerChip, "orderPanelCustomerChip"), 0, Qt::AlignTop);
    }
    column->addLayout(row);
    return header;
}

// Title, status and priority wrap together as one group, so a narrow panel moves the pills to a
// new row while the More actions button stays at the top right. The model's context and customer
// chips are not used here; the customer, place and time lines come from the header data.
QWidget *PosOrderPanelView::buildReadOnlyHeader(QWidget *parent)
{
    const PosOrderHeader &h = m_model.header;
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("orderPanelHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(kPad, 14, kPad, 12);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *pills = new QWidget(header);
    auto *wrap = new PosWrapLayout(pills, 8);
    wrap->addWidget(named(posStyledLabel(h.title, PosText::display(), pills), "orderPanelTitle"));
    if (h.statusLabel) {
        auto *status = new PosStatusPill(*h.statusLabel, h.statusTone, PillVariant::pill, pills);
        status->setObjectName(QStringLiteral("orderPanelStatus"));
        wrap->addWidget(status);
    }
    if (h.priority) {
        auto *priority = new PosStatusPill(
            QStringLiteral("Priority"), PosStatusTone::attention, PillVariant::pill, pills);
        priority->setObjectName(QStringLiteral("orderPanelPriority"));
        wrap->addWidget(priority);
    }
    top->addWidget(pills, 1);
    if (m_model.onMoreActions) {
        auto *more
            = new PosIconButton(PosIcon::moreVert, QStringLiteral("More actions"), 36, 20, header);
        more->setObjectName(QStringLiteral("orderPanelMoreActions"));
        connect(more, &PosPressable::clicked, more, m_model.onMoreActions);
        top->addWidget(more, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    const auto infoRow
        = [&](PosIcon icon, const std::optional<QString> &text, const char *objectName) {
              // Tests whether a text was set, not whether it has characters: an absent line adds
              // neither a row nor spacing, while an empty string that is set still gives a row
              // with its icon.
              if (!text) {
                  return;
              }
              auto *row = new QHBoxLayout;
              row->setSpacing(6);
              QLabel *glyph = posStyledLabel(QString(PosIcons::glyph(icon)),
                  PosText::caption().withColor(PosColors::faint), header);
              // The glyph is a character of the icon font, so this must come after posStyledLabel
              // and replace the caption font. The caption style is used here for its colour.
              glyph->setFont(PosIcons::font(15));
              row->addWidget(glyph);
              row->addWidget(named(elided(*text, PosText::caption(), header), objectName), 1);
              column->addLayout(row);
          };
    infoRow(PosIcon::person, h.customerLine, "orderPanelCustomerLine");
    infoRow(PosIcon::place, h.placeLine, "orderPanelPlaceLine");
    infoRow(PosIcon::schedule, h.timeLine, "orderPanelTimeLine");
    return header;
}

QWidget *PosOrderPanelView::buildEmpty(QWidget *parent)
{
    auto *empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("orderPanelEmpty"));
    auto *column = new QVBoxLayout(empty);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(8);
    // This stretch and the equal one after the texts share the spare height, which centres the
    // block vertically.
    column->addStretch(1);
    const bool create = m_model.mode == PosOrderPanelMode::create;
    auto *badge
        = new QLabel(QString(PosIcons::glyph(create ? PosIcon::cart : PosIcon::receipt)), empty);
    badge->setObjectName(
        create ? QStringLiteral("orderPanelEmptyCart") : QStringLiteral("orderPanelEmptyReceipt"));
    badge->setFont(PosIcons::font(28));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(64, 64);
    // The radius of 32 px is half of the fixed side of 64, which makes the square a circle. Change
    // the two together.
    badge->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 32px; }")
            .arg(PosColors::surface.name(), PosColors::faint.name()));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *title = named(
        posStyledLabel(m_model.emptyTitle, PosText::title(), empty), "orderPanelEmptyTitle");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    if (m_model.emptySubtitle) {
        QLabel *subtitle = named(posStyledLabel(*m_model.emptySubtitle, PosText::caption(), empty),
            "orderPanelEmptySubtitle");
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setWordWrap(true);
        column->addWidget(subtitle);
    }
    column->addStretch(1);
    return empty;
}

// Stacks the note row, the totals, the secondary actions, the primary area and the hint. The
// amounts arrive as finished strings and nothing is added up here, so the model must supply
// figures that agree with each other.
QWidget *PosOrderPanelView::buildFooter(QWidget *parent)
{
    const PosOrderTotals &t = m_model.totals;
    const bool create = m_model.mode == PosOrderPanelMode::create;
    const bool dense = isDense();
    const bool hasLines = PosOrderPanelViewState::hasLines(m_model.groups);
    const bool hasNote = PosOrderPanelViewState::hasNote(m_model.orderNote);
    auto *footer = new FooterGround(parent);
    footer->setObjectName(QStringLiteral("orderPanelFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(kPad, 10, kPad, 12);
    column->setSpacing(4);

    // The note is dereferenced below, so hasNote has to be tested first. Without onNote the row
    // still shows the note, but nothing is connected to it.
    if (create && hasNote) {
        auto *noteRow
            = new PosOrderNoteRow(*m_model.orderNote, static_cast<bool>(m_model.onNote), footer);
        if (m_model.onNote) {
            connect(noteRow, &PosPressable::clicked, noteRow, m_model.onNote);
        }
        column->addWidget(noteRow);
        column->addSpacing(4);
    }

    // The rows stay visible without lines and turn fainter, so the footer keeps its height when
    // the first line is added.
    const PosTextStyle rowStyle
        = PosText::body().withColor(hasLines ? PosColors::muted : PosColors::faint);
    // Adds one row with the label at the left and the amount at the right. The optional extra text
    // follows the label and has a fixed object name meant for the discount, so a second row with
    // extra text would share that name.
    const auto totalsRow = [&](const QString &label, const QString &amount, const char *objectName,
                               const std::optional<QString> &extra) {
        auto *row = new QHBoxLayout;
        row->addWidget(posStyledLabel(label, rowStyle, footer));
        if (extra) {
            QLabel *e = posStyledLabel(
                *extra, rowStyle.withColor(PosColors::primary).withWeight(600), footer);
            e->setObjectName(QStringLiteral("orderPanelDiscountLabel"));
            row->addWidget(e);
        }
        row->addStretch(1);
        row->addWidget(named(posStyledLabel(amount, rowStyle, footer), objectName));
        column->addLayout(row);
    };
    totalsRow(QStringLiteral("Subtotal"), t.subtotal, "orderPanelSubtotal", std::nullopt);
    totalsRow(QStringLiteral("Discount"), t.discount, "orderPanelDiscount", t.discountLabel);
    if (t.delivery) {
        totalsRow(QStringLiteral("Delivery"), *t.delivery, "orderPanelDelivery", std::nullopt);
    }
    totalsRow(QStringLiteral("Service charge"), t.service, "orderPanelService", std::nullopt);
    // A shown order has VAT as a row of its own. In create mode it appears as a caption beside the
    // total instead, unless a pay pill takes that place.
    if (!create) {
        totalsRow(QStringLiteral("VAT included"), t.vat, "orderPanelVat", std::nullopt);
    }
    column->addSpacing(4);
    column->addWidget(posRule(footer));
    column->addSpacing(4);
    auto *totalRow = new QHBoxLayout;
    totalRow->setSpacing(8);
    totalRow->addWidget(posStyledLabel(QStringLiteral("Total"), PosText::heading(), footer));
    if (t.payPill) {
        auto *pill = new PosStatusPill(*t.payPill, t.payPillTone, PillVariant::tag, footer);
        pill->setObjectName(QStringLiteral("orderPanelPayPill"));
        if (t.payPillTone == PosStatusTone::positive) {
            pill->setIcon(PosIcon::check);
        }
        totalRow->addWidget(pill);
    } else if (create) {
        totalRow->addWidget(named(posStyledLabel(QStringLiteral("incl. VAT ") + t.vat,
                                      PosText::caption().withColor(PosColors::faint), footer),
            "orderPanelInclVat"));
    }
    totalRow->addStretch(1);
    totalRow->addWidget(
        named(posStyledLabel(t.total, PosText::amount(), footer), "orderPanelTotal"));
    column->addLayout(totalRow);
    column->addSpacing(6);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    if (create) {
        // An existing note wins over the dense form: with a note the label is "Note added" in both
        // looks, and without one it is "Note" when dense and "Order note" otherwise.
        const QString noteLabel = hasNote ? QStringLiteral("Note added")
            : dense                       ? QStringLiteral("Note")
                                          : QStringLiteral("Order note");
        // Note and Clear keep their places in create mode and are disabled when their callback is
        // missing. Discount is left out altogether.
        actions->addWidget(
            button(noteLabel, hasNote ? PosButtonKind::warning : PosButtonKind::ghost,
                PosIcon::note, m_model.onNote, "orderPanelNote", footer));
        if (m_model.onDiscount) {
            actions->addWidget(button(QStringLiteral("Discount"), PosButtonKind::ghost,
                PosIcon::tag, m_model.onDiscount, "orderPanelDiscountButton", footer));
        }
        actions->addStretch(1);
        // hasLines only picks the look here. Whether Clear can be pressed depends on
        // m_model.onClear.
        actions->addWidget(button(QStringLiteral("Clear"),
            hasLines ? PosButtonKind::dangerGhost : PosButtonKind::ghost, std::nullopt,
            m_model.onClear, "orderPanelClear", footer));
    } else {
        // For a shown order, a button without a callback is left out, so the row holds just what
        // this order allows. The stretch further down moves Fail to the far right, apart from the
        // others.
        if (m_model.onPrint) {
            actions->addWidget(button(QStringLiteral("Print"), PosButtonKind::ghost, PosIcon::print,
                m_model.onPrint, "orderPanelPrint", footer));
        }
        if (m_model.onEditOrder) {
            actions->addWidget(button(dense ? QStringLiteral("Edit") : QStringLiteral("Edit order"),
                PosButtonKind::ghost, PosIcon::edit, m_model.onEditOrder, "orderPanelEditOrder",
                footer));
        }
        if (m_model.onPrioritise) {
            actions->addWidget(button(m_model.prioritiseLabel, PosButtonKind::ghost,
                PosIcon::arrowUp, m_model.onPrioritise, "orderPanelPrioritise", footer));
        }
        actions->addStretch(1);
        if (m_model.onFail) {
            actions->addWidget(button(dense ? QStringLiteral("Fail") : QStringLiteral("Fail order"),
                PosButtonKind::dangerGhost, std::nullopt, m_model.onFail, "orderPanelFail",
                footer));
        }
    }
    column->addLayout(actions);
    column->addSpacing(6);
    column->addWidget(buildPrimaryArea(footer));

    // Shown whenever the model sets it, in both modes and whether or not the primary button is
    // enabled. hintAlert changes only its colour and weight.
    if (m_model.sendDisabledHint) {
        const PosTextStyle style = m_model.hintAlert
            ? PosText::caption().withColor(PosColors::danger).withWeight(600)
            : PosText::caption().withColor(PosColors::faint);
        QLabel *hint
            = named(posStyledLabel(*m_model.sendDisabledHint, style, footer), "orderPanelHint");
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        column->addSpacing(4);
        column->addWidget(hint);
    }
    return footer;
}

// One button has a fixed width and the other takes the rest. In create mode the primary action is
// the narrow one at the left and pay is wide. For a shown order the primary action is wide, and a
// narrow pay button comes before it only while payState is pay.
QWidget *PosOrderPanelView::buildPrimaryArea(QWidget *parent)
{
    const bool dense = isDense();
    const int sideWidth = dense ? 112 : 150;
    auto *area = new QWidget(parent);
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Both are needed: with primaryEnabled true and no onPrimary the button is shown disabled.
    // primaryBusy is not part of this and goes to setLoading separately.
    const bool primaryRuns = m_model.primaryEnabled && m_model.onPrimary;
    if (m_model.mode == PosOrderPanelMode::create) {
        auto *send = new PosButton(
            m_model.primaryLabel, PosButtonKind::secondary, PosButtonSize::lg, area);
        send->setObjectName(QStringLiteral("orderPanelPrimary"));
        send->setLeadingIcon(PosIcon::send);
        send->setFullWidth(true);
        send->setFixedWidth(sideWidth);
        send->setFixedHeight(dense ? 52 : 64);
        send->setEnabled(primaryRuns);
        send->setLoading(m_model.primaryBusy);
        if (primaryRuns) {
            connect(send, &PosPressable::clicked, send, m_model.onPrimary);
        }
        row->addWidget(send);
        auto *pay = new PosPayButton(m_model.payState, m_model.payLabel, dense, area);
        // Without a pay action the button cannot be pressed, whatever the state.
        pay->setEnabled(m_model.payState == PosPayState::pay && m_model.onPay);
        if (m_model.payState == PosPayState::pay && m_model.onPay) {
            connect(pay, &PosPressable::clicked, pay, m_model.onPay);
        }
        row->addWidget(pay, 1);
        return area;
    }
    // Any other pay state leaves the button out, and the primary button then fills the whole row.
    // In the pay state without onPay it is shown but disabled.
    if (m_model.payState == PosPayState::pay) {
        auto *pay = new PosButton(
            dense ? QStringLiteral("Pay") : QStringLiteral("Pay ") + m_model.payLabel,
            PosButtonKind::secondary, PosButtonSize::lg, area);
        pay->setObjectName(QStringLiteral("orderPanelPay"));
        pay->setFullWidth(true);
        pay->setFixedWidth(sideWidth);
        pay->setEnabled(static_cast<bool>(m_model.onPay));
        if (m_model.onPay) {
            connect(pay, &PosPressable::clicked, pay, m_model.onPay);
        }
        row->addWidget(pay);
    }
    auto *primary
        = new PosButton(m_model.primaryLabel, PosButtonKind::primary, PosButtonSize::lg, area);
    primary->setObjectName(QStringLiteral("orderPanelPrimary"));
    primary->setLeadingIcon(PosIcon::check);
    primary->setFullWidth(true);
    primary->setEnabled(primaryRuns);
    primary->setLoading(m_model.primaryBusy);
    if (primaryRuns) {
        connect(primary, &PosPressable::clicked, primary, m_model.onPrimary);
    }
    row->addWidget(primary, 1);
    return area;
}

// m_state.tap decides what the tap means in the current mode. This method then brings the line
// views in step with the result and calls none of the model's callbacks.
void PosOrderPanelView::tapLine(const QString &key)
{
    // A copy, because tap may change the selection and the key of the old line is still needed
    // afterwards.
    const std::optional<QString> before = m_state.selectedKey();
    m_state.tap(m_model.mode, key);
    if (!m_lineList) {
        return;
    }
    // Collapsing comes first and expanding second, so the final state is right in each case. If
    // the selection moves from A to B, A closes and B opens; if it is cleared, A just closes; if
    // it stays on A, A ends up expanded. A key without a line in the list is skipped.
    if (before) {
        if (PosOrderLineView *old = m_lineList->line(*before)) {
            old->setExpanded(false);
        }
    }
    if (const auto now = m_state.selectedKey()) {
        if (PosOrderLineView *line = m_lineList->line(*now)) {
            line->setExpanded(true);
        }
    }
}

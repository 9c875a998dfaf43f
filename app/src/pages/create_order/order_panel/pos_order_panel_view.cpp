/*
 * Builds the order panel's widgets from one model and replaces them with a fresh set whenever a
 * new model comes in. setContent stores the model, shows the view state its groups and calls
 * rebuild, which stacks a header, the line list or an empty notice, and a footer. The footer's and
 * header's controls run the model's callbacks directly, and such a callback may hand in the next
 * model while its tap is still being handled. A tap on a line goes to tapLine instead, which opens
 * and closes line views in place without a rebuild. m_lines maps line keys to the views now on
 * screen; rebuild compares it with the new groups before clearing and refilling it.
 */
#include "pages/create_order/order_panel/pos_order_panel_view.h"

#include "pages/create_order/order_panel/pos_order_panel_parts.h"
#include "pages/create_order/order_panel/pos_wrap_layout.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_status_pill.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Side margin shared by the header, the group headings, the order note, the empty notice and the
// footer, so that their left edges line up.
constexpr int kPad = 16;
constexpr qreal kCardRadius = 16;

// A filled one-pixel strip rather than a frame shape: the colour comes from the Window palette
// role, which is painted because autoFillBackground is on.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, PosColors::line);
    line->setPalette(palette);
    return line;
}

// Returns the same label, so that one expression can create, name and add it. The names are used
// for lookups, as rebuild does for the line list, so renaming one must be done at both ends.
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
    // Replaces QLabel's own painting, so the text is cut to the width at hand on each paint and
    // drawn as plain text. text() keeps the full string; only the drawn copy is shortened.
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

// The Ignored horizontal policy stops a long text from asking for its full width and pushing the
// panel wider. The label then takes the width its layout gives it, which is why callers in a
// horizontal row add it with a stretch of 1. The tooltip carries the full text for when it is cut.
QLabel *elided(const QString &text, const PosTextStyle &style, QWidget *parent)
{
    auto *label = new ElidedLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color());
    label->setPalette(palette);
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

// A footer action whose enabled state follows from its callback: an empty function gives a
// disabled button with nothing connected. The connection holds its own copy of the function, so
// the callback may replace the model it came from while it runs.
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

// Builds once from the default model, so the panel has a header, an empty notice or lines, and a
// footer before the first setContent.
PosOrderPanelView::PosOrderPanelView(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("orderPanel"));
    // One pixel stays free on each side for the border that paintEvent draws; without it the child
    // widgets would cover the outline.
    m_column->setContentsMargins(1, 1, 1, 1);
    m_column->setSpacing(0);
    rebuild();
}

// The order matters: the view state must have seen the new groups before rebuild, because
// buildLines asks it which lines to show expanded.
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
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the stroke on whole
    // pixels. At a width of 400 the path runs from 0.5 to 399.5 and the left and right strokes
    // cover 0 to 1 and 399 to 400.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

void PosOrderPanelView::rebuild()
{
    // A callback may hand new data from inside a tap on one of the old controls: the old content
    // goes away after that tap has finished.
    // The list keeps its scroll offset while it shows the same order (a line it had is still
    // there): a change of one line must not move the line staff are looking at.
    std::optional<int> keptOffset;
    // At this point m_model already holds the new groups while m_lines still has the keys of the
    // old content, so the comparison has to come before m_lines is cleared and the old list is
    // detached. One shared key is enough: old lines a, b and new lines b, c count as the same
    // order.
    if (m_content) {
        const auto *oldList
            = m_content->findChild<QScrollArea *>(QStringLiteral("orderPanelLines"));
        bool sameOrder = false;
        for (const PosOrderGroup &group : m_model.groups) {
            for (const PosOrderLine &line : group.lines) {
                sameOrder = sameOrder || m_lines.contains(line.key);
            }
        }
        // oldList is null when the old content showed the empty notice. An offset of 0 is not
        // kept, since a new scroll bar starts there anyway.
        if (oldList && sameOrder && oldList->verticalScrollBar()->value() > 0) {
            keptOffset = oldList->verticalScrollBar()->value();
        }
    }
    if (m_content) {
        // Taken out of the layout and off the parent at once, so a search by object name from the
        // panel meets the new controls although the old ones still exist for a moment. With no
        // parent left to free it, the old content depends on deleteLater.
        m_content->hide();
        m_column->removeWidget(m_content);
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The old views are about to be deleted, so their pointers must not stay in the map;
    // buildLines fills it again.
    m_lines.clear();
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("orderPanelContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool readOnly = m_model.mode == PosOrderPanelMode::readOnly;
    column->addWidget(readOnly ? buildReadOnlyHeader(content) : buildHeader(content));
    column->addWidget(divider(content));
    // The middle part gets the stretch of 1 and so takes the spare height, which keeps the footer
    // at the bottom for a short list as well as an empty one.
    column->addWidget(PosOrderPanelViewState::hasLines(m_model.groups) ? buildLines(content)
                                                                       : buildEmpty(content),
        1);
    column->addWidget(divider(content));
    column->addWidget(buildFooter(content));
    m_content = content;
    m_column->addWidget(content);
    if (auto *list = content->findChild<QScrollArea *>(QStringLiteral("orderPanelLines"));
        list && keptOffset) {
        // The range is known once the new list is laid out: the offset is restored then.
        QScrollBar *bar = list->verticalScrollBar();
        const int wanted = *keptOffset;
        // The handler has to disconnect itself, but its connection exists only once connect has
        // returned. The shared pointer is captured first and filled in afterwards, so the handler
        // finds the finished connection in it.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(bar, &QScrollBar::rangeChanged, bar, [bar, wanted, once](int, int max) {
            // The range can grow in several steps during layout, so the offset is clamped each
            // time and the handler stays connected until the range reaches it. With 300 wanted, a
            // first maximum of 120 sets 120 and waits; a later maximum of 500 sets 300 and
            // disconnects.
            bar->setValue(std::min(wanted, max));
            if (max >= wanted) {
                QObject::disconnect(*once);
            }
        });
    }
    // A child added to a parent that is already on screen starts hidden, so it is shown
    // explicitly.
    content->show();
}

// The create mode header has two shapes. With context chips, title and subtitle share one row and
// the chips wrap below, the customer chip first. Without them, the subtitle sits under the title
// and the customer chip, if there is one, goes to the top right.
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
        if (subtitle != nullptr) {
            row->addWidget(subtitle, 1);
        } else {
            // Stands in for the absent subtitle, which would otherwise take the spare width, so
            // the title stays at the left.
            row->addStretch(1);
        }
        column->addLayout(row);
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
        row->addWidget(chip(*m_model.customerChip, "orderPanelCustomerChip"), 0, Qt::AlignTop);
    }
    column->addLayout(row);
    return header;
}

// The read-only header: title and pills wrap together beside the optional more-actions button,
// followed by one row for each of the customer, place and time lines that is present.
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
    // The stretch gives the pills all the width the button leaves, and the wrap layout breaks them
    // into further rows when that is not enough.
    top->addWidget(pills, 1);
    if (m_model.onMoreActions) {
        auto *more
            = new PosIconButton(PosIcon::moreVert, QStringLiteral("More actions"), 36, 20, header);
        more->setObjectName(QStringLiteral("orderPanelMoreActions"));
        connect(more, &PosPressable::clicked, more, m_model.onMoreActions);
        top->addWidget(more, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    // An absent text adds no row at all, so no icon is left standing without its line.
    const auto infoRow
        = [&](PosIcon icon, const std::optional<QString> &text, const char *objectName) {
              if (!text) {
                  return;
              }
              auto *row = new QHBoxLayout;
              row->setSpacing(6);
              QLabel *glyph = posStyledLabel(QString(PosIcons::glyph(icon)),
                  PosText::caption().withColor(PosColors::faint), header);
              // Set after posStyledLabel, which gives the label a text font; the glyph's code
              // point needs the icon font to show as an icon.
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

// Fills a vertically scrolling list with the groups and their lines, and registers each line's
// view in m_lines under its key. rebuild and tapLine both rely on that map.
QWidget *PosOrderPanelView::buildLines(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("orderPanelLines"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the viewport's width, so the lines fit themselves to it; sideways
    // scrolling is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Window, PosColors::white);
    list->setPalette(palette);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool editable = m_model.mode == PosOrderPanelMode::create;
    // The callbacks are matched by position, so their order here has to follow the order the type
    // declares them in.
    const PosOrderLineActions actions { m_model.onIncrement, m_model.onDecrement,
        m_model.onEditOptions, m_model.onItemNote, m_model.onRemove };
    // Dividers go between neighbours, not before the first heading or straight under a heading.
    // Groups of two lines and one line give: heading, line, divider, line, divider, heading, line.
    bool firstGroup = true;
    for (const PosOrderGroup &group : m_model.groups) {
        if (!firstGroup) {
            column->addWidget(divider(list));
        }
        firstGroup = false;
        QLabel *heading = posStyledLabel(group.categoryName.toUpper(), PosText::overline(), list);
        heading->setObjectName(QStringLiteral("orderPanelGroup"));
        heading->setContentsMargins(kPad, 12, kPad, 4);
        column->addWidget(heading);
        bool firstLine = true;
        for (const PosOrderLine &line : group.lines) {
            if (!firstLine) {
                column->addWidget(divider(list));
            }
            firstLine = false;
            auto *view = new PosOrderLineView(line, editable, isDense(), actions, list);
            // The views are new after each rebuild, so the expanded state is read back from
            // m_state, which outlives them.
            view->setExpanded(m_state.isExpanded(m_model.mode, line.key));
            // The key is copied for the handler, because line refers into m_model, whose groups
            // are replaced by the next setContent.
            const QString key = line.key;
            connect(view, &PosPressable::clicked, this, [this, key] { tapLine(key); });
            m_lines.insert(line.key, view);
            column->addWidget(view);
        }
    }
    // In read-only mode the order note scrolls with the lines as the last row; in create mode
    // buildFooter shows it above the totals instead.
    if (!editable && PosOrderPanelViewState::hasNote(m_model.orderNote)) {
        auto *row = new QWidget(list);
        row->setObjectName(QStringLiteral("orderPanelOrderNote"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(kPad, 10, kPad, 10);
        QLabel *glyph = posStyledLabel(QString(PosIcons::glyph(PosIcon::note)),
            PosText::caption().withColor(PosColors::warning), row);
        glyph->setFont(PosIcons::font(16));
        layout->addWidget(glyph, 0, Qt::AlignTop);
        QLabel *text = posStyledLabel(
            *m_model.orderNote, PosText::body().withColor(PosColors::warning), row);
        text->setObjectName(QStringLiteral("orderPanelOrderNoteText"));
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        column->addWidget(divider(list));
        column->addWidget(row);
    }
    // The list is stretched to at least the viewport's height, so this takes up the rest and keeps
    // a few lines at the top.
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// The notice for an order without lines, centred by equal stretches above and below. The mode
// picks the icon and its object name, while the texts come from the model.
QWidget *PosOrderPanelView::buildEmpty(QWidget *parent)
{
    auto *empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("orderPanelEmpty"));
    auto *column = new QVBoxLayout(empty);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(8);
    column->addStretch(1);
    const bool create = m_model.mode == PosOrderPanelMode::create;
    auto *badge
        = new QLabel(QString(PosIcons::glyph(create ? PosIcon::cart : PosIcon::receipt)), empty);
    badge->setObjectName(
        create ? QStringLiteral("orderPanelEmptyCart") : QStringLiteral("orderPanelEmptyReceipt"));
    badge->setFont(PosIcons::font(28));
    badge->setAlignment(Qt::AlignCenter);
    // Half of this side is the 32 px corner radius in the style sheet below, which makes the badge
    // a circle; change the two together.
    badge->setFixedSize(64, 64);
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

// Stacks the note row, the totals, the small actions, the primary area and the hint, each
// depending on mode and model. The amounts arrive as finished text, so nothing is calculated here.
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

    if (create && hasNote) {
        // The row is told whether a tap will do anything, and it is connected under the same
        // condition.
        auto *noteRow
            = new PosOrderNoteRow(*m_model.orderNote, static_cast<bool>(m_model.onNote), footer);
        if (m_model.onNote) {
            connect(noteRow, &PosPressable::clicked, noteRow, m_model.onNote);
        }
        column->addWidget(noteRow);
        column->addSpacing(4);
    }

    // With no lines in the order the rows above the total turn faint, so the amounts of an empty
    // order stand back.
    const PosTextStyle rowStyle
        = PosText::body().withColor(hasLines ? PosColors::muted : PosColors::faint);
    // Adds one label and amount pair, with the amount pushed to the right edge. The extra text
    // follows the label directly and is used for the discount's own label.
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
    // Read-only mode gives VAT a row of its own; in create mode it appears beside the total,
    // unless a pay pill takes that place.
    if (!create) {
        totalsRow(QStringLiteral("VAT included"), t.vat, "orderPanelVat", std::nullopt);
    }
    column->addSpacing(4);
    column->addWidget(divider(footer));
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
    // The modes treat a missing callback differently. In create mode Note and Clear stay in place
    // but disabled, so the row keeps its shape, while Discount is left out. In read-only mode each
    // button is left out when its callback is empty.
    if (create) {
        // An existing note decides the caption before the width does: "Note added" is shown even
        // in the dense layout, which otherwise shortens "Order note" to "Note".
        const QString noteLabel = hasNote ? QStringLiteral("Note added")
            : dense                       ? QStringLiteral("Note")
                                          : QStringLiteral("Order note");
        actions->addWidget(
            button(noteLabel, hasNote ? PosButtonKind::warning : PosButtonKind::ghost,
                PosIcon::note, m_model.onNote, "orderPanelNote", footer));
        if (m_model.onDiscount) {
            actions->addWidget(button(QStringLiteral("Discount"), PosButtonKind::ghost,
                PosIcon::tag, m_model.onDiscount, "orderPanelDiscountButton", footer));
        }
        actions->addStretch(1);
        actions->addWidget(button(QStringLiteral("Clear"),
            hasLines ? PosButtonKind::dangerGhost : PosButtonKind::ghost, std::nullopt,
            m_model.onClear, "orderPanelClear", footer));
    } else {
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

    // The hint is shown whenever the model supplies one, independent of whether the primary button
    // is enabled here; hintAlert turns it from a faint remark into a bold red one.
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

// Lays out the large buttons. In create mode the primary button has a fixed width and the pay
// button takes the rest; in read-only mode it is the other way round, and pay appears only in the
// pay state. The fixed side is 112 px wide when dense and 150 px otherwise.
QWidget *PosOrderPanelView::buildPrimaryArea(QWidget *parent)
{
    const bool dense = isDense();
    const int sideWidth = dense ? 112 : 150;
    auto *area = new QWidget(parent);
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Both are needed: the flag alone could enable a button that has nothing to run, and calling
    // an empty std::function throws.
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
        // The same condition as for setEnabled above, so the callback is connected exactly when
        // the button can be pressed.
        if (m_model.payState == PosPayState::pay && m_model.onPay) {
            connect(pay, &PosPressable::clicked, pay, m_model.onPay);
        }
        row->addWidget(pay, 1);
        return area;
    }
    if (m_model.payState == PosPayState::pay) {
        // The dense button is too narrow for an amount, so it shows the bare word; otherwise
        // payLabel follows "Pay ". In create mode PosPayButton receives payLabel without that
        // prefix.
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

// Lets m_state decide what the tap selects, then brings the views into line with it. Because the
// widgets stay, the list keeps its scroll position without the restoring that rebuild does.
void PosOrderPanelView::tapLine(const QString &key)
{
    // Read before the tap, which may change the selection; afterwards the line to close could no
    // longer be found.
    const std::optional<QString> before = m_state.selectedKey();
    m_state.tap(m_model.mode, key);
    // Closing comes before opening, so a line that stays selected ends up expanded. If a was open
    // and b is now selected, a closes and b opens; if nothing is selected any more, a just closes.
    // A key with no view on screen yields a null pointer and is skipped.
    if (before) {
        if (PosOrderLineView *old = m_lines.value(*before)) {
            old->setExpanded(false);
        }
    }
    if (const auto now = m_state.selectedKey()) {
        if (PosOrderLineView *line = m_lines.value(*now)) {
            line->setExpanded(true);
        }
    }
}

/*
 * Builds the parts of the order panel: context chips, the pay button, order lines and the
 * order-note row. Each takes its content in its constructor and settles its texts, enabled state
 * and callbacks there; after that, the only setter here expands or collapses a line. The chip, the
 * pay button and the note row paint their own text, so their paint code must agree with the widths
 * they measure. An order line is put together from child labels and buttons in layouts and paints
 * only its ground. A chip's tap and a line's inline buttons run the callbacks passed in, the
 * buttons with the line's key, while taps on the line, the pay button and the note row are not
 * connected here.
 */
#include "shared/components/order_panel/pos_order_panel_parts.h"

#include "shared/components/design/pos_badges.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_status_pill.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_layout.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal kChipPadding = 12;
constexpr qreal kChipIcon = 16;
constexpr qreal kChipGap = 6;
constexpr qreal kChipRadius = 8;
constexpr qreal kSquareIcon = 16;

// HexRgb gives "#rrggbb" without alpha, a form that the style attributes in the rich-text labels
// accept.
QString lineColour(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

// Word wrap makes the label's height depend on its width, so a long name or option list makes the
// line taller instead of cutting the text.
QLabel *wrapped(const QString &text, const PosTextStyle &style, QWidget *parent)
{
    QLabel *label = posStyledLabel(text, style, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

PosOrderChipView::PosOrderChipView(const PosContextChip &chip, bool dense, QWidget *parent)
    : PosPressable(parent)
    , m_label(chip.label)
    , m_icon(chip.icon)
    , m_empty(chip.empty)
    , m_chevron(chip.chevron)
    , m_dense(dense)
{
    setAccessibleName(m_label);
    // A chip without a callback is shown but disabled. The connection is skipped as well, because
    // calling an empty std::function throws.
    setEnabled(static_cast<bool>(chip.onTap));
    if (chip.onTap) {
        connect(this, &PosPressable::clicked, this, chip.onTap);
    }
    // Maximum lets a chip shrink below its hint in a tight row but never grow past it, so spare
    // room does not stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize PosOrderChipView::sizeHint() const
{
    // This sum must mirror the positions in paintEvent. A label 100 px wide with icon and chevron
    // gives 24 + 100 + 22 + 19 = 165, and painting then leaves the label from x = 34 to 134,
    // exactly its 100 px.
    qreal w = 2 * kChipPadding + pos_paint::textWidth(PosText::meta(), m_label);
    if (m_icon) {
        w += kChipIcon + kChipGap;
    }
    if (m_chevron) {
        w += kChipIcon + kChipGap / 2;
    }
    // A finger's reach on every window: 44 px high, dense or not.
    return QSize(qCeil(w), PosLayout::kMinTouchTarget);
}

void PosOrderChipView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (m_empty) {
        pos_order_panel_view::DashedBorderPainter(PosColors::lineStrong, kChipRadius, 1)
            .paint(p, box.size());
    } else {
        p.setPen(QPen(PosColors::line, 1));
        p.setBrush(PosColors::white);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke inside
        // the widget and on whole pixels.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
    }
    // The press feedback covers the full box, not the inset one, so it reaches the outer edge of
    // the border.
    QPainterPath shape;
    shape.addRoundedRect(box, kChipRadius, kChipRadius);
    paintPressFeedback(p, shape, PosColors::ink);
    qreal x = kChipPadding;
    const QColor text = m_empty ? PosColors::muted : PosColors::ink;
    if (m_icon) {
        pos_paint::drawIcon(
            p, *m_icon, QPointF(x + kChipIcon / 2, box.center().y()), kChipIcon, PosColors::muted);
        x += kChipIcon + kChipGap;
    }
    // The label ends where the chevron's share begins: its 16 px and half a gap, 3 px, as counted
    // in sizeHint. A chip narrower than its hint takes the loss from the label, not from the
    // icons.
    const qreal right = width() - kChipPadding - (m_chevron ? kChipIcon + kChipGap / 2 : 0);
    pos_paint::drawText(p, PosText::meta(), QRectF(x, 0, right - x, height()), m_label,
        Qt::AlignLeft | Qt::AlignVCenter, 1, text);
    if (m_chevron) {
        pos_paint::drawIcon(p, PosIcon::chevronDown,
            QPointF(width() - kChipPadding - kChipIcon / 2, box.center().y()), kChipIcon,
            PosColors::muted);
    }
}

PosPayButton::PosPayButton(PosPayState state, const QString &amount, bool dense, QWidget *parent)
    : PosPressable(parent)
    , m_state(state)
    , m_amount(amount)
    , m_height(dense ? 52 : 64)
{
    setObjectName(QStringLiteral("orderPanelPay"));
    // Only the pay state can be pressed; in the others the button just reports how the payment
    // stands.
    setEnabled(state == PosPayState::pay);
    setAccessibleName(stateText(state) + QLatin1Char(' ') + amount);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString PosPayButton::stateText(PosPayState state)
{
    // There is no default case, so a compiler can warn when a new state is left out; the return
    // after the switch covers a value outside the enumerators.
    switch (state) {
    case PosPayState::pay:
    case PosPayState::disabled:
        return QStringLiteral("Pay");
    case PosPayState::paid:
        return QStringLiteral("Paid");
    case PosPayState::refunded:
        return QStringLiteral("Refunded");
    case PosPayState::partiallyRefunded:
        return QStringLiteral("Partial refund");
    }
    return QStringLiteral("Pay");
}

QSize PosPayButton::sizeHint() const
{
    return QSize(200, m_height);
}

void PosPayButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = PosColors::surface;
    QColor text = PosColors::ink;
    // The state alone is not enough: a button in the pay state that was disabled from outside must
    // look grey too. Paid and refunded buttons are disabled as well but keep the plain ground and
    // ink text set above, since their amount is there to be read.
    if (m_state == PosPayState::pay && isEnabled()) {
        fill = PosColors::primary;
        text = PosColors::white;
    } else if (m_state == PosPayState::pay || m_state == PosPayState::disabled) {
        fill = PosColors::surfaceAlt;
        text = PosColors::disabled;
    }
    const QRectF box(rect());
    const qreal radius = posButtonRadiusFor(box.height());
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, fill);
    paintPressFeedback(p, shape, PosColors::white);
    if (m_state == PosPayState::paid) {
        // The icon is 20 px wide and centred at 28, so it covers 18 to 38. layOut starts the label
        // of a paid button at 44 to clear it; change the two together.
        pos_paint::drawIcon(p, PosIcon::check, QPointF(18 + 10, box.center().y()), 20, text);
    }
    const Parts parts = layOut();
    pos_paint::drawText(p, parts.heading, parts.labelBox, stateText(m_state),
        Qt::AlignLeft | Qt::AlignVCenter, 1, text);
    pos_paint::drawText(
        p, parts.amount, parts.amountBox, m_amount, Qt::AlignRight | Qt::AlignVCenter, 1, text);
}

// Computes fonts and boxes for both paintEvent and amountShownWhole, so that the check measures
// the amount at the size it is drawn in. It reads the current width, so the result holds only
// until the next resize.
PosPayButton::Parts PosPayButton::layOut() const
{
    const bool large = m_height >= 64;
    Parts parts { PosText::heading().withSize(large ? 18 : 16),
        PosText::amount().withSize(large ? 24 : 20), {}, {} };
    const qreal x = m_state == PosPayState::paid ? 18 + 26 : 18;
    const qreal labelWidth = pos_paint::textWidth(parts.heading, stateText(m_state));
    parts.labelBox = QRectF(x, 0, labelWidth + 1, height());
    // The amount takes the room the label leaves and gets smaller rather than cut: a large
    // order's total is read from this button.
    const qreal left = x + labelWidth + 12;
    // On a button too narrow for its label the room would be negative; it is held at zero, and the
    // loop below then stops at its smallest size.
    parts.amountBox = QRectF(left, 0, std::max<qreal>(0, width() - 18 - left), height());
    // Goes down one step at a time from 24 (20 when dense) and stops at the first size that fits,
    // or at 14. An amount that fits at 21 is thus drawn at 21.
    while (parts.amount.size() > 14
        && pos_paint::textWidth(parts.amount, m_amount) > parts.amountBox.width()) {
        parts.amount = parts.amount.withSize(parts.amount.size() - 1);
    }
    return parts;
}

bool PosPayButton::amountShownWhole() const
{
    const Parts parts = layOut();
    // The same comparison as in layOut's loop, so this is false only when the amount is too wide
    // even at the smallest size.
    return pos_paint::textWidth(parts.amount, m_amount) <= parts.amountBox.width();
}

PosOrderLineView::PosOrderLineView(const PosOrderLine &line, bool editable, bool dense,
    const PosOrderLineActions &actions, QWidget *parent)
    : PosPressable(parent)
    , m_line(line)
    , m_editable(editable)
{
    setObjectName(QStringLiteral("orderLine:") + line.key);
    setAccessibleName(announcement(line));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(8);

    auto *body = new QHBoxLayout;
    body->setSpacing(10);
    m_badge = new PosQtyBadge(static_cast<int>(line.quantity), false, dense ? 26 : 28, this);
    auto *badgeColumn = new QVBoxLayout;
    badgeColumn->setSpacing(2);
    badgeColumn->addWidget(m_badge, 0, Qt::AlignHCenter);
    if (line.quantityPending) {
        // The quantity asked for is on its way: a small mark under the badge says so.
        auto *pending = posStyledLabel(QString(PosIcons::glyph(PosIcon::schedule)),
            PosText::caption().withColor(PosColors::muted), this);
        pending->setFont(PosIcons::font(12));
        pending->setObjectName(QStringLiteral("linePending"));
        pending->setToolTip(QStringLiteral("Updating"));
        badgeColumn->addWidget(pending, 0, Qt::AlignHCenter);
    }
    badgeColumn->addStretch(1);
    body->addLayout(badgeColumn);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    // The title is shown as rich text, so names from the menu are escaped: "Fish & Chips" becomes
    // "Fish &amp; Chips", and a "<" in a name cannot start a tag.
    QString title = line.name.toHtmlEscaped();
    if (line.variant) {
        // The two-argument arg fills both places in one pass, so a variant that itself contains
        // "%1" is left as it is.
        title += QStringLiteral("<span style=\"color:%1; font-weight:400\"> · %2</span>")
                     .arg(lineColour(PosColors::muted), line.variant->toHtmlEscaped());
    }
    QLabel *name = wrapped(title, PosText::label(), this);
    name->setTextFormat(Qt::RichText);
    name->setObjectName(QStringLiteral("lineTitle"));
    titleRow->addWidget(name, 1);
    // The row has no spacing of its own, so each pill brings its 6 px gap along. The title has the
    // stretch and wraps, which keeps the pills at the right, level with its first line.
    const auto pill = [&](const QString &text, PosStatusTone tone, const char *objectName) {
        titleRow->addSpacing(6);
        auto *p = new PosStatusPill(text, tone, PillVariant::tag, this);
        p->setObjectName(QLatin1String(objectName));
        titleRow->addWidget(p, 0, Qt::AlignTop);
    };
    if (line.isDeal) {
        pill(QStringLiteral("Deal"), PosStatusTone::deal, "lineDealPill");
    }
    if (line.addedAfterSend) {
        pill(QStringLiteral("Added"), PosStatusTone::attention, "lineAddedPill");
    }
    texts->addLayout(titleRow);
    for (const QString &component : line.components) {
        QLabel *c = wrapped(component, PosText::caption(), this);
        c->setObjectName(QStringLiteral("lineComponent"));
        texts->addWidget(c);
    }
    if (!line.options.isEmpty()) {
        QLabel *o = wrapped(optionsText(line.options), PosText::caption(), this);
        o->setTextFormat(Qt::RichText);
        o->setObjectName(QStringLiteral("lineOptions"));
        texts->addWidget(o);
    }
    // A note that is present but empty counts as none, so no lone icon appears.
    if (line.note && !line.note->isEmpty()) {
        QLabel *n = wrapped(QString(), PosText::caption(), this);
        n->setTextFormat(Qt::RichText);
        n->setText(QStringLiteral("<span style=\"font-family:'Material Icons'\">%1</span> %2")
                       .arg(QString(PosIcons::glyph(PosIcon::note)), line.note->toHtmlEscaped()));
        // Starts from the label's own palette so that only the text colour changes. The colour
        // applies to the icon and the text, as the markup names none.
        QPalette palette = n->palette();
        palette.setColor(QPalette::WindowText, PosColors::warning);
        n->setPalette(palette);
        n->setObjectName(QStringLiteral("lineNote"));
        texts->addWidget(n);
    }
    if (line.splitChargeTag) {
        auto *tag = new PosStatusPill(
            *line.splitChargeTag, PosStatusTone::attention, PillVariant::tag, this);
        tag->setObjectName(QStringLiteral("lineSplitCharge"));
        texts->addWidget(tag, 0, Qt::AlignLeft);
    }
    if (line.unitLine) {
        QLabel *u
            = posStyledLabel(*line.unitLine, PosText::caption().withColor(PosColors::faint), this);
        u->setObjectName(QStringLiteral("lineUnit"));
        texts->addWidget(u);
    }
    body->addLayout(texts, 1);
    QLabel *price = posStyledLabel(line.price, PosText::label().withWeight(600), this);
    price->setObjectName(QStringLiteral("linePrice"));
    price->setAlignment(Qt::AlignRight | Qt::AlignTop);
    body->addWidget(price, 0, Qt::AlignTop);
    column->addLayout(body);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("lineActions"));
    auto *row = new QHBoxLayout(m_actions);
    // Indents the buttons to the start of the texts above: the badge's width plus the 10 px
    // spacing of the body row. A badge 28 px wide gives 38.
    row->setContentsMargins(qRound(m_badge->sizeHint().width() + 10.0), 0, 0, 0);
    row->setSpacing(8);
    const qreal side = PosLayout::kMinTouchTarget;
    // Makes a button and returns it for the caller to place, unlike outline below, which adds its
    // button to the row itself. Without a callback the button stays in the row but disabled, so
    // the others keep their places, and it does not get the danger colour.
    const auto square = [&](PosIcon icon, const QString &label, const char *objectName,
                            const std::function<void(const QString &)> &run, bool danger) {
        auto *b = new PosIconButton(icon, label, side, kSquareIcon, m_actions);
        b->setObjectName(QLatin1String(objectName));
        b->setBordered(true);
        if (danger && run) {
            b->setIconColor(PosColors::danger);
        }
        b->setEnabled(static_cast<bool>(run));
        if (run) {
            // The key is copied into the connection, so the lambda needs nothing from the line.
            // With the button as context, the connection ends when the button is destroyed.
            const QString key = m_line.key;
            connect(b, &PosPressable::clicked, b, [run, key] { run(key); });
        }
        return b;
    };
    const auto outline = [&](const QString &label, const char *objectName,
                             const std::function<void(const QString &)> &run) {
        auto *b = new PosButton(label, PosButtonKind::outline, PosButtonSize::md, m_actions);
        b->setObjectName(QLatin1String(objectName));
        const QString key = m_line.key;
        connect(b, &PosPressable::clicked, b, [run, key] { run(key); });
        row->addWidget(b);
    };
    row->addWidget(square(PosIcon::remove, QStringLiteral("Decrease quantity"), "lineDecrease",
        actions.onDecrement, false));
    row->addWidget(square(PosIcon::add, QStringLiteral("Increase quantity"), "lineIncrease",
        actions.onIncrement, false));
    // line.editable belongs to this one line and is separate from the panel's editable flag held
    // in m_editable. Unlike the square buttons, the outline ones are left out when they have no
    // callback.
    if (line.editable && actions.onEditOptions) {
        outline(dense ? QStringLiteral("Edit") : QStringLiteral("Edit options"), "lineEditOptions",
            actions.onEditOptions);
    }
    if (actions.onItemNote) {
        outline(QStringLiteral("Note"), "lineItemNote", actions.onItemNote);
    }
    row->addStretch(1);
    row->addWidget(square(
        PosIcon::deleteBin, QStringLiteral("Remove item"), "lineRemove", actions.onRemove, true));
    column->addWidget(m_actions);
    // Hidden explicitly, so that showing the line does not show the actions too; a line starts
    // collapsed, and setExpanded brings them up. While hidden they take no height in the column.
    m_actions->hide();
    // A rich-text label keeps the release of a tap for its links and the line never hears it:
    // the line's texts have no links, and a tap on them is a tap on the line.
    for (QLabel *text : findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        // This must run after all the texts are made. They are direct children of the line, even
        // those placed in nested layouts, while labels inside pills or buttons are not touched.
        text->setTextInteractionFlags(Qt::NoTextInteraction);
    }
}

void PosOrderLineView::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_badge->setDark(expanded);
    // The layout counts the actions only while they are visible, so this changes the line's height
    // and moves the lines below it.
    m_actions->setVisible(expanded);
    // The expanded ground is painted from m_expanded, so a repaint is asked for here.
    update();
}

QString PosOrderLineView::optionsText(const QList<PosOrderOption> &options)
{
    QStringList parts;
    for (const PosOrderOption &option : options) {
        QString part = option.name.toHtmlEscaped();
        // A count is shown from two up. Two "Olives" at "£1.00" and a removed "Onion" read "Olives
        // ×2 £1.00 · Onion", with the onion struck through.
        if (option.quantity >= 2) {
            part += QStringLiteral(" ×") + QString::number(option.quantity);
        }
        // Removal is tested first, so a removed option loses its price even when it has one. The
        // name is already escaped here, so the tags added around it stay markup.
        if (option.removed) {
            part = QStringLiteral("<s>") + part + QStringLiteral("</s>");
        } else if (option.price) {
            part += QStringLiteral(" <span style=\"color:%1; font-weight:500\">%2</span>")
                        .arg(lineColour(PosColors::ink), option.price->toHtmlEscaped());
        }
        parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

QString PosOrderLineView::announcement(const PosOrderLine &line)
{
    // Plain text for screen readers, so the name is not escaped as it is in the title. A pending
    // line reads "2 × Margherita, £19.00, updating".
    return QString::number(line.quantity) + QStringLiteral(" × ") + line.name + QStringLiteral(", ")
        + line.price + (line.quantityPending ? QStringLiteral(", updating") : QString());
}

QAccessible::Role PosOrderLineView::posAccessibleRole() const
{
    // A read-only panel's line is announced as text, in step with canPress, which refuses presses
    // there.
    return m_editable ? QAccessible::Button : QAccessible::StaticText;
}

void PosOrderLineView::posAccessibleState(QAccessible::State &state) const
{
    // The base fills in its state first; the two fields set after it then hold whatever it wrote.
    PosPressable::posAccessibleState(state);
    state.selectable = m_editable;
    state.selected = m_expanded;
}

void PosOrderLineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_expanded) {
        // The wash goes down before the press feedback, so a press still shows on an expanded
        // line. Child labels and buttons paint after their parent and stay on top of both.
        p.fillRect(rect(), PosColors::primaryWash);
    }
    if (m_editable) {
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        paintPressFeedback(p, shape, PosColors::ink);
    }
}

PosOrderNoteRow::PosOrderNoteRow(const QString &note, bool pressable, QWidget *parent)
    : PosPressable(parent)
    , m_note(note)
    , m_pressable(pressable)
{
    setObjectName(QStringLiteral("orderPanelNoteRow"));
    setAccessibleName(QStringLiteral("Order note: ") + note + QStringLiteral(", edit"));
    setEnabled(pressable);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QAccessible::Role PosOrderNoteRow::posAccessibleRole() const
{
    // Uses the flag from construction, so the role stays the same if the row is enabled or
    // disabled later.
    return m_pressable ? QAccessible::Button : QAccessible::StaticText;
}

QSize PosOrderNoteRow::sizeHint() const
{
    return QSize(200, 32);
}

void PosOrderNoteRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.fillPath(shape, PosColors::warningSoft);
    paintPressFeedback(p, shape, PosColors::warning);
    pos_paint::drawIcon(p, PosIcon::note, QPointF(18, box.center().y()), 16, PosColors::warning);
    const QString editText = QStringLiteral("Edit");
    const PosTextStyle editStyle = PosText::meta().withWeight(600);
    // The width is rounded up with a pixel to spare, and both boxes below are derived from it.
    // With a row of 300 and a width of 28, the note runs from 32 to 252 and "Edit" from 262 to
    // 290, so a long note stops 10 px short of it.
    const qreal editWidth = std::ceil(pos_paint::textWidth(editStyle, editText)) + 1;
    const QString text = QStringLiteral("Order note: ") + m_note;
    pos_paint::drawText(p, PosText::meta(),
        QRectF(32, 0, box.width() - 32 - editWidth - 20, box.height()), text,
        Qt::AlignLeft | Qt::AlignVCenter, 1, PosColors::warning);
    pos_paint::drawText(p, editStyle,
        QRectF(box.width() - editWidth - 10, 0, editWidth, box.height()), editText,
        Qt::AlignRight | Qt::AlignVCenter, 1, PosColors::warning);
}

/*
 * Builds one order row from fixed-width columns around a stretching title, and turns presses into
 * tap, hold and trailing-tap callbacks. The constructor decides from the row's optional fields
 * which child widgets exist, then showRow fills in texts and colours. To show another order,
 * setRow reuses those widgets when layout and parts match and otherwise returns false, leaving the
 * caller to build a new row. The constructor, sameParts and showRow must agree on which field
 * creates which widget, because showRow reads an optional once its widget exists. A press starts
 * the hold timer, and the release is a tap only while that timer is still running.
 */
#include "pages/order_hub/widgets/pos_track_row_view.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_status_pill.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Colour is kept for kitchen tones that need action; the others, positive included, stay muted.
QColor rowKitchenColor(PosStatusTone tone)
{
    if (tone == PosStatusTone::negative || tone == PosStatusTone::attention) {
        return posToneColors(tone).text;
    }
    return PosColors::muted;
}

// The result is opaque whatever the top byte holds: 0x00336699 and 0x80336699 give the same
// colour.
QColor rowArgb(quint32 argb)
{
    return QColor::fromRgb(argb | 0xff000000u);
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. Channels are made linear
// before weighting, so mid grey (128, 128, 128) gives about 0.22 and not 0.5. trailingLook uses it
// to pick a readable ink.
double rowLuminance(const QColor &c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// A small pill the trailing column and the tags draw.
class RowPill : public QLabel
{
public:
    RowPill(const QString &text, QColor fill, QColor ink, std::optional<QColor> outline,
        QWidget *parent)
        : QLabel(text, parent)
        , m_fill(std::move(fill))
        , m_ink(std::move(ink))
        , m_outline(std::move(outline))
    {
        setFont(PosText::tag().font());
        setContentsMargins(8, 2, 8, 2);
        setAlignment(Qt::AlignCenter);
        // Maximum stops the layout from stretching the pill beyond its text and margins when the
        // line has room to spare.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    void setLook(const QString &text, QColor fill, QColor ink, std::optional<QColor> outline)
    {
        setText(text);
        m_fill = std::move(fill);
        m_ink = std::move(ink);
        m_outline = std::move(outline);
        // The colours are plain fields that QLabel knows nothing of, so a change of colour under
        // the same text needs its own repaint request.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
        // widget. A pill 22 px high gets a shape 21 px high with corner radius 10.5, so its ends
        // are half circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(m_outline ? QPen(*m_outline, 1) : Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The text is drawn here in the pill's own ink: a style sheet would make every pill
        // dear to build, and a palette colour does not reach a label in every parent.
        painter.setPen(m_ink);
        painter.setFont(font());
        painter.drawText(contentsRect(), int(alignment()), text());
    }

private:
    QColor m_fill;
    QColor m_ink;
    std::optional<QColor> m_outline;
};

// The trailing pill: a button of its own, so its tap is not the row's.
class TrailingPill : public RowPill, public PosAccessibleInfo
{
public:
    using RowPill::RowPill;
    // Set after construction, since the constructors are inherited from RowPill. While it is empty
    // the pill still swallows presses, so they do not turn into taps on the row.
    std::function<void()> onTap;
    QAccessible::Role posAccessibleRole() const override { return QAccessible::Button; }
    bool posAccessiblePress() override
    {
        if (onTap) {
            onTap();
        }
        return true;
    }

protected:
    // Accepting the press keeps it from travelling up to the row, where it would start the hold
    // timer, and brings the matching release to this pill.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // Sliding off the pill before letting go cancels the tap.
        if (rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
};

QLabel *rowIcon(PosIcon icon, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(QString(PosIcons::glyph(icon)), parent);
    label->setFont(PosIcons::font(14));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The lines argument only switches word wrap on when above 1; it sets no limit on the number of
// lines.
QLabel *rowText(const QString &text, const PosTextStyle &style, QWidget *parent, int lines = 1)
{
    QLabel *label = posStyledLabel(text, style, parent);
    label->setWordWrap(lines > 1);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// The row does not set this height itself. With 8 px of padding above and below, the content gets
// 52 px in the compact tier, where the kitchen caption sits under the status pill, and 48 px
// otherwise.
int PosTrackRowView::heightFor(const PosLayout &layout)
{
    return (layout.tier() == PosTier::compact) ? 68 : 64;
}

namespace {

// The fill and ink of the trailing pill of a row.
struct TrailingLook
{
    QString text;
    QColor fill, ink;
    std::optional<QColor> outline;
};

TrailingLook trailingLook(const PosTrackRow &row)
{
    switch (row.trailing) {
    case PosTrackTrailingKind::driver: {
        const QColor fill = row.groupColor ? rowArgb(*row.groupColor)
                                           : posToneColors(PosStatusTone::neutral).soft;
        // The group colour can be anything, so the ink follows its luminance. A yellow 0xFFCC00
        // comes to about 0.64 and gets the ink colour; pure red comes to about 0.21 and gets
        // white.
        const QColor ink = rowLuminance(fill) > 0.6 ? PosColors::ink : PosColors::white;
        return { row.trailingLabel.value_or(QString()), fill, ink, std::nullopt };
    }
    case PosTrackTrailingKind::noDriver:
        // The wording is fixed here: a trailingLabel on such a row is ignored. It is also the one
        // look with an outline, which sets the white pill off from a white row.
        return { QStringLiteral("No driver"), PosColors::white, PosColors::muted, PosColors::line };
    case PosTrackTrailingKind::take:
        return { row.trailingLabel.value_or(QStringLiteral("Take")), PosColors::ink,
            PosColors::white, std::nullopt };
    // The constructor builds no pill for this kind, so showRow does not ask for its look.
    case PosTrackTrailingKind::none:
        break;
    }
    return {};
}

void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// Rows with the same parts: one can be shown in the other's widgets.
bool sameParts(const PosTrackRow &a, const PosTrackRow &b)
{
    // Compares what the constructor branches on, not the contents. Two tags replaced by two others
    // pass; a third tag fails, because showRow cannot add a pill. Scheduled and selected count
    // because their icons are created once and showRow never touches them. A new condition in the
    // constructor needs its counterpart here.
    return a.scheduled == b.scheduled && a.dueCaption.has_value() == b.dueCaption.has_value()
        && a.selected == b.selected && a.tags.size() == b.tags.size()
        && a.kitchenCaption.has_value() == b.kitchenCaption.has_value() && a.trailing == b.trailing;
}

} // namespace

PosTrackRowView::PosTrackRowView(PosTrackRow row, const PosLayout &layout, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(row))
    , m_layout(layout)
    , m_holdTimer(new QTimer(this))
{
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(kHoldMs);
    connect(m_holdTimer, &QTimer::timeout, this, [this] {
        // Marked before the callback runs, so the release that ends a long press is not taken for
        // a tap as well.
        m_held = true;
        if (onHold) {
            onHold();
        }
    });

    const bool compact = layout.tier() == PosTier::compact;
    const PosTrackListView::Columns cols = PosTrackListView::columnsFor(layout);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(16, 8, 16, 8);
    box->setSpacing(cols.gap);

    // Due.
    auto *due = new QWidget(this);
    // The due, order, status and kitchen columns let the mouse through, so a press on their texts
    // lands on the row and counts towards its tap or hold.
    due->setAttribute(Qt::WA_TransparentForMouseEvents);
    due->setFixedWidth(cols.due);
    auto *dueBox = new QVBoxLayout(due);
    dueBox->setContentsMargins(0, 0, 0, 0);
    dueBox->setSpacing(2);
    auto *dueLine = new QHBoxLayout();
    dueLine->setSpacing(3);
    if (m_row.scheduled) {
        QLabel *mark = rowIcon(PosIcon::schedule, PosColors::info, due);
        mark->setObjectName(QStringLiteral("trackRowScheduled"));
        dueLine->addWidget(mark);
    }
    m_dueLabel = rowText(QString(), PosText::label(), due);
    m_dueLabel->setObjectName(QStringLiteral("trackRowDue"));
    dueLine->addWidget(m_dueLabel);
    dueLine->addStretch();
    dueBox->addLayout(dueLine);
    // The label exists exactly when the caption does; showRow relies on that when it reads the
    // optional.
    if (m_row.dueCaption) {
        m_dueCaption = rowText(QString(), PosText::caption(), due);
        m_dueCaption->setObjectName(QStringLiteral("trackRowDueCaption"));
        dueBox->addWidget(m_dueCaption);
    }
    dueBox->addStretch();
    box->addWidget(due);

    // Order.
    auto *order = new QWidget(this);
    order->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *orderBox = new QVBoxLayout(order);
    orderBox->setContentsMargins(0, 0, 0, 0);
    orderBox->setSpacing(2);
    auto *titleLine = new QHBoxLayout();
    titleLine->setSpacing(6);
    if (m_row.selected) {
        titleLine->addWidget(rowIcon(PosIcon::check, PosColors::info, order));
    }
    m_title = rowText(QString(), PosText::label(), order, 2);
    m_title->setObjectName(QStringLiteral("trackRowTitle"));
    titleLine->addWidget(m_title, 1);
    // One pill per tag, in tag order, because showRow pairs them by index. It also casts the
    // entries back to RowPill, so nothing else may go into m_tags.
    for (qsizetype i = 0; i < m_row.tags.size(); ++i) {
        auto *pill = new RowPill(QString(), {}, {}, std::nullopt, order);
        pill->setObjectName(QStringLiteral("trackRowTag"));
        titleLine->addWidget(pill);
        m_tags.append(pill);
    }
    orderBox->addLayout(titleLine);
    m_source = rowText(QString(), PosText::caption().withColor(PosColors::muted), order);
    m_source->setObjectName(QStringLiteral("trackRowSource"));
    orderBox->addWidget(m_source);
    box->addWidget(order, 1);

    // Status.
    auto *status = new QWidget(this);
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    status->setFixedWidth(cols.status);
    auto *statusBox = new QVBoxLayout(status);
    statusBox->setContentsMargins(0, 0, 0, 0);
    m_status = new PosStatusPill(QString(), m_row.statusTone, PillVariant::pill, status);
    m_status->setObjectName(QStringLiteral("trackRowStatus"));
    m_status->setPillHeight(compact ? 22 : 26);
    statusBox->addWidget(m_status, 0, Qt::AlignLeft);
    // In the compact tier the kitchen caption becomes a second line in the status column.
    if (compact && m_row.kitchenCaption) {
        m_compactKitchen = rowText(QString(), PosText::caption(), status);
        statusBox->addWidget(m_compactKitchen);
    }
    statusBox->addStretch();
    box->addWidget(status);

    // Kitchen (regular width).
    if (cols.kitchen > 0) {
        auto *kitchen = new QWidget(this);
        kitchen->setAttribute(Qt::WA_TransparentForMouseEvents);
        kitchen->setFixedWidth(cols.kitchen);
        auto *kitchenBox = new QHBoxLayout(kitchen);
        kitchenBox->setContentsMargins(0, 0, 0, 0);
        kitchenBox->setSpacing(4);
        // Without a caption the column stays, empty but at full width, so the trailing column
        // lines up with that of other rows.
        if (m_row.kitchenCaption) {
            m_kitchenIcon = rowIcon(PosIcon::schedule, PosColors::muted, kitchen);
            kitchenBox->addWidget(m_kitchenIcon);
            m_kitchenCaption = rowText(QString(), PosText::caption(), kitchen);
            m_kitchenCaption->setObjectName(QStringLiteral("trackRowKitchen"));
            kitchenBox->addWidget(m_kitchenCaption, 1);
        }
        kitchenBox->addStretch();
        box->addWidget(kitchen);
    }

    // Driver / pay.
    auto *trailing = new QWidget(this);
    // Unlike the other columns this one must receive the mouse: transparency would cover its
    // children too, and the pill would get no taps.
    trailing->setFixedWidth(cols.trailing);
    auto *trailingBox = new QHBoxLayout(trailing);
    trailingBox->setContentsMargins(0, 0, 0, 0);
    trailingBox->addStretch();
    if (m_row.trailing != PosTrackTrailingKind::none) {
        auto *pillView = new TrailingPill(QString(), {}, {}, std::nullopt, trailing);
        pillView->setObjectName(QStringLiteral("trackRowTrailing"));
        // Looks up onTrailingTap at the moment of the tap, so the owner may set or replace it
        // after the row is built.
        pillView->onTap = [this] {
            if (onTrailingTap) {
                onTrailingTap();
            }
        };
        trailingBox->addWidget(pillView);
        m_trailing = pillView;
    }
    box->addWidget(trailing);
    // Comes last because it writes to the parts created above, which so far hold empty texts and
    // placeholder colours.
    showRow();
}

bool PosTrackRowView::setRow(const PosTrackRow &row, const PosLayout &layout)
{
    // Both checks come before any change, so a refused row leaves the old order, its texts and a
    // press in progress untouched.
    if (!(layout == m_layout) || !sameParts(row, m_row)) {
        return false;
    }
    if (row == m_row) {
        return true;
    }
    if (row.id != m_row.id) {
        // A press begun on the order shown before is not a tap on this one.
        m_holdTimer->stop();
        // Makes mouseReleaseEvent treat the press as used up; the next press clears the flag. When
        // the id is unchanged this is skipped, so a refresh of the same order does not spoil a tap
        // under way.
        m_held = true;
    }
    m_row = row;
    showRow();
    // The background and the open frame are painted from m_row by the row itself, so new label
    // texts alone would not refresh them.
    update();
    return true;
}

void PosTrackRowView::showRow()
{
    // The name follows the order, so a lookup by rowKey still finds the right row after its
    // widgets were reused.
    setObjectName(PosTrackListView::rowKey(m_row.id));
    setAccessibleName(m_row.title + QStringLiteral(", ") + m_row.statusLabel
        + QStringLiteral(", due ") + m_row.dueText);
    m_dueLabel->setText(m_row.dueText);
    if (m_dueCaption) {
        m_dueCaption->setText(*m_row.dueCaption);
        setLabelColour(m_dueCaption, posToneColors(m_row.dueTone).text);
    }
    m_title->setText(m_row.title);
    for (qsizetype i = 0; i < m_tags.size(); ++i) {
        const PosTrackTag &tag = m_row.tags.at(i);
        const PosToneColors colours = posToneColors(tag.tone);
        static_cast<RowPill *>(m_tags.at(i))
            ->setLook(tag.text, colours.soft, colours.text, std::nullopt);
    }
    m_source->setText(m_row.sourceLine);
    m_status->setLabel(m_row.statusLabel);
    m_status->setTone(m_row.statusTone);
    const QColor kitchenColour = rowKitchenColor(m_row.kitchenTone);
    if (m_compactKitchen) {
        QString text = *m_row.kitchenCaption;
        text[0] = text[0].toLower();
        m_compactKitchen->setText(text);
        setLabelColour(m_compactKitchen, kitchenColour);
    }
    if (m_kitchenCaption) {
        // A positive tone has the same muted colour as a neutral one, so the check mark is what
        // tells them apart.
        m_kitchenIcon->setText(QString(PosIcons::glyph(
            m_row.kitchenTone == PosStatusTone::positive ? PosIcon::check : PosIcon::schedule)));
        setLabelColour(m_kitchenIcon, kitchenColour);
        m_kitchenCaption->setText(*m_row.kitchenCaption);
        setLabelColour(m_kitchenCaption, kitchenColour);
    }
    if (m_trailing) {
        const TrailingLook look = trailingLook(m_row);
        auto *pill = static_cast<TrailingPill *>(m_trailing);
        pill->setLook(look.text, look.fill, look.ink, look.outline);
        pill->setAccessibleName(look.text);
    }
}

void PosTrackRowView::posAccessibleState(QAccessible::State &state) const
{
    state.selectable = true;
    // Being open and being selected are both reported as selected, though paintEvent shows them
    // differently.
    state.selected = m_row.open || m_row.selected;
}

bool PosTrackRowView::posAccessiblePress()
{
    if (onTap) {
        onTap();
    }
    return true;
}

void PosTrackRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor fill = PosColors::white;
    // Selection wins over open: a row that is both gets the selection fill and no frame.
    if (m_row.selected) {
        fill = PosColors::infoSoft;
    } else if (m_row.open) {
        fill = PosColors::primarySoft;
    }
    painter.fillRect(rect(), fill);
    if (m_row.open && !m_row.selected) {
        painter.setPen(QPen(PosColors::primary, 2));
        // A 2 px pen is centred on its path, so an inset of 1 px puts the frame flush with the
        // edge without clipping it.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    painter.setPen(QPen(PosColors::line, 1));
    // Runs through the middle of the last pixel row, y = 63.5 for a height of 64, and is drawn
    // last so that it stays visible over the fill and frame.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void PosTrackRowView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_held = false;
        m_holdTimer->start();
    }
    event->accept();
}

void PosTrackRowView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Must be read before the timer is stopped, since stopping makes it inactive. Released after
    // 200 ms, the timer still runs and this is a tap; after 700 ms it has fired and this is not. A
    // right-button click never started the timer, so it is no tap either.
    const bool wasHeld = m_held || !m_holdTimer->isActive();
    m_holdTimer->stop();
    if (!wasHeld && rect().contains(event->position().toPoint()) && onTap) {
        onTap();
    }
}

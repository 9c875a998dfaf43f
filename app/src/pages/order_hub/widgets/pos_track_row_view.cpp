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

QColor rowKitchenColor(PosStatusTone tone)
{
    if (tone == PosStatusTone::negative || tone == PosStatusTone::attention) {
        return posToneColors(tone).text;
    }
    return PosColors::muted;
}

QColor rowArgb(quint32 argb)
{
    return QColor::fromRgb(argb | 0xff000000u);
}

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
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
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
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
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

QLabel *rowText(const QString &text, const PosTextStyle &style, QWidget *parent, int lines = 1)
{
    QLabel *label = posStyledLabel(text, style, parent);
    label->setWordWrap(lines > 1);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

int PosTrackRowView::heightFor(const PosLayout &layout)
{
    return (layout.tier() == PosTier::compact) ? 68 : 64;
}

PosTrackRowView::PosTrackRowView(PosTrackRow row, const PosLayout &layout, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(row))
    , m_holdTimer(new QTimer(this))
{
    setObjectName(PosTrackListView::rowKey(m_row.id));
    setAccessibleName(m_row.title + QStringLiteral(", ") + m_row.statusLabel
        + QStringLiteral(", due ") + m_row.dueText);
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(kHoldMs);
    connect(m_holdTimer, &QTimer::timeout, this, [this] {
        m_held = true;
        if (onHold) {
            onHold();
        }
    });

    const PosTrackListView::Columns cols = PosTrackListView::columnsFor(layout);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(16, 8, 16, 8);
    box->setSpacing(cols.gap);

    // Due.
    auto *due = new QWidget(this);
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
    QLabel *dueLabel = rowText(m_row.dueText, PosText::label(), due);
    dueLabel->setObjectName(QStringLiteral("trackRowDue"));
    dueLine->addWidget(dueLabel);
    dueLine->addStretch();
    dueBox->addLayout(dueLine);
    if (m_row.dueCaption) {
        QLabel *caption = rowText(*m_row.dueCaption,
            PosText::caption().withColor(posToneColors(m_row.dueTone).text), due);
        caption->setObjectName(QStringLiteral("trackRowDueCaption"));
        dueBox->addWidget(caption);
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
    QLabel *title = rowText(m_row.title, PosText::label(), order, 2);
    title->setObjectName(QStringLiteral("trackRowTitle"));
    titleLine->addWidget(title, 1);
    for (const PosTrackTag &tag : m_row.tags) {
        const PosToneColors colours = posToneColors(tag.tone);
        auto *pill = new RowPill(tag.text, colours.soft, colours.text, std::nullopt, order);
        pill->setObjectName(QStringLiteral("trackRowTag"));
        titleLine->addWidget(pill);
    }
    orderBox->addLayout(titleLine);
    QLabel *source
        = rowText(m_row.sourceLine, PosText::caption().withColor(PosColors::muted), order);
    source->setObjectName(QStringLiteral("trackRowSource"));
    orderBox->addWidget(source);
    box->addWidget(order, 1);

    // Status.
    auto *status = new QWidget(this);
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    status->setFixedWidth(cols.status);
    auto *statusBox = new QVBoxLayout(status);
    statusBox->setContentsMargins(0, 0, 0, 0);
    auto *pill = new PosStatusPill(m_row.statusLabel, m_row.statusTone, PillVariant::pill, status);
    pill->setObjectName(QStringLiteral("trackRowStatus"));
    pill->setPillHeight((layout.tier() == PosTier::compact) ? 22 : 26);
    statusBox->addWidget(pill, 0, Qt::AlignLeft);
    if ((layout.tier() == PosTier::compact) && m_row.kitchenCaption) {
        QString text = *m_row.kitchenCaption;
        text[0] = text[0].toLower();
        statusBox->addWidget(rowText(
            text, PosText::caption().withColor(rowKitchenColor(m_row.kitchenTone)), status));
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
        if (m_row.kitchenCaption) {
            const QColor colour = rowKitchenColor(m_row.kitchenTone);
            kitchenBox->addWidget(rowIcon(
                m_row.kitchenTone == PosStatusTone::positive ? PosIcon::check : PosIcon::schedule,
                colour, kitchen));
            QLabel *caption
                = rowText(*m_row.kitchenCaption, PosText::caption().withColor(colour), kitchen);
            caption->setObjectName(QStringLiteral("trackRowKitchen"));
            kitchenBox->addWidget(caption, 1);
        }
        kitchenBox->addStretch();
        box->addWidget(kitchen);
    }

    // Driver / pay.
    auto *trailing = new QWidget(this);
    trailing->setFixedWidth(cols.trailing);
    auto *trailingBox = new QHBoxLayout(trailing);
    trailingBox->setContentsMargins(0, 0, 0, 0);
    trailingBox->addStretch();
    TrailingPill *pillView = nullptr;
    switch (m_row.trailing) {
    case PosTrackTrailingKind::none:
        break;
    case PosTrackTrailingKind::driver: {
        const QColor fill = m_row.groupColor ? rowArgb(*m_row.groupColor)
                                             : posToneColors(PosStatusTone::neutral).soft;
        const QColor ink = rowLuminance(fill) > 0.6 ? PosColors::ink : PosColors::white;
        pillView = new TrailingPill(
            m_row.trailingLabel.value_or(QString()), fill, ink, std::nullopt, trailing);
        break;
    }
    case PosTrackTrailingKind::noDriver:
        pillView = new TrailingPill(QStringLiteral("No driver"), PosColors::white, PosColors::muted,
            PosColors::line, trailing);
        break;
    case PosTrackTrailingKind::take:
        pillView = new TrailingPill(m_row.trailingLabel.value_or(QStringLiteral("Take")),
            PosColors::ink, PosColors::white, std::nullopt, trailing);
        break;
    }
    if (pillView) {
        pillView->setObjectName(QStringLiteral("trackRowTrailing"));
        pillView->setAccessibleName(pillView->text());
        pillView->onTap = [this] {
            if (onTrailingTap) {
                onTrailingTap();
            }
        };
        trailingBox->addWidget(pillView);
        m_trailing = pillView;
    }
    box->addWidget(trailing);
}

void PosTrackRowView::posAccessibleState(QAccessible::State &state) const
{
    state.selectable = true;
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
    if (m_row.selected) {
        fill = PosColors::infoSoft;
    } else if (m_row.open) {
        fill = PosColors::primarySoft;
    }
    painter.fillRect(rect(), fill);
    if (m_row.open && !m_row.selected) {
        painter.setPen(QPen(PosColors::primary, 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    painter.setPen(QPen(PosColors::line, 1));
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
    const bool wasHeld = m_held || !m_holdTimer->isActive();
    m_holdTimer->stop();
    if (!wasHeld && rect().contains(event->position().toPoint()) && onTap) {
        onTap();
    }
}

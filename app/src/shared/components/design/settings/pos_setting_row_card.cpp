/*
 * Builds a settings card once in the constructor, then paints its frame by hand. The tap action
 * decides how the card behaves: with one it takes presses, shows press feedback and reports itself
 * as a checkable button; without one it is a grouping with only the frame painted. The full title
 * stays in m_title because the label holds just the elided text, which is worked out again on each
 * resize.
 */
#include "shared/components/design/settings/pos_setting_row_card.h"

#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal kCardRadius = 12;
constexpr int kTrailingGap = 12;
// Inner spacing 14 by 12 inside a 1 px border, 13 by 11 inside the selected 2 px one: the content
// starts 15 by 13 from the edge either way.
constexpr int kCardInsetX = 15;
constexpr int kCardInsetY = 13;
const QColor kCardBorder(0xE2, 0xE5, 0xEA);
const QColor kSelectedFill(0xF6, 0xFA, 0xF7);
const QColor kSelectedBorder(0x0A, 0x7F, 0x41);

} // namespace

PosSettingRowCard::PosSettingRowCard(
    const QString &title, const QString &detail, Options options, QWidget *parent)
    : PosPressable(parent)
    , m_title(title)
    , m_selected(options.selected)
    , m_onTap(std::move(options.onTap))
    , m_trailing(std::move(options.trailing))
{
    setObjectName(QStringLiteral("posSettingRowCard"));
    setAccessibleName(options.semanticsLabel.value_or(title));
    if (m_onTap) {
        connect(this, &PosPressable::clicked, this, [this] {
            if (m_onTap) {
                m_onTap();
            }
        });
        setCursor(Qt::PointingHandCursor);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kCardInsetX, kCardInsetY, kCardInsetX, kCardInsetY);
    row->setSpacing(kTrailingGap);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel = posStyledLabel(title, PosText::title(), this);
    m_titleLabel->setObjectName(QStringLiteral("settingCardTitle"));
    // A minimum width of 1 and the Ignored policy stop a long title from forcing the card wider.
    // The label takes the width the layout leaves it, and elideTitle cuts the text to fit.
    m_titleLabel->setMinimumWidth(1);
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_titleLabel);
    m_detailLabel = posStyledLabel(detail, PosText::caption(), this);
    m_detailLabel->setObjectName(QStringLiteral("settingCardDetail"));
    m_detailLabel->setWordWrap(true);
    // Caps the wrapped detail at two caption lines, rounded up, with 2 px to spare.
    m_detailLabel->setMaximumHeight(qCeil(2 * PosText::caption().lineHeight()) + 2);
    texts->addWidget(m_detailLabel);
    row->addLayout(texts, 1);
    for (QWidget *w : m_trailing) {
        // The card becomes the parent, so it deletes the trailing widgets with itself; m_trailing
        // only points at them.
        w->setParent(this);
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
}

QString PosSettingRowCard::detail() const
{
    return m_detailLabel->text();
}

QRect PosSettingRowCard::contentRect() const
{
    // With no margins on the widget itself, a 300 by 80 card gives 270 by 54 at (15, 13), selected
    // or not.
    return contentsRect().marginsRemoved(layout()->contentsMargins());
}

QAccessible::Role PosSettingRowCard::posAccessibleRole() const
{
    return isTappable() ? QAccessible::Button : QAccessible::Grouping;
}

void PosSettingRowCard::posAccessibleState(QAccessible::State &state) const
{
    PosPressable::posAccessibleState(state);
    if (isTappable()) {
        state.checkable = true;
        state.checked = m_selected;
        state.selected = m_selected;
    }
}

void PosSettingRowCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = m_selected ? 2 : 1;
    // A pen is centred on its path, so the box moves in by half the stroke: 0.5 px normally, 1 px
    // when selected. Without this the outer half of the border would be cut off at the widget's
    // edge.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setPen(QPen(m_selected ? kSelectedBorder : kCardBorder, stroke));
    p.setBrush(m_selected ? kSelectedFill : QColor(Qt::white));
    p.drawRoundedRect(box, kCardRadius, kCardRadius);
    if (isTappable()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        paintPressFeedback(p, shape, kSelectedBorder);
    }
}

void PosSettingRowCard::resizeEvent(QResizeEvent *event)
{
    PosPressable::resizeEvent(event);
    // Qt passes a resize to the layout before this handler, so the title label already has its new
    // width.
    elideTitle();
}

void PosSettingRowCard::elideTitle()
{
    const QFontMetricsF metrics(m_titleLabel->font());
    // Cuts from m_title, not from the label's text, so characters lost on a narrow card come back
    // when it widens.
    m_titleLabel->setText(metrics.elidedText(m_title, Qt::ElideRight, m_titleLabel->width()));
}

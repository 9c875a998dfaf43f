/*
 * Lays a frameless, transparent line edit and a clear button over a box that paintEvent() draws,
 * with the search icon painted in the row's left margin. The edit holds the text: typing,
 * setText() and the clear mark all end in its textChanged signal, which runs refresh() and then
 * the change callback. setInputEnabled() also goes through refresh(), so the mark, the placeholder
 * and the icon follow m_enabled.
 */
#include "shared/components/design/pos_search_field.h"

#include "shared/components/design/pos_icon_button.h"
#include "theme/pos_colors.h"
#include "theme/pos_layout.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kSearchRadius = 10;
constexpr qreal kIcon = 18;
constexpr int kSearchPadding = 12;
constexpr qreal kClearIcon = 16;

// The clear mark stays small, but what takes its tap is the least touch target (or the whole
// height of a field lower than that).
qreal clearSide(int fieldHeight)
{
    return std::min<qreal>(PosLayout::kMinTouchTarget, fieldHeight);
}
} // namespace

PosSearchField::PosSearchField(const QString &hint, qreal width, qreal height, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_clear(new PosIconButton(PosIcon::close, tr("Clear"),
          clearSide(static_cast<int>(std::lround(height))), kClearIcon, this))
{
    setObjectName(QStringLiteral("posSearchField"));
    setFixedSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    m_edit->setObjectName(QStringLiteral("searchInput"));
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(hint);
    m_edit->setFont(PosText::label().withWeight(400).font());
    QPalette p = m_edit->palette();
    p.setColor(QPalette::PlaceholderText, PosColors::faint);
    // The edit's own base would hide the white box painted beneath it.
    p.setColor(QPalette::Base, PosColors::transparent);
    m_edit->setPalette(p);
    m_clear->setObjectName(QStringLiteral("searchClear"));

    auto *row = new QHBoxLayout(this);
    // The left margin is 12 + 18 + 8 = 38: the icon covers 12 to 30, and 8 px separate it from the
    // text.
    row->setContentsMargins(kSearchPadding + static_cast<int>(kIcon) + 8, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Refreshed first, so the callback already finds the clear mark matching the new text.
        refresh();
        if (m_onChanged) {
            m_onChanged(text);
        }
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmitted) {
            m_onSubmitted(m_edit->text());
        }
    });
    connect(m_clear, &PosPressable::clicked, this, [this] { m_edit->clear(); });
    refresh();
}

QString PosSearchField::text() const
{
    return m_edit->text();
}
void PosSearchField::setText(const QString &text)
{
    // Text set by code reaches the change callback as well; setting the text it already has
    // reports nothing, because textChanged is not emitted.
    m_edit->setText(text);
}

void PosSearchField::setInputEnabled(bool enabled)
{
    // Only the edit and the mark are disabled; the field itself stays enabled, so painting reads
    // m_enabled instead of isEnabled().
    m_enabled = enabled;
    m_edit->setEnabled(enabled);
    refresh();
}

void PosSearchField::refresh()
{
    // A field that takes no input still shows the text it has, and the mark with it.
    m_clear->setVisible(!m_edit->text().isEmpty());
    m_clear->setEnabled(m_enabled);
    QPalette p = m_edit->palette();
    p.setColor(QPalette::PlaceholderText, m_enabled ? PosColors::faint : PosColors::disabled);
    m_edit->setPalette(p);
    update();
}

void PosSearchField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_clear->side() != clearSide(height())) {
        m_clear->setSide(clearSide(height()));
    }
}

void PosSearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px pen inside the widget, which keeps the border sharp
    // and uncut at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(PosColors::white);
    p.setPen(QPen(PosColors::lineStrong, 1));
    p.drawRoundedRect(box, kSearchRadius, kSearchRadius);
    pos_paint::drawIcon(p, PosIcon::search, QPointF(kSearchPadding + kIcon / 2, height() / 2.0),
        kIcon, m_enabled ? PosColors::faint : PosColors::disabled);
}

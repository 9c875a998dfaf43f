/*
 * Draws a text within a limited number of lines and reports its size to Qt's layouts. Line
 * breaking, height and drawing pass the same style and line limit to pos_paint and have to stay in
 * step.
 */
#include "shared/components/menu/menu_text.h"

#include "theme/pos_painting.h"

#include <QPainter>

#include <cmath>

MenuText::MenuText(const QString &text, const PosTextStyle &style, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_maxLines(std::max(1, maxLines))
{
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
}

QStringList MenuText::shownLines() const
{
    return pos_paint::layoutLines(m_style, m_text, width(), m_maxLines);
}

// Judged by the ellipsis that ends the last shown line. A text that itself ends in one is reported
// as not elided.
bool MenuText::isElided() const
{
    const QStringList lines = shownLines();
    return !lines.isEmpty() && lines.last().endsWith(QChar(0x2026))
        && !m_text.endsWith(QChar(0x2026));
}

// The width of the whole text on one line, rounded up: 40.2 becomes 41, so the last letter is not
// cut.
QSize MenuText::sizeHint() const
{
    const int w = int(std::ceil(pos_paint::textWidth(m_style, m_text)));
    return QSize(w, int(std::ceil(m_style.lineHeight())));
}

QSize MenuText::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(m_style.lineHeight())));
}

int MenuText::heightForWidth(int width) const
{
    return int(std::ceil(pos_paint::textHeight(m_style, m_text, width, m_maxLines)));
}

void MenuText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    pos_paint::drawText(p, m_style, QRectF(rect()), m_text, m_align, m_maxLines);
}

/*
 * Makes the shared building blocks of the customer screens: amount texts, fonts, coloured labels,
 * icons, badges and plain backgrounds. Text and background colours mostly travel through the
 * widget palette: label() sets WindowText, paintBackground() sets Window, and ElidedLabel reads
 * WindowText back when it paints itself. The badge adds a style sheet on top, for its rounded
 * shape.
 */
#include "peripheral/customer_display/customer_display_look.h"

#include "peripheral/customer_display_payload.h"
#include "theme/pos_text.h"
#include "utils/money.h"

#include <QPainter>

namespace customer_look {

QColor brandColour(const CustomerDisplayPayload &payload)
{
    return QColor::fromRgba(payload.primaryColorValue.value_or(kTeal));
}

QString amountText(const QString &symbol, double amount)
{
    return money::format(symbol, money::fromDecimal(amount));
}

QFont typeface(int pixelSize, QFont::Weight weight)
{
    QFont f(PosText::family);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QLabel *label(
    const QString &text, const QFont &font, QColor colour, const char *name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

QLabel *iconLabel(PosIcon icon, int size, QColor colour, const char *name, QWidget *parent)
{
    QLabel *l = label(QString(PosIcons::glyph(icon)), PosIcons::font(size), colour, name, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLabel *quantityBadge(qint64 quantity, int pixelSize, QWidget *parent)
{
    QLabel *badge = label(QString::number(quantity), typeface(pixelSize, QFont::Bold), Qt::white,
        "customerQuantityBadge", parent);
    badge->setAlignment(Qt::AlignCenter);
    // The shape follows the text size: at 20 pixels the badge is at least 40 wide and its corner
    // radius is 20 * 3 / 4 = 15.
    badge->setMinimumWidth(pixelSize * 2);
    badge->setStyleSheet(QStringLiteral("QLabel { background: #c62828; border-radius: %1px; "
                                        "padding: 2px 8px; color: white; }")
                             .arg(pixelSize * 3 / 4));
    return badge;
}

void paintBackground(QWidget *widget, QColor colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
    // Without this a child widget does not paint its Window colour and the parent shows through.
    widget->setAutoFillBackground(true);
}

} // namespace customer_look

QSize ElidedLabel::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout make the label narrower than its text; the height stays
    // that of a normal label.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // Cut at paint time, so the ellipsis follows each change of width and the full text returns
    // when there is room.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
}

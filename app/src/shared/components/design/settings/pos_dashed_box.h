#pragma once

#include <QColor>
#include <QMarginsF>
#include <QWidget>

class QPainter;

// The kit's one dashed outline: a rounded outline half a stroke inside the area, drawn as dashes
// of 4 px that start every 7 px along the outline (gaps of 3); the last dash is cut where the
// outline ends. Boxes, empty chips and cards that wait for a choice all draw their dashes with it.
class PosDashedOutline
{
public:
    static constexpr qreal kDash = 4;
    static constexpr qreal kDashPeriod = 7;

    PosDashedOutline(QColor colour, qreal radius, qreal strokeWidth = 1);

    // Paints the outline only (no fill) over an area of the size at the painter's origin.
    void paint(QPainter &painter, const QSizeF &size) const;
    // Only a change of colour, radius or stroke width asks for a new picture.
    bool shouldRepaint(const PosDashedOutline &previous) const;

    const QColor &colour() const { return m_colour; }
    qreal radius() const { return m_radius; }
    qreal strokeWidth() const { return m_strokeWidth; }

private:
    QColor m_colour;
    qreal m_radius;
    qreal m_strokeWidth;
};

// A box with a dashed 1 px outline around one child (empty states, notes that explain rather than
// act), over a rounded fill. The child is inset by the inner spacing.
class PosDashedBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kDash = PosDashedOutline::kDash;
    static constexpr qreal kDashPeriod = PosDashedOutline::kDashPeriod;
    static constexpr qreal kStroke = 1;

    struct Look
    {
        QColor borderColor;
        QColor fillColor;
        qreal radius = 10;
        QMarginsF innerSpacing { 12, 10, 12, 10 };
    };

    PosDashedBox(QWidget *child, Look look, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    const Look &look() const { return m_look; }
    // Repaints only when the colours or the radius change.
    void setLook(Look look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
    Look m_look;
};

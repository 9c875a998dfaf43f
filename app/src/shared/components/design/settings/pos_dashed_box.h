#pragma once

#include <QColor>
#include <QMarginsF>
#include <QWidget>

// A box with a dashed 1 px outline around one child (empty states, notes that explain rather than
// act). The child is inset by the inner spacing. Dashes are 4 px long and start every 7 px along
// the outline; the last one is cut where the outline ends.
class PosDashedBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kDash = 4;
    static constexpr qreal kDashPeriod = 7;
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

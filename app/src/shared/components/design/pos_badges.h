/*
 * Declares two number badges that compute padding, radius and text style from their nominal size
 * instead of storing them. Setting a new size therefore moves all of these together, and the
 * widget is then fixed to the resulting box.
 */
#pragma once

#include "shared/components/design/pos_accessible.h"
#include "theme/pos_text.h"

#include <QWidget>

// A quantity in a rounded box, dark or light.
class PosQtyBadge : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT
public:
    explicit PosQtyBadge(
        int count = 0, bool dark = false, qreal size = 28, QWidget *parent = nullptr);

    void setCount(int count);
    void setDark(bool dark);
    void setBadgeSize(qreal size);

    // The step at 28 is shared with radius() and textStyle(): size 28 gives padding 8, radius 8
    // and text 13, size 27 gives 6, 7 and 12.
    qreal horizontalPadding() const { return m_size >= 28 ? 8 : 6; }
    qreal radius() const { return m_size >= 28 ? 8 : 7; }
    PosTextStyle textStyle() const;
    QColor fillColor() const;

    QAccessible::Role posAccessibleRole() const override { return QAccessible::StaticText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    int m_count;
    bool m_dark;
    qreal m_size;
};

// A count in a fully rounded badge of the caller's colours.
class PosCountBadge : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT
public:
    PosCountBadge(int count, const QColor &fill, const QColor &text, qreal size = 18,
        QWidget *parent = nullptr);

    void setCount(int count);
    void setColors(const QColor &fill, const QColor &text);
    void setBadgeSize(qreal size);

    qreal horizontalPadding() const { return m_size > 18 ? 6 : 5; }
    // Half the side makes the ends semicircles, also when a long count widens the box.
    qreal radius() const { return m_size / 2; }
    PosTextStyle textStyle() const;

    QAccessible::Role posAccessibleRole() const override { return QAccessible::StaticText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    int m_count;
    QColor m_fill;
    QColor m_text;
    qreal m_size;
};

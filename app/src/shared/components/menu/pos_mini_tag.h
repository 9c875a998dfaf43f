#pragma once

#include "shared/components/design/pos_accessible.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QWidget>

#include <optional>

// A one-line tag: the text in the tag style at weight 600 on the tone's fill.
class PosMiniTag : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT
public:
    PosMiniTag(const QString &text, PosStatusTone tone, qreal verticalPadding,
        std::optional<QColor> textColor = {}, QWidget *parent = nullptr);

    static PosTextStyle textStyle();
    static qreal heightFor(qreal verticalPadding);
    static qreal widthFor(const QString &text);
    // Draws a tag into the box (its text elided to the box's width).
    static void paint(QPainter &p, const QRectF &box, const QString &text, PosStatusTone tone,
        std::optional<QColor> textColor = {});

    QString text() const { return m_text; }
    PosStatusTone tone() const { return m_tone; }

    QAccessible::Role posAccessibleRole() const override { return QAccessible::StaticText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    PosStatusTone m_tone;
    qreal m_verticalPadding;
    std::optional<QColor> m_textColor;
};

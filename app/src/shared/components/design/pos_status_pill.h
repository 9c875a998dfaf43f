/*
 * Declares a label that sizes itself to its text, dot and icon; its style, padding and radius are
 * worked out from the members on each call rather than stored.
 */
#pragma once

#include "shared/components/design/pos_accessible.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QWidget>

#include <optional>

// The trailing underscore is needed because inline is a C++ keyword.
enum class PillVariant { pill, tag, inline_ };

// A toned status label. "Compact" means a height below 22 was given.
class PosStatusPill : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT
public:
    explicit PosStatusPill(const QString &label = {}, PosStatusTone tone = PosStatusTone::neutral,
        PillVariant variant = PillVariant::pill, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setTone(PosStatusTone tone);
    void setVariant(PillVariant variant);
    void setUpperCase(bool upper);
    // An empty value goes back to the height of the content.
    void setPillHeight(std::optional<qreal> height);
    void setIcon(std::optional<PosIcon> icon);
    void setDot(bool dot);

    // The limit is exclusive: 21.5 is compact, 22 is not, nor is a pill without a given height.
    // Only the tag variant changes its metrics with it.
    bool isCompact() const { return m_height.has_value() && *m_height < 22; }
    PosTextStyle textStyle() const;
    qreal horizontalPadding() const;
    // Has no effect on the size once a height is given.
    qreal verticalPadding() const { return m_variant == PillVariant::inline_ ? 1 : 0; }
    qreal radius() const;
    QString shownText() const;

    QAccessible::Role posAccessibleRole() const override { return QAccessible::StaticText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    qreal contentWidth() const;

    QString m_label;
    PosStatusTone m_tone;
    PillVariant m_variant;
    bool m_upper = false;
    std::optional<qreal> m_height;
    std::optional<PosIcon> m_icon;
    bool m_dot = false;
};

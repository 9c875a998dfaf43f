/*
 * Declares the kit's button with its size metrics and colour looks. The widget stores only its
 * kind, size, content and optional overrides, and works out fonts, gaps, radius and look on
 * request, so measuring and painting use the same values. Changes must go through the setters,
 * which refresh the geometry and look that Qt and the transition hold.
 */
#pragma once

#include "shared/components/design/pos_pressable.h"
#include "theme/pos_icons.h"
#include "theme/pos_painting.h"

#include <optional>

class PosColorTransition;
class QGraphicsDropShadowEffect;
class QVariantAnimation;

// The enumerator's value indexes the table of looks in pos_button.cpp, so a new kind also needs an
// entry at the same position and a larger array.
enum class PosButtonKind { primary, secondary, outline, ghost, danger, dangerGhost, ink, warning };
enum class PosButtonSize { xs, chip, sm, md, lg, xl, xxl };

struct PosButtonMetrics
{
    qreal height;
    qreal fontSize;
    qreal horizontalPadding;
};
PosButtonMetrics posButtonMetrics(PosButtonSize size);
// The corner radius a button of the height gets unless told otherwise.
qreal posButtonRadiusFor(qreal height);

// One look of a button kind in one state.
struct ButtonSpec
{
    QColor fill;
    QColor foreground;
    std::optional<QColor> border;
    // At 0 no border is drawn, whatever colour is set.
    qreal borderWidth = 0;
    std::optional<pos_paint::Shadow> shadow;
};
// Refers into a shared table that lives until the program ends.
const ButtonSpec &buttonSpec(PosButtonKind kind, bool enabled);

// The kit's text button. Disabled (QWidget::setEnabled(false), the kit's "no press action") or
// loading, it shows its kind's disabled look and emits nothing.
class PosButton : public PosPressable
{
    Q_OBJECT
public:
    explicit PosButton(const QString &label = {}, PosButtonKind kind = PosButtonKind::primary,
        PosButtonSize size = PosButtonSize::md, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setKind(PosButtonKind kind);
    PosButtonKind kind() const { return m_kind; }
    void setSize(PosButtonSize size);
    PosButtonSize buttonSize() const { return m_size; }
    void setLeadingIcon(std::optional<PosIcon> icon);
    void setTrailingIcon(std::optional<PosIcon> icon);
    void setFullWidth(bool fullWidth);
    bool isFullWidth() const { return m_fullWidth; }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setFontSize(std::optional<qreal> size);
    void setRadius(std::optional<qreal> radius);

    // Also selects the look through currentSpec(), so a change to either condition has to be
    // followed by refreshLook().
    bool canPress() const override { return isEnabled() && !m_loading; }

    // What the button draws with, as resolved from its values.
    qreal fontSize() const;
    qreal radius() const;
    // At font size 14 the icon is 17, the spinner 16 and the gap 6; at 15 they become 18, 17 and
    // 8.
    qreal iconSize() const { return fontSize() + 3; }
    qreal spinnerSize() const { return fontSize() + 2; }
    qreal iconGap() const { return fontSize() >= 15 ? 8 : 6; }
    int labelWeight() const;
    const ButtonSpec &currentSpec() const { return buttonSpec(m_kind, canPress()); }
    bool hasShadow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshLook();
    void refreshGeometry();
    void updateSpinner();
    qreal leadingWidth() const;
    qreal trailingWidth() const;

    QString m_label;
    PosButtonKind m_kind;
    PosButtonSize m_size;
    std::optional<PosIcon> m_leading;
    std::optional<PosIcon> m_trailing;
    bool m_fullWidth = false;
    bool m_loading = false;
    // Empty means the value that belongs to m_size.
    std::optional<qreal> m_fontSize;
    std::optional<qreal> m_radius;
    PosColorTransition *m_colors;
    // Null until a look with a shadow is first applied.
    QGraphicsDropShadowEffect *m_shadow = nullptr;
    QVariantAnimation *m_spin;
};

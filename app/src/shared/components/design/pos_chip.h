#pragma once

#include "shared/components/design/pos_pressable.h"
#include "theme/pos_icons.h"

#include <optional>

class PosColorTransition;

enum class PosChipTone { neutral, danger, dangerOutline, faint };

struct PosChipLook
{
    QColor fill;
    QColor border;
    qreal borderWidth;
    QColor prefix; // prefix text and leading icon
    QColor label;
};
PosChipLook posChipLook(PosChipTone tone);

// What a chip shows before its text: an icon (drawn in the prefix colour) or a coloured dot.
struct PosChipLeading
{
    std::optional<PosIcon> icon;
    std::optional<QColor> dotColor;
};

// The header chip. Pressable only when told so (the kit's "tap action"); announced as one element.
class PosChip : public PosPressable
{
    Q_OBJECT
public:
    explicit PosChip(const QString &label = {}, PosChipTone tone = PosChipTone::neutral,
        qreal height = 40, QWidget *parent = nullptr);

    // An 8 by 8 dot of the colour, to lead a chip.
    static PosChipLeading dot(const QColor &colour);

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setPrefix(const QString &prefix);
    void setLeading(std::optional<PosChipLeading> leading);
    void setTone(PosChipTone tone);
    void setDropDown(bool dropDown);
    void setChipHeight(qreal height);
    void setLeadingGap(qreal gap);
    void setAnnouncement(const QString &text);
    void setPressable(bool pressable);
    bool isPressable() const { return m_pressable; }

    bool canPress() const override { return m_pressable && isEnabled(); }
    QAccessible::Role posAccessibleRole() const override;

    qreal radius() const { return m_height >= 40 ? 10 : 9; }
    qreal horizontalPadding() const { return m_height >= 40 ? 12 : 10; }
    QString announcedName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    qreal leadingWidth() const;

    QString m_label;
    QString m_prefix;
    std::optional<PosChipLeading> m_leading;
    PosChipTone m_tone;
    bool m_dropDown = false;
    qreal m_height;
    qreal m_gap = 8;
    QString m_announcement;
    bool m_pressable = false;
    PosColorTransition *m_colors;
};

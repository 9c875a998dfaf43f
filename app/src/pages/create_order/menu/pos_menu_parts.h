#pragma once

#include "pages/create_order/menu/models/menu_view_models.h"
#include "shared/components/design/pos_pressable.h"
#include "theme/pos_text.h"

#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include <optional>

// Small pieces the menu, options and deal builder panels share.

class QTimer;

// A pressable surface that also reports holds: a long press or a right click. A held press is
// not also a tap. A disabled surface reports neither.
class PosHoldable : public PosPressable
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // How long a finger rests on the surface before it counts as held.
    static int holdDelayMs();
    // Tests shorten the wait so a hold can be driven without sleeping.
    static void setHoldDelayMs(int ms);

    PosHoldable(Action onTap, Action onHold, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void hold();

    Action m_onTap;
    Action m_onHold;
    QTimer *m_holdTimer = nullptr;
    bool m_heldDown = false;
};

// Text drawn in a kit style on at most `maxLines` lines, ending in an ellipsis when it does not
// fit. It never asks for more width than it is given, so a long text cannot push its row wider.
class MenuText : public QWidget
{
    Q_OBJECT
public:
    MenuText(const QString &text, const PosTextStyle &style, int maxLines = 1,
        QWidget *parent = nullptr);

    QString text() const { return m_text; }
    const PosTextStyle &style() const { return m_style; }
    void setAlignment(Qt::Alignment align) { m_align = align; }
    void setStrikeOut(bool strike);
    bool isStruckOut() const { return m_strikeOut; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    PosTextStyle m_style;
    int m_maxLines;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_strikeOut = false;
};

// A flat button of the menu panels: an optional glyph and a label on a fill with a border.
// Without an action it is disabled: drawn in the disabled colour and takes no taps.
class MenuButton : public PosPressable
{
    Q_OBJECT
public:
    struct Look
    {
        QColor fill = Qt::white;
        QColor border = QColor(0xE5, 0xE7, 0xEB);
        QColor foreground;
        qreal borderWidth = 1;
        qreal radius = 10;
        PosTextStyle style = PosText::label();
    };

    MenuButton(char16_t glyph, const QString &label, qreal height, std::function<void()> action,
        QWidget *parent = nullptr);

    void setLook(const Look &look);
    void setIconOnly(bool iconOnly);
    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_glyph;
    QString m_label;
    qreal m_height;
    bool m_iconOnly = false;
    Look m_look;
    std::function<void()> m_action;
};

// How a breadcrumb strip is drawn.
struct CrumbStyle
{
    qreal height = 28;
    PosTextStyle style = PosText::label();
    bool chevronSeparators = false; // else "›"
    bool homeIconFirst = false;
    bool firstChipFilled = false;
    int currentWeight = 700; // the crumb of the level shown
};

// A horizontally scrolling strip of crumbs. Crumbs with an action are buttons; the one without
// is plain bold text.
class MenuCrumbStrip : public QScrollArea
{
    Q_OBJECT
public:
    MenuCrumbStrip(const QList<PosCrumb> &crumbs, const CrumbStyle &style,
        QWidget *parent = nullptr);
};

// A one-pixel line in the line colour, across or down.
QWidget *menuDivider(Qt::Orientation orientation, QWidget *parent = nullptr);

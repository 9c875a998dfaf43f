#pragma once

#include "shared/components/design/pos_pressable.h"
#include "theme/pos_icons.h"

#include <QList>

#include <functional>
#include <optional>

class PosColorTransition;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

enum class PosKeyKind { digit, action, quick, blank, pad, accent, primaryOutline };

struct PosKeyLook
{
    QColor fill;
    QColor text;
    QColor border;
    qreal borderWidth;
};
// The look of a key of the kind; a key without an action is drawn disabled.
PosKeyLook posKeyLook(PosKeyKind kind, bool hasAction);

// One key of a keypad, as the caller describes it. No action: the key is disabled.
struct PosKey
{
    QString label;
    std::optional<PosIcon> icon;
    std::function<void()> onTap;
    PosKeyKind kind = PosKeyKind::digit;
    QString semanticLabel;
    std::optional<qreal> fontSize;

    static PosKey digit(const QString &label, std::function<void()> onTap);
};

class PosKeypad;

// A drawn key; pressed only when it has an action and its pad is enabled.
class PosKeyButton : public PosPressable
{
    Q_OBJECT
public:
    PosKeyButton(PosKey key, PosKeypad *pad);

    const PosKey &key() const { return m_key; }
    bool canPress() const override;
    QAccessible::Role posAccessibleRole() const override;

    qreal textSize() const;
    qreal iconSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosKey m_key;
    PosKeypad *m_pad;
};

// Lays out rows of keys: every row keyHeight high, the keys of a row sharing its width, gap apart.
class PosKeypad : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kDisabledOpacity = 0.45;
    static constexpr int kFadeMs = 120;

    explicit PosKeypad(QWidget *parent = nullptr);

    void setRows(const QList<QList<PosKey>> &rows);
    void setKeyHeight(qreal height);
    qreal keyHeight() const { return m_keyHeight; }
    void setGap(qreal gap);
    // A disabled pad is drawn faded and takes no input at all.
    void setPadDisabled(bool disabled);
    bool isPadDisabled() const { return m_disabled; }

    PosKeyButton *keyAt(int row, int column) const;
    // The first key whose label or accessibility label is the text.
    PosKeyButton *keyNamed(const QString &text) const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<QList<PosKeyButton *>> m_keys;
    qreal m_keyHeight = 56;
    qreal m_gap = 8;
    bool m_disabled = false;
    QGraphicsOpacityEffect *m_opacity;
    QPropertyAnimation *m_fade;
};

// A row of PIN dots, announced as "<filled> of <total> digits entered".
class PosPinDots : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 120;

    explicit PosPinDots(int total = 4, qreal size = 14, QWidget *parent = nullptr);

    void setTotal(int total);
    void setFilled(int filled);
    void setError(bool error);
    void setDotSize(qreal size);
    int total() const { return m_total; }
    int filled() const { return m_filled; }

    QString announcement() const;
    QAccessible::Role posAccessibleRole() const override { return QAccessible::StaticText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    int m_total;
    int m_filled = 0;
    bool m_error = false;
    qreal m_size;
    PosColorTransition *m_colors;
};

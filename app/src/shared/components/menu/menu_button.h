#pragma once

#include "shared/components/design/pos_pressable.h"
#include "theme/pos_text.h"

#include <functional>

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

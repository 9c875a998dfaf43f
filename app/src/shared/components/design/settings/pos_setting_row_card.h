#pragma once

#include "shared/components/design/pos_pressable.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

// A card for one setting: its title and detail on the left, then trailing controls. A selected
// card has a green border and a pale fill; the content stays where it was. With a tap action the
// whole card is one button; without, a plain card.
class PosSettingRowCard : public PosPressable
{
    Q_OBJECT
public:
    struct Options
    {
        QList<QWidget *> trailing;
        bool selected = false;
        std::function<void()> onTap;
        std::optional<QString> semanticsLabel;
    };

    PosSettingRowCard(
        const QString &title, const QString &detail, Options options, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString detail() const;
    bool isSelected() const { return m_selected; }
    bool isTappable() const { return static_cast<bool>(m_onTap); }
    const QList<QWidget *> &trailing() const { return m_trailing; }
    // Where the content starts, inside the border.
    QRect contentRect() const;

    bool canPress() const override { return isTappable() && isEnabled(); }
    QAccessible::Role posAccessibleRole() const override;
    void posAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideTitle();

    QString m_title;
    bool m_selected;
    std::function<void()> m_onTap;
    QList<QWidget *> m_trailing;
    QLabel *m_titleLabel;
    QLabel *m_detailLabel;
};

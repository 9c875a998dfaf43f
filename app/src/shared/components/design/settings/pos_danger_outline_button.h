#pragma once

#include "shared/components/design/pos_pressable.h"

#include <QString>

// A destructive action's button: red outline on a pale red fill; grey and inert without an action.
class PosDangerOutlineButton : public PosPressable
{
    Q_OBJECT
public:
    PosDangerOutlineButton(const QString &label, qreal height, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    qreal m_height;
};

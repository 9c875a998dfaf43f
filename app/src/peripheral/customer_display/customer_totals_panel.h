#pragma once

#include <QWidget>

// The figures above the total on a light grey band: the subtotal always; a discount (in red, with
// a minus), a service charge and tax only when above zero.
class CustomerTotalsPanel : public QWidget
{
    Q_OBJECT

public:
    CustomerTotalsPanel(double subtotal, double tax, double discount, double serviceCharge,
        const QString &currencySymbol, QWidget *parent = nullptr);
};

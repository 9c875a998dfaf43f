/*
 * Lays out the figures above the total as a two-column grid, names on the left and right-aligned
 * amounts on the right, all fixed once the constructor has run.
 */
#include "peripheral/customer_display/customer_totals_panel.h"

#include "peripheral/customer_display/customer_display_look.h"

#include <QGridLayout>

using namespace customer_look;

CustomerTotalsPanel::CustomerTotalsPanel(double subtotal, double tax, double discount,
    double serviceCharge, const QString &symbol, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerTotals"));
    paintBackground(this, QColor::fromRgba(kLightGrey));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 12, 24, 12);
    grid->setVerticalSpacing(4);
    const QColor ink(0xFF212121);
    // `add` captures this by reference and advances it, so a figure that is left out leaves no
    // gap: without a discount, the service charge takes row 1.
    int row = 0;
    const auto add = [&](const QString &name, const QString &amount, QColor colour) {
        grid->addWidget(label(name, typeface(20), colour, "customerTotalsLabel"), row, 0);
        QLabel *value
            = label(amount, typeface(20, QFont::DemiBold), colour, "customerTotalsAmount");
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
        ++row;
    };
    add(QStringLiteral("Subtotal"), amountText(symbol, subtotal), ink);
    // The discount arrives as a positive amount and gets its minus here: 5 with the symbol "$"
    // reads "-$5.00". Zero or less adds no row.
    if (discount > 0) {
        add(QStringLiteral("Discount"), QStringLiteral("-") + amountText(symbol, discount),
            QColor::fromRgba(kRed));
    }
    if (serviceCharge > 0) {
        add(QStringLiteral("Service charge"), amountText(symbol, serviceCharge), ink);
    }
    if (tax > 0) {
        add(QStringLiteral("Tax"), amountText(symbol, tax), ink);
    }
}

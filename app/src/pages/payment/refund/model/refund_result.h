#pragma once

#include "utils/money.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One printed line of a refund: a cart line's refunded units or one extra charge.
struct RefundLine
{
    QString label;
    qint64 quantity = 1;
    MinorUnits amount = 0; // the units' share of the line price, or the charge's amount

    bool operator==(const RefundLine &) const = default;
};

// What staff chose to refund and where the money goes back to. `total` is exactly what is to be
// refunded (capped by the leg); the lines are what was selected, so they may add up to more.
struct RefundResult
{
    MinorUnits total = 0;
    qint64 paymentMethodId = 0;
    std::optional<QString> chargeId;
    bool isStripe = false;
    bool isViva = false;
    QList<RefundLine> lines;
    QString methodName;
    QString legLabel;
};
Q_DECLARE_METATYPE(RefundResult)

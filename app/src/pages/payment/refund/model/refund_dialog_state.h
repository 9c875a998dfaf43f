#pragma once

#include "pages/payment/refund/model/refund_target.h"
#include "server/dto/order.h"
#include "server/dto/refund_result.h"
#include "utils/money.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class CartItem;
class Charge;

// The refund dialog's selection and every figure that follows from it; widget-free.
class RefundDialogState : public QObject
{
    Q_OBJECT
public:
    explicit RefundDialogState(Order order, QObject *parent = nullptr);

    // Resolves the order's legs once and preselects the only one.
    void initState();

    const Order &order() const { return m_order; }
    const RefundResolution &resolution() const { return m_resolution; }
    const std::optional<RefundTarget> &selectedTarget() const { return m_selectedTarget; }
    const QMap<QString, qint64> &selectedQuantities() const { return m_selectedQuantities; }
    const QSet<QString> &selectedCharges() const { return m_selectedCharges; }

    QList<CartItem> cartItems() const;
    QList<Charge> charges() const;
    MinorUnits selectedTotal() const;
    MinorUnits refundTotal() const;
    bool isCapped() const;
    bool hasSelection() const;
    bool isEverythingSelected() const;
    // The "Refund everything" row: two or more lines and charges together.
    bool offersEverything() const;

    void selectTarget(int index);
    // Ticks a line at its full quantity, or drops it.
    void setLineTicked(const QString &lineId, bool ticked);
    // One unit more or fewer, within 1 and the line's quantity.
    void stepLine(const QString &lineId, int delta);
    void setChargeTicked(const QString &chargeId, bool ticked);
    void toggleEverything(bool select);

    // "Refund £20.00 for order #812 back to the customer's card?" or "... in Cash?"; none
    // without a chosen leg.
    std::optional<QString> confirmationText(const QString &symbol) const;
    // What the dialog closes with; none without a chosen leg.
    std::optional<RefundResult> result() const;

    // What the customer paid for each line, by line id: the lines' prices scaled down to what
    // the order's total leaves for its items once its charges are taken off, so a discount is
    // borne by every line in proportion to its price and the lines together come to exactly
    // that. An order without a discount pays its lines' prices. An order read without a total
    // counts what its payments took instead.
    static QMap<QString, MinorUnits> paidPrices(const Order &order);
    // What the customer paid for the line (its price when the order does not say).
    MinorUnits paidPrice(const CartItem &item) const;
    // What `selected` units of the line give back: their share of what the line cost.
    MinorUnits lineShare(const CartItem &item, qint64 selected) const;

    // Units of a line counted for its full quantity: a quantity of 0 is one unit.
    static qint64 fullQuantity(const CartItem &item);
    // `selected` units' share of what the whole line cost (`linePaid`), rounded to the minor
    // unit: 1, 2 and 3 of three units costing 10.00 are 3.33, 6.67 and 10.00.
    static MinorUnits unitsShare(const CartItem &item, MinorUnits linePaid, qint64 selected);
    static MinorUnits calculateRefundTotal(const QList<CartItem> &cartItems,
        const QMap<QString, MinorUnits> &paidPrices,
        const QMap<QString, qint64> &selectedQuantities);
    static MinorUnits calculateChargesTotal(
        const QList<Charge> &charges, const QSet<QString> &selectedCharges);
    static QList<RefundLine> buildRefundLines(const QList<CartItem> &cartItems,
        const QMap<QString, MinorUnits> &paidPrices,
        const QMap<QString, qint64> &selectedQuantities, const QList<Charge> &charges,
        const QSet<QString> &selectedCharges);
    // "Processing fee", "Delivery", "Service charge"; "Charge" for a kind this till does not know.
    static QString chargeLabel(const Charge &charge);

Q_SIGNALS:
    void changed();

private:
    std::optional<CartItem> line(const QString &lineId) const;

    Order m_order;
    QMap<QString, MinorUnits> m_paidPrices;
    RefundResolution m_resolution;
    QMap<QString, qint64> m_selectedQuantities;
    QSet<QString> m_selectedCharges;
    std::optional<RefundTarget> m_selectedTarget;
};

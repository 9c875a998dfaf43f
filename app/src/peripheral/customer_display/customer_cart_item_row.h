#pragma once

#include <QFrame>

class CartItem;
class OrderProduct;
class OrderProductOptionValue;
class QVBoxLayout;

// One cart line as the customer sees it: a white card. A deal, or a line of two or more products,
// is grouped: a header with the line's name, quantity and price over small, price-less rows for
// its products. Any other line is one large row with the line's price, its options included, as
// the till's order panel shows it (so the lines add up to the subtotal).
class CustomerCartItemRow : public QFrame
{
    Q_OBJECT

public:
    CustomerCartItemRow(
        const CartItem &line, const QString &currencySymbol, QWidget *parent = nullptr);

    static bool isGrouped(const CartItem &line);

private:
    // `price`: what the product's first row shows (none on a grouped line's rows).
    void addProduct(const OrderProduct &product, bool grouped, std::optional<QString> price);
    void addSubRow(const QString &description, const QList<OrderProductOptionValue> &options,
        qint64 quantity, std::optional<QString> price, bool grouped);

    QVBoxLayout *m_layout;
};

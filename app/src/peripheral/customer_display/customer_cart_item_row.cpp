/*
 * Builds the card for one cart line in a single pass from the constructor; nothing here updates it
 * afterwards, so a changed line needs a new row. The constructor chooses the grouped or the plain
 * look and gives each product to addProduct(), which splits it into rows for addSubRow(), which in
 * turn adds the option lines. The price travels down as an optional that is emptied on first use,
 * so it appears in one place only.
 */
#include "peripheral/customer_display/customer_cart_item_row.h"

#include "peripheral/customer_display/customer_display_look.h"
#include "server/dto/cart_item.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

using namespace customer_look;

namespace {

constexpr int kGroupIndent = 20;

QWidget *optionRow(const OrderProductOptionValue &option, int pixelSize)
{
    const QString name = option.name.value_or(QString());
    // A quantity of zero or less means the option was taken off. For an option named Cheese, 3
    // gives "+ Cheese x3", 1 gives "+ Cheese", and 0 gives a struck-through "− Cheese" in red.
    if (option.quantity > 0) {
        QString text = QStringLiteral("+ ") + name;
        if (option.quantity >= 2) {
            text += QStringLiteral(" x") + QString::number(option.quantity);
        }
        return label(text, typeface(pixelSize), QColor::fromRgba(kGreen), "customerOptionAdded");
    }
    QFont struck = typeface(pixelSize);
    struck.setStrikeOut(true);
    return label(
        QStringLiteral("\u2212 ") + name, struck, QColor::fromRgba(kRed), "customerOptionRemoved");
}

} // namespace

CustomerCartItemRow::CustomerCartItemRow(
    const CartItem &line, const QString &currencySymbol, QWidget *parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("customerCartLine:") + line.id);
    // The selector names this class, so the border and background stay on the card and do not
    // cascade to the labels and boxes inside it.
    setStyleSheet(QStringLiteral("CustomerCartItemRow { background: white; border: 1px solid "
                                 "#e0e0e0; border-radius: 10px; }"));
    m_layout->setContentsMargins(16, 12, 16, 12);
    m_layout->setSpacing(6);
    const bool grouped = isGrouped(line);
    if (grouped) {
        auto *header = new QHBoxLayout;
        header->setSpacing(10);
        auto *name = new ElidedLabel(line.name);
        name->setObjectName(QStringLiteral("customerLineName"));
        name->setFont(typeface(24, QFont::Bold));
        // The stretch gives the name all spare width, which pushes the badge and the price to the
        // right edge.
        header->addWidget(name, 1);
        if (line.quantity > 1) {
            header->addWidget(quantityBadge(line.quantity, 18));
        }
        header->addWidget(label(amountText(currencySymbol, line.price), typeface(24, QFont::Bold),
            QColor::fromRgba(kRed), "customerLinePrice"));
        m_layout->addLayout(header);
    }
    // Stays empty on a grouped line, whose header already shows the price.
    std::optional<QString> price;
    if (!grouped) {
        price = amountText(currencySymbol, line.price);
    }
    for (const OrderProduct &product : line.orderProducts) {
        addProduct(product, grouped, std::exchange(price, std::nullopt));
    }
}

bool CustomerCartItemRow::isGrouped(const CartItem &line)
{
    // A deal is grouped even with a single product, so a plain line has at most one.
    return line.deal || line.orderProducts.size() >= 2;
}

void CustomerCartItemRow::addProduct(
    const OrderProduct &product, bool grouped, std::optional<QString> price)
{
    // A product with attributes gets one row for each, titled by the attribute. With two
    // attributes and quantity 2, both rows carry the badge but only the first shows the price.
    if (product.orderAttributes.isEmpty()) {
        addSubRow(product.description.value_or(QString()), product.orderProductOptionValues,
            product.quantity, price, grouped);
    } else {
        // The price once, on the first part: every part is of the one product.
        for (const OrderAttribute &attribute : product.orderAttributes) {
            addSubRow(attribute.description, attribute.orderProductOptionValues, product.quantity,
                std::exchange(price, std::nullopt), grouped);
        }
    }
    // Added after the loop, so a note appears once under all the parts of its product.
    if (product.note && !product.note->isEmpty()) {
        QFont italic = typeface(grouped ? 16 : 18);
        italic.setItalic(true);
        QLabel *note = label(QStringLiteral("Note: ") + *product.note, italic,
            QColor::fromRgba(kGrey), "customerProductNote");
        note->setWordWrap(true);
        note->setContentsMargins(grouped ? kGroupIndent : 0, 0, 0, 0);
        m_layout->addWidget(note);
    }
}

void CustomerCartItemRow::addSubRow(const QString &description,
    const QList<OrderProductOptionValue> &options, qint64 quantity, std::optional<QString> price,
    bool grouped)
{
    const int size = grouped ? 18 : 24;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("customerSubRow"));
    auto *column = new QVBoxLayout(box);
    // The indent is a margin of the whole column, so the option lines move in together with the
    // title.
    column->setContentsMargins(grouped ? kGroupIndent : 0, 0, 0, 0);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    const QString trimmed = description.trimmed();
    // A description that is blank after trimming shows a dash, so the row never lacks a title.
    auto *title = new ElidedLabel(trimmed.isEmpty() ? QStringLiteral("\u2014") : trimmed);
    title->setObjectName(QStringLiteral("customerSubRowTitle"));
    title->setFont(typeface(size, grouped ? QFont::Medium : QFont::Bold));
    top->addWidget(title, 1);
    if (quantity > 1) {
        top->addWidget(quantityBadge(quantity, grouped ? 14 : 18));
    }
    if (price) {
        top->addWidget(label(
            *price, typeface(size, QFont::Bold), QColor::fromRgba(kRed), "customerSubRowPrice"));
    }
    column->addLayout(top);
    for (const OrderProductOptionValue &option : options) {
        column->addWidget(optionRow(option, grouped ? 15 : 18));
    }
    // The box was made without a parent; adding it to the card's layout makes the card its owner,
    // which deletes it.
    m_layout->addWidget(box);
}

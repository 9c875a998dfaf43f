#pragma once

#include "demo_discounts.h"
#include "demo_seed.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace demo {

// An answer to a cart call: the status and the body.
struct CartAnswer
{
    int status = 200;
    nlohmann::json body;
};

// The shop's carts, kept in memory: the lines the terminal adds, changes and removes, priced from
// the seeded products, and the order fields it patches. Every answer is the whole cart in the
// document form the terminal reads; the totals are the sum of the lines less the discounts (the
// manual ones in the order they came, then the coupon's).
class DemoCarts
{
public:
    // Indexes the products, customers, tables and order sources of the seed's documents.
    explicit DemoCarts(const DemoSeed &seed);

    // The answer to a request under the API root ("carts/..." relative path, or a cart's
    // "orders/<id>/manual_discount"), or none when the request is not a cart call.
    std::optional<CartAnswer> answer(
        const QByteArray &method, const QString &path, const QByteArray &body);

    bool contains(const QString &cartId) const { return m_carts.count(cartId) > 0; }
    // Takes the record (a customer saved since the seed) in place of the seeded one.
    void remember(const nlohmann::json &resource);
    // The cart's document as it stands; the cart must exist.
    nlohmann::json document(const QString &cartId) const;
    // Confirming turns the cart into an order: its document, now pending, leaves the carts.
    nlohmann::json confirm(const QString &cartId);
    // The numbers of the carts made so far; the next cart takes the number after it.
    int cartsMade() const { return m_nextCart; }
    // Goes on numbering after `made` carts (a back office keeps its numbers across starts).
    void continueNumbering(int made);

private:
    struct LineOption
    {
        std::string name;
        double price = 0;
        qint64 quantity = 1;
        nlohmann::json valueId; // the product option value's own id
    };
    struct Line
    {
        QString id;
        nlohmann::json product; // the seeded product resource
        qint64 quantity = 1;
        std::vector<LineOption> options; // the values chosen on top of the product
    };
    struct Cart
    {
        QString orderTypeCode;
        QDateTime createdAt; // when its first line was added
        std::vector<Line> lines; // in the order they were added
        nlohmann::json fields = nlohmann::json::object(); // due time, due asap
        std::optional<nlohmann::json> customer;
        // Where a delivery goes, as the till sent it: an "address" record of the order's own.
        std::optional<nlohmann::json> address;
        std::optional<nlohmann::json> table;
        std::optional<nlohmann::json> orderSource;
        std::vector<DemoDiscount> discounts; // manual, in the order they came
        std::optional<DemoDiscount> coupon;
    };

    // A new, empty cart of that order type; its id.
    QString newCart(const QString &orderTypeCode);
    CartAnswer addLine(const std::optional<QString> &cartId, const nlohmann::json &body);
    CartAnswer changeLine(const QString &method, Cart &cart, const QString &cartId,
        const QString &lineId, const nlohmann::json &body);
    CartAnswer patch(Cart &cart, const QString &cartId, const nlohmann::json &body);
    std::optional<CartAnswer> manualDiscount(
        const QByteArray &method, const QString &path, const QByteArray &body);
    std::optional<nlohmann::json> resource(const char *type, const QString &id) const;
    // The chosen values of an add, priced from the seed; nullopt names an unknown value.
    std::optional<std::vector<LineOption>> optionsOf(const nlohmann::json &item) const;

    // "type/id" -> resource, from every seeded document's data and included.
    std::map<QString, nlohmann::json> m_resources;
    std::map<QString, Cart> m_carts;
    // Where every product is prepared: the terminal's first kitchen printer, when it has one.
    std::optional<nlohmann::json> m_kitchenPrinter;
    int m_nextCart = 0;
    int m_nextLine = 0;
};

} // namespace demo

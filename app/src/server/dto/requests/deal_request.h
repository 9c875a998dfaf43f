#pragma once

#include "server/dto/requests/cart_requests.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

// One filled line of a deal. The item id is bare (no "p_"/"pa_" prefix, unlike adding a product
// to a cart); a product attribute goes under "product_attribute_id", a product under
// "product_id".
class DealLineRequest
{
public:
    QString dealLineId;
    QString itemId;
    bool isAttribute = false;
    QList<AddProductOptionRequest> options;

    // The form the attribute flag chooses.
    nlohmann::ordered_json toJson() const;
    // {"deal_line_id", "product_id", "options"}
    nlohmann::ordered_json toJsonProduct() const;
    // {"deal_line_id", "product_attribute_id", "options"}
    nlohmann::ordered_json toJsonProductAttribute() const;
};

// A completed deal applied to a cart: {"deal_application": {"order_id", "deal_lines"}}.
class DealRequest
{
public:
    QString orderId; // the cart's id
    // None until the caller starts filling the deal.
    std::optional<QList<DealLineRequest>> dealLines;

    // Throws std::logic_error without a line list: a deal is never sent unfilled.
    nlohmann::ordered_json toJson() const;
};

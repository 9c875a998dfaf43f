/*
 * Builds the body that applies a completed deal to a cart. DealRequest turns each line into JSON
 * through DealLineRequest, whose attribute flag picks the key for the item id. Both line forms
 * come from dealLineBody and differ in that key alone.
 */
#include "server/dto/requests/deal_request.h"

#include "server/json/json_write.h"

#include <stdexcept>

namespace {

Json dealLineBody(const DealLineRequest &line, const char *itemKey)
{
    Json out = Json::object();
    out["deal_line_id"] = jsonText(line.dealLineId);
    out[itemKey] = jsonText(line.itemId);
    Json options = Json::array();
    for (const AddProductOptionRequest &option : line.options) {
        options.push_back(option.toJson());
    }
    out["options"] = std::move(options);
    return out;
}

} // namespace

Json DealLineRequest::toJson() const
{
    return isAttribute ? toJsonProductAttribute() : toJsonProduct();
}

Json DealLineRequest::toJsonProduct() const
{
    return dealLineBody(*this, "product_id");
}

Json DealLineRequest::toJsonProductAttribute() const
{
    return dealLineBody(*this, "product_attribute_id");
}

Json DealRequest::toJson() const
{
    // Only a list that was never set is refused; a set but empty list passes and is sent as
    // "deal_lines": [].
    if (!dealLines) {
        throw std::logic_error("DealRequest: the deal has no lines to send");
    }
    Json lines = Json::array();
    for (const DealLineRequest &line : *dealLines) {
        lines.push_back(line.toJson());
    }
    Json application = Json::object();
    application["order_id"] = jsonText(orderId);
    application["deal_lines"] = std::move(lines);
    Json body = Json::object();
    body["deal_application"] = std::move(application);
    return body;
}

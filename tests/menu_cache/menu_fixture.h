/*
 * Builds menu documents as Json values for the tests. The builders each make one resource,
 * document() puts them under "data" and "included", and bytes() serialises the result into what
 * the service's cache calls accept. The resources hold enough for the readers to accept them, so a
 * test gets bad input by changing or erasing a single field.
 */
#pragma once

// Menu documents in the server's form, built small so each test shows the values it checks.

#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"

#include <string>

namespace menu_fixture {

// The ids share one type and keep the order given, which a test can set against the order of the
// included resources.
inline Json refs(const char *type, std::initializer_list<const char *> ids)
{
    Json data = Json::array();
    for (const char *id : ids) {
        data.push_back(Json { { "id", id }, { "type", type } });
    }
    return Json { { "data", data } };
}

inline Json category(const std::string &id, const std::string &name)
{
    return Json { { "id", id }, { "type", "category" },
        { "attributes", Json { { "name", name }, { "friendly_id", "f-" + id } } } };
}

// The price is text here and in optionValue(), but a number in attribute().
inline Json product(const std::string &id, const std::string &name)
{
    return Json { { "id", id }, { "type", "product" },
        { "attributes",
            Json { { "name", name }, { "prod_type", "single" }, { "price", "4.50" },
                { "option_values", false } } },
        { "relationships", Json { { "tags", Json { { "data", Json::array() } } } } } };
}

inline Json attribute(const std::string &id, const std::string &name, const std::string &productId)
{
    return Json { { "id", id }, { "type", "product_attribute" },
        { "attributes", Json { { "name", name }, { "price", 1.5 } } },
        { "relationships",
            Json { { "product",
                Json { { "data", Json { { "id", productId }, { "type", "product" } } } } } } } };
}

inline Json tag(const std::string &id, const std::string &name)
{
    return Json { { "id", id }, { "type", "tag" },
        { "attributes", Json { { "name", name }, { "allergen", true } } } };
}

inline Json option(const std::string &id, const std::string &name)
{
    return Json { { "id", id }, { "type", "product_option" },
        { "attributes", Json { { "name", name } } } };
}

inline Json optionValue(const std::string &id, const std::string &name)
{
    return Json { { "id", id }, { "type", "product_option_value" },
        { "attributes", Json { { "name", name }, { "price", "0.5" } } } };
}

// A null included leaves the key out of the document, while an empty array writes it as an empty
// list.
inline Json document(Json data, Json included = nullptr)
{
    Json doc { { "data", std::move(data) } };
    if (!included.is_null()) {
        doc["included"] = std::move(included);
    }
    return doc;
}

inline QByteArray bytes(const Json &json)
{
    return dumpJson(json);
}

// A parsed resource that lives as long as this holder.
struct ParsedResource
{
    explicit ParsedResource(const Json &json)
        : parsed(ParsedJson::parse(dumpJson(json)))
    { }
    // Refers to parsed, so keep the holder alive while the resource is used.
    Resource resource() const { return Resource(parsed.root()); }
    ParsedJson parsed;
};

} // namespace menu_fixture

/*
 * Builds menu records by hand for tests, from categories, products and sizes to option groups,
 * deals and breadcrumbs. The builders nest: attribute() results become the sizes of product(),
 * while value() and defaultValue() results fill side() or sideWithoutOption(). Each call returns a
 * new record by value, so a test may change one without touching another, and a field that is not
 * assigned here keeps what its own type starts it with.
 */
#pragma once

// Small menu records for the menu panel's tests: only the fields the panel reads are set.

#include "cache/navigation_controller.h"
#include "server/dto/category.h"
#include "server/dto/deal.h"
#include "server/dto/deal_line.h"
#include "server/dto/product.h"
#include "server/dto/side.h"

#include <QList>
#include <QString>

#include <optional>

namespace menu_test {

inline Category category(const QString &id, const QString &name, ArgbColor colour = 0xFF123456u)
{
    Category c;
    c.id = id;
    c.name = name;
    c.bgBtnColour = colour;
    return c;
}

inline ProductAttribute attribute(
    const QString &id, const QString &name, double price, bool options = false)
{
    ProductAttribute a;
    a.id = id;
    a.name = name;
    a.price = price;
    a.optionValues = options;
    return a;
}

inline Product product(const QString &id, const QString &name, double price, bool options = false,
    std::optional<QList<ProductAttribute>> sizes = std::nullopt)
{
    Product p;
    p.id = id;
    p.name = name;
    p.price = price;
    p.optionValues = options;
    p.bgBtnColour = 0xFF00AA00u;
    // Presence decides the type, not content: an empty list passed as `sizes` still makes a
    // product with attributes, while leaving it out makes a regular one.
    if (sizes) {
        p.prodType = ProductType::productWithAttributes;
        p.productAttributes = sizes;
    } else {
        p.prodType = ProductType::regularProduct;
    }
    return p;
}

// A choosable value; the option value's own id is the custom value's id with "v" in front, so a
// test sees which of the two ids was used.
inline ProductOptionCustomValue value(const QString &id, const QString &name, double price = 0,
    bool isDefault = false, bool snoozed = false)
{
    ProductOptionCustomValue v;
    v.id = id;
    v.isDefault = isDefault;
    v.productOptionValue.id = QStringLiteral("v") + id;
    v.productOptionValue.name = name;
    v.productOptionValue.price = price;
    v.productOptionValue.bgBtnColour = 0xFFABCDEFu;
    v.productOptionValue.snoozed = snoozed;
    return v;
}

inline ProductOptionCustomValue defaultValue(
    const QString &id, const QString &name, double price = 0)
{
    // `snoozed` stays false on this path; a value that is both default and snoozed has to come
    // from value() directly.
    return value(id, name, price, true);
}

struct Limits
{
    // An unset bound is handed on unset, which is not the same as 0: `{ std::nullopt, 3 }` gives a
    // maximum alone.
    std::optional<qint64> min;
    std::optional<qint64> max;
};

inline Side side(
    const QString &id, const QString &name, Limits limits, QList<ProductOptionCustomValue> values)
{
    Side s;
    s.id = id;
    ProductOption option;
    // The option gets an id of its own, so side "7" holds option "o7" and a mix-up of the two
    // shows.
    option.id = QStringLiteral("o") + id;
    option.name = name;
    option.minValPerOpt = limits.min;
    option.maxValPerOpt = limits.max;
    s.productOption = option;
    s.productOptionCustomValues = std::move(values);
    return s;
}

// A group as it may arrive when its option record could not be read.
inline Side sideWithoutOption(const QString &id, QList<ProductOptionCustomValue> values)
{
    Side s;
    s.id = id;
    s.productOptionCustomValues = std::move(values);
    return s;
}

inline Deal deal(const QString &id, const QString &name, const QString &description = {})
{
    // categoryId is left alone; a test that wants the deal inside a category assigns it
    // afterwards.
    Deal d;
    d.id = id;
    d.name = name;
    d.description = description;
    return d;
}

inline DealLine dealLine(const QString &id, const QString &name)
{
    DealLine l;
    l.id = id;
    l.name = name;
    return l;
}

inline BreadcrumbSegment home()
{
    // The root crumb has index -1 and no type, a pair segment() cannot make because it always sets
    // a type.
    return { QStringLiteral("Home"), -1, std::nullopt };
}

inline BreadcrumbSegment segment(const char *label, int index, NavigationType type)
{
    return { QString::fromUtf8(label), index, type };
}

} // namespace menu_test

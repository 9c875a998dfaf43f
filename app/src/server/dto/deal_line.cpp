#include "server/dto/deal_line.h"

#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/record_reader.h"

#include <utility>

namespace {

constexpr const char *record = "deal_line";

[[noreturn]] void failLine(const QString &problem)
{
    throw JsonTypeError(QStringLiteral("%1: %2").arg(QLatin1String(record), problem));
}

} // namespace

DealLine DealLine::fromJson(JsonValue reference, const Included &included)
{
    const auto found = included.find(reference["type"], reference["id"]);
    if (!found) {
        failLine(QStringLiteral("the referenced deal line is not included"));
    }
    const RecordReader in(*found, record, TypeCheck::none);
    in.requireAttributes();

    const JsonValue entries = in.linkage("deal_lines_products");
    if (entries.isAbsent()) {
        in.fail("deal_lines_products", QStringLiteral("relationship is required"));
    }
    if (!entries.isArray()) {
        in.fail("deal_lines_products",
            QStringLiteral("relationship data must be a list, got %1")
                .arg(QLatin1String(jsonKindName(entries.kind()))));
    }

    DealLine line;
    for (const JsonValue entry : entries.elements()) {
        const bool resolved = in.resolve(entry, included, [&](const Resource &linesProduct) {
            const JsonValue attributes = linesProduct.attributes();
            if (!attributes.isObject()) {
                in.fail("deal_lines_products", QStringLiteral("entry has no \"attributes\" map"));
            }
            // A product id that is no text is looked up by its text form, so a missing one
            // ("null") finds nothing and the entry is left out.
            const QString productId = jsonTextForm(attributes["product_id"]);
            const QByteArray idUtf8 = productId.toUtf8();
            const std::string_view id(idUtf8.constData(), size_t(idUtf8.size()));
            const auto product = included.find("product", id);
            if (!product || included.isOnPath("product", id)) {
                return;
            }
            // A product's id is the id it is included under, so a second entry for the same id
            // would read the same resource again and be dropped: skip it unread.
            for (const Product &known : std::as_const(line.products)) {
                if (known.id == productId) {
                    return;
                }
            }
            const Included::PathScope productScope(included, "product", id);
            line.products.append(Product::fromJson(*product, included));
        });
        if (!resolved) {
            in.fail("deal_lines_products", QStringLiteral("entry is not included"));
        }
    }

    const JsonValue id = reference["id"];
    if (!id.isText()) {
        failLine(QStringLiteral("the reference's \"id\" must be a text"));
    }
    line.id = id.text();
    line.name = in.optionalText("name").value_or(QString());
    in.expectOptionalText("pricing_type");
    in.expectOptionalText("pricing_value");
    return line;
}

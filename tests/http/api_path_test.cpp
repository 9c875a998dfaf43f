/*
 * Checks how ApiPath turns segments and query items into the text sent on the wire, and which
 * segments it will not build a path from. Each row carries a function and not a finished path, so
 * the building happens inside the test body, where a thrown exception belongs to that row. One
 * parameterised test compares toString() with the expected text for a table of segments and a
 * table of queries; a second one expects std::invalid_argument. No server or client takes part.
 */
#include "server/api_path.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

namespace {

struct ApiPathCase
{
    const char *name;
    // Called in the test body; a path built here directly would throw while the table is being set
    // up, outside any test.
    std::function<ApiPath()> build;
    QString wire; // the text below the API root
};

// googletest finds this through the row's namespace when it prints a parameter; without it a row
// would show as raw bytes.
void PrintTo(const ApiPathCase &c, std::ostream *os)
{
    *os << c.name;
}

// Holds no state; the Segments and Queries tables both run through its one test.
class ApiPathTest : public ::testing::TestWithParam<ApiPathCase>
{
};

TEST_P(ApiPathTest, WritesTheWireText)
{
    EXPECT_EQ(GetParam().build().toString(), GetParam().wire);
}

// Literals keep their slashes, while a QString argument becomes exactly one segment: in
// 12/../terminals both slashes turn into %2F and the dots stay. Text that looks encoded gets no
// special treatment, so the % of a%2Fb becomes %25 and the server decodes back to the same id.
// 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would change the
// last digit.
INSTANTIATE_TEST_SUITE_P(Segments, ApiPathTest,
    ::testing::Values(ApiPathCase { "fixed_segments_are_joined_as_written",
                          [] { return ApiPath("stripe/terminal_readers", "sync"); },
                          "stripe/terminal_readers/sync" },
        ApiPathCase { "latin1_view_is_fixed",
            [] { return ApiPath(QLatin1StringView("orders/bulk_payments")); },
            "orders/bulk_payments" },
        ApiPathCase { "unreserved_id_is_unchanged",
            [] { return ApiPath("orders", QStringLiteral("Ab-9_x.y~z"), "confirm"); },
            "orders/Ab-9_x.y~z/confirm" },
        ApiPathCase { "slash_inside_an_id_stays_in_its_segment",
            [] { return ApiPath("orders", QStringLiteral("12/../terminals"), "confirm"); },
            "orders/12%2F..%2Fterminals/confirm" },
        ApiPathCase { "reserved_characters_are_encoded",
            [] { return ApiPath("customers", QStringLiteral("a?b#c&d=e+f g%h;i:j@k")); },
            "customers/a%3Fb%23c%26d%3De%2Bf%20g%25h%3Bi%3Aj%40k" },
        ApiPathCase { "unicode_is_encoded_as_utf8",
            [] { return ApiPath("customers", QStringLiteral("Zoë 🍕")); },
            "customers/Zo%C3%AB%20%F0%9F%8D%95" },
        ApiPathCase { "an_encoded_looking_id_is_encoded_again",
            [] { return ApiPath("orders", QStringLiteral("a%2Fb")); }, "orders/a%252Fb" },
        ApiPathCase { "numbers_are_written_in_decimal",
            [] { return ApiPath("orders", qint64(9007199254740993), "payments", -4); },
            "orders/9007199254740993/payments/-4" },
        ApiPathCase { "a_segment_built_from_prefix_and_id",
            [] {
                // The sum is one argument, so prefix and id are encoded together and the slash of
                // 7/1 comes out as %2F.
                return ApiPath("product_options", QStringLiteral("pa_") + QStringLiteral("7/1"));
            },
            "product_options/pa_7%2F1" }),
    testing_support::rowName);

// Keys appear as written, values are encoded, and an empty value still leaves "postcode=" behind.
INSTANTIATE_TEST_SUITE_P(Queries, ApiPathTest,
    ::testing::Values(ApiPathCase { "first_item_after_a_question_mark_then_ampersands",
                          [] {
                              return ApiPath("orders")
                                  .withQuery("status", "ready")
                                  .withQuery("sort_order", "asc");
                          },
                          "orders?status=ready&sort_order=asc" },
        ApiPathCase { "brackets_in_a_key_stay_literal",
            [] {
                // A repeated key adds a second item in call order; it does not replace the first.
                return ApiPath("orders")
                    .withQuery("order_type[]", QStringLiteral("pickup"))
                    .withQuery("order_type[]", QStringLiteral("delivery"));
            },
            "orders?order_type[]=pickup&order_type[]=delivery" },
        ApiPathCase { "a_value_cannot_add_items",
            [] {
                // Left bare, the & would start another item, the # would end the query and the +
                // could be read as a space.
                return ApiPath("customers")
                    .withQuery("search_term", QStringLiteral("Mill & Co=1#top+x"));
            },
            "customers?search_term=Mill%20%26%20Co%3D1%23top%2Bx" },
        ApiPathCase { "unicode_value_is_encoded",
            [] { return ApiPath("customers").withQuery("search_term", QStringLiteral("café")); },
            "customers?search_term=caf%C3%A9" },
        ApiPathCase { "empty_value_keeps_its_key",
            [] { return ApiPath("stores/delivery_info").withQuery("postcode", QString()); },
            "stores/delivery_info?postcode=" },
        ApiPathCase { "number_value", [] { return ApiPath("customers").withQuery("page", 3); },
            "customers?page=3" },
        ApiPathCase { "wire_query_passes_unchanged",
            [] {
                // This text is encoded already: a second pass would turn %5B into %255B and the &
                // between the items into %26.
                return ApiPath("orders").withWireQuery(
                    QStringLiteral("page%5Bnumber%5D=2&status=ready"));
            },
            "orders?page%5Bnumber%5D=2&status=ready" },
        ApiPathCase { "item_after_a_wire_query_joins_with_an_ampersand",
            [] {
                // The joining character depends on whether the path has a query yet, not on which
                // of the two calls added it.
                return ApiPath("categories")
                    .withWireQuery(QStringLiteral("include=tags"))
                    .withQuery("include_snoozed", "1");
            },
            "categories?include=tags&include_snoozed=1" },
        ApiPathCase { "id_in_the_path_and_term_in_the_query",
            [] {
                // A named path is changed in place here and the result of withQuery is dropped, so
                // the item has to be in the object itself.
                ApiPath path("categories", QStringLiteral("a b"));
                path.withQuery("q", QStringLiteral("x/y"));
                return path;
            },
            "categories/a%20b?q=x%2Fy" }),
    testing_support::rowName);

struct EmptySegmentCase
{
    const char *name;
    std::function<ApiPath()> build;
};

void PrintTo(const EmptySegmentCase &c, std::ostream *os)
{
    *os << c.name;
}

// A fixture has one parameter type, and these rows have no expected text, hence a second fixture.
class ApiPathEmptySegmentTest : public ::testing::TestWithParam<EmptySegmentCase>
{
};

// An empty or dot id would address another resource ("orders/" is the collection, "orders/.."
// the API's root): refused, with a sentence that names the address, before any request is made.
TEST_P(ApiPathEmptySegmentTest, IsRefusedBeforeAnyRequest)
{
    try {
        // The throw has to come from building the path; toString() below is reached only when the
        // row was wrongly accepted.
        const ApiPath path = GetParam().build();
        ADD_FAILURE() << "built " << path.toString().toStdString();
    } catch (const std::invalid_argument &e) {
        EXPECT_NE(std::string(e.what()).find("the request was not sent"), std::string::npos)
            << e.what();
    }
}

// Blanks do not rescue a segment: " \t " counts as empty and " .. " as a dot segment. The rule
// covers a QString in first place too. Only a whole segment of dots is refused; the Segments table
// shows ".." accepted inside a longer id.
INSTANTIATE_TEST_SUITE_P(Refused, ApiPathEmptySegmentTest,
    ::testing::Values(EmptySegmentCase { "null_id", [] { return ApiPath("orders", QString()); } },
        EmptySegmentCase { "empty_id_between_fixed_segments",
            [] { return ApiPath("orders", QStringLiteral(""), "confirm"); } },
        EmptySegmentCase {
            "blank_id", [] { return ApiPath("customers", QStringLiteral(" \t "), "addresses"); } },
        EmptySegmentCase { "empty_first_segment", [] { return ApiPath(QString(), "items"); } },
        // Dot segments are resolved away by URL libraries: the whole list, the API's root.
        EmptySegmentCase { "dot_id", [] { return ApiPath("orders", QStringLiteral(".")); } },
        EmptySegmentCase {
            "dot_dot_id", [] { return ApiPath("orders", QStringLiteral(".."), "confirm"); } },
        EmptySegmentCase {
            "dot_dot_with_blanks", [] { return ApiPath("orders", QStringLiteral(" .. ")); } }),
    testing_support::rowName);

} // namespace

// Building the included index of a large orders page, beside parsing the same bytes alone: the
// index must cost little next to the parse itself.

#include "server/json/parsed_json.h"
#include "server/json/server_document.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

// Builds one JSON:API resource object by pasting strings together. Nothing is escaped, so the type
// must be plain text and the attributes and relationships must already be valid JSON. The id goes
// out as a string, so 7 becomes "7", and a resource without relationships still carries an empty
// object under that key.
QByteArray resource(
    const char *type, int id, const QByteArray &attributes, const QByteArray &relationships = "{}")
{
    return QByteArray("{\"type\":\"") + type + "\",\"id\":\"" + QByteArray::number(id)
        + "\",\"attributes\":" + attributes + ",\"relationships\":" + relationships + "}";
}

// The type and id pair alone, as a relationship's data holds it. It resolves only if a resource
// with the same type and number is also put into the page.
QByteArray ref(const char *type, int id)
{
    return QByteArray("{\"type\":\"") + type + "\",\"id\":\"" + QByteArray::number(id) + "\"}";
}

// 100 orders, each with a customer, an address, a payment and nine cart items of two order
// products each; products and categories shared across orders: about 3,000 included resources
// and about 2 MB.
QByteArray ordersPage()
{
    const QByteArray image
        = R"({"url":"https://cdn.example/img/p.png","thumb":{"url":"https://cdn.example/img/p_t.png"},"large":{"url":"https://cdn.example/img/p_l.png"}})";
    QByteArray data = "[";
    QByteArray included = "[";
    // Numbers the order products, cart items, customers, addresses and payments in one sequence,
    // 30 to an order, so 1 to 3000 over the page. Categories and products count from 0 on their
    // own, so a number alone is not unique: category 5, product 5 and order_product 5 all exist,
    // and only type and id together tell them apart.
    int nextId = 1;
    bool firstIncluded = true;
    // Puts a comma before each resource but the first, so the array stays valid JSON whichever
    // loop adds to it.
    const auto include = [&](const QByteArray &r) {
        included += (firstIncluded ? "" : ",") + r;
        firstIncluded = false;
    };
    for (int c = 0; c < 12; ++c) {
        include(resource("category", c,
            R"({"name":"Category )" + QByteArray::number(c)
                + R"(","bg_btn_colour":"#2196F3","fr_btn_colour":"#000000","friendly_id":"cat)"
                + QByteArray::number(c) + R"(","split_product":false})"));
    }
    // Products spread evenly over the categories by remainder: product 14 refers to category 2.
    // The modulus must match the number of categories made above, or some references would point
    // at nothing.
    for (int p = 0; p < 150; ++p) {
        include(resource("product", p,
            R"({"name":"Product number )" + QByteArray::number(p) + R"(","id":)"
                + QByteArray::number(p)
                + R"(,"price":"12.50","option_values":true,"description":"A longer description of the product, with its ingredients and a note on allergens.","image":)"
                + image + "}",
            R"({"category":{"data":)" + ref("category", p % 12) + "}}"));
    }
    // Works from the inside out: the order products come first, since the cart item needs their
    // references, and the order comes last, once the references to its items, customer, address
    // and payment are known. Each order adds 18 order products, 9 cart items and 3 single
    // resources, so with the 12 categories and 150 products the page includes 3,162.
    for (int o = 0; o < 100; ++o) {
        QByteArray cartRefs;
        for (int i = 0; i < 9; ++i) {
            QByteArray opRefs;
            for (int k = 0; k < 2; ++k) {
                const int op = nextId++;
                // The product number steps on by one per item and per order product, wrapping at
                // 150. In the first order, item 0 takes products 0 and 1 and item 1 takes 1 and 2,
                // so neighbouring items share a product and many references lead to the same
                // resource.
                include(resource("order_product", op,
                    R"({"quantity":1,"price":6.25,"total":6.25,"notes":"no onions, extra cheese","kitchen_text":"Large thin crust with extra cheese, no onions, well done, cut in eight slices, garlic dip on the side, chilli flakes in a separate pot, label for allergen check, customer asked for the box to be taped","receipt_text":"Large thin crust - extra cheese - no onions - well done - cut in eight - garlic dip - chilli flakes on the side","options":[{"name":"Size","value":"Large","price":1.5},{"name":"Crust","value":"Thin","price":0.0}]})",
                    R"({"product":{"data":)" + ref("product", (o * 9 + i + k) % 150) + "}}"));
                opRefs += (k ? "," : "") + ref("order_product", op);
            }
            const int item = nextId++;
            include(resource("cart_item", item,
                R"({"quantity":1,"total":12.5,"sub_total":12.5,"discount":0,"notes":null,"kitchen_sent":true,"label_text":"Pizza L thin, extra cheese, no onions, well done, 8 slices, garlic dip, chilli flakes, allergens: gluten, milk","kitchen_summary":"Pizza, large, thin crust, extra cheese, no onions, well done, eight slices, garlic dip, chilli flakes on the side","created_at":"2024-05-01T10:00:00.000Z"})",
                R"({"order_products":{"data":[)" + opRefs + "]}}"));
            cartRefs += (i ? "," : "") + ref("cart_item", item);
        }
        const int customer = nextId++;
        include(resource("customer", customer,
            R"({"first_name":"Alex","last_name":"Morgan","mobile":"07700 900123","email":"alex@example.com","total_spent":"123.40","orders_count":12})"));
        const int address = nextId++;
        include(resource("address", address,
            R"({"line1":"12 High Street","line2":"Flat 3","city":"Leeds","postcode":"LS1 4AB","latitude":53.79,"longitude":-1.54})"));
        const int payment = nextId++;
        include(resource("order_payment", payment,
            R"({"amount":112.5,"payment_method":"card","status":"paid","created_at":"2024-05-01T10:05:00.000Z"})"));
        // Orders go into the primary data, not the included list. Their ids start at 100000, clear
        // of the included numbers, and differ from the order_id attribute: the fourth order has id
        // 100003 and order_id 5003.
        data += (o ? "," : "")
            + resource("order", 100000 + o,
                R"({"order_id":)" + QByteArray::number(5000 + o)
                    + R"(,"order_type_code":"delivery","order_status":"accepted","payment_status":"paid","total":"112.50","sub_total":"112.50","discount":"0.0","created_at":"2024-05-01T10:00:00.000Z","due_time":"2024-05-01T10:45:00.000Z","notes":"Ring the bell twice, leave with the neighbour if out","virtual_brand_default":true})",
                R"({"cart_items":{"data":[)" + cartRefs + R"(]},"customer":{"data":)"
                    + ref("customer", customer) + R"(},"address":{"data":)"
                    + ref("address", address) + R"(},"order_payments":{"data":[)"
                    + ref("order_payment", payment) + "]}}");
    }
    // Closes the two arrays, whose opening brackets were written when the strings were created.
    return "{\"data\":" + data + "],\"included\":" + included
        + "],\"links\":{\"next\":\"/orders?page=2\"}}";
}

const QByteArray &page()
{
    // Built on the first call and kept for the whole run, so both benchmarks read the very same
    // bytes.
    static const QByteArray bytes = ordersPage();
    return bytes;
}

void BM_ParseOnly(benchmark::State &state)
{
    // Fetched before the loop, so that making the page is not timed.
    const QByteArray &bytes = page();
    for (auto _ : state) {
        const ParsedJson json = ParsedJson::parse(bytes);
        // Keeps the compiler from dropping a parse whose result is otherwise unused.
        benchmark::DoNotOptimize(json.root());
    }
    // Gives throughput over the same byte count as the indexing benchmark, so the two rates
    // compare directly; the gap between them is the cost of the index.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

void BM_ParseAndIndexIncluded(benchmark::State &state)
{
    const QByteArray &bytes = page();
    qsizetype resources = 0;
    for (auto _ : state) {
        const ServerDocument doc = ServerDocument::parse(bytes);
        // Asking for the included resources inside the loop counts the index whether it is built
        // during the parse or on first access.
        resources = doc.included().size();
        benchmark::DoNotOptimize(resources);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    // Shows how many resources the index held after the last pass, a check that the figure covers
    // the whole page.
    state.counters["included"] = double(resources);
    state.counters["page_bytes"] = double(bytes.size());
}
BENCHMARK(BM_ParseAndIndexIncluded)->Unit(benchmark::kMicrosecond);

} // namespace

// The stock entry point is enough here: parsing bytes needs no event loop, unlike the printing
// benchmarks.
BENCHMARK_MAIN();

// A page whose orders share one delivery group, whose driver's open shift lists the page's orders
// again: every order reaches every other one through the group. The records read from it are
// compared field for field with the dump kept in tests/fixtures, so a faster reader must give
// exactly what the reader gave before.
#include "order_dump.h"
#include "order_pages.h"

#include "server/dto/order.h"
#include "server/json/server_document.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char *const kExpectedPath = POS_TEST_FIXTURES_DIR "/orders/shared_group_page_records.json";

testing_support::OrderPageShape sharedGroupShape()
{
    testing_support::OrderPageShape shape;
    shape.orders = 4;
    shape.lines = 2;
    shape.sharedGroup = true;
    shape.ordersInIncluded = true;
    return shape;
}

Json readPage(const QByteArray &bytes)
{
    const ServerDocument document = ServerDocument::parse(bytes);
    const QList<Order> orders = readResourceList(
        document,
        [&](const Resource &r, const Included &included) {
            return Order::fromJson(r, included, document.links());
        },
        [](const Resource &, std::exception_ptr error) { std::rethrow_exception(error); });
    Json out = Json::array();
    for (const Order &order : orders) {
        out.push_back(json_tests::dumpOrder(order));
    }
    return out;
}

Json expectedRecords()
{
    QFile file(QString::fromUtf8(kExpectedPath));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing " << kExpectedPath;
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// Where two dumps differ, as a short list of JSON pointers (the whole dump is too long to print).
std::string differences(const Json &expected, const Json &actual)
{
    std::string out;
    int shown = 0;
    for (const Json &step : Json::diff(expected, actual)) {
        if (++shown > 10) {
            out += "...\n";
            break;
        }
        out += step["op"].get<std::string>() + " " + step["path"].get<std::string>() + "\n";
    }
    return out;
}

TEST(SharedGroupPage, ReadsTheRecordsItAlwaysRead)
{
    const Json actual = readPage(testing_support::orderPage(sharedGroupShape()));
    // POS_WRITE_EXPECTED=1 writes the dump instead of comparing (only when the records are meant
    // to change).
    if (qEnvironmentVariableIsSet("POS_WRITE_EXPECTED")) {
        QFile file(QString::fromUtf8(kExpectedPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(actual.dump(1)));
        file.write("\n");
        GTEST_SKIP() << "wrote " << kExpectedPath;
    }
    const Json expected = expectedRecords();
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_TRUE(expected == actual) << differences(expected, actual);
}

// Each order read as the only "data" of a document with the same "included" gives the same record
// as the order read within the page: what was read for earlier orders never leaks into later ones.
TEST(SharedGroupPage, EachOrderReadsAloneAsWithinThePage)
{
    const QByteArray bytes = testing_support::orderPage(sharedGroupShape());
    const Json page = readPage(bytes);
    const Json document = Json::parse(bytes.constBegin(), bytes.constEnd());
    for (size_t k = 0; k < document["data"].size(); ++k) {
        SCOPED_TRACE(k);
        const Json alone = { { "data", Json::array({ document["data"][k] }) },
            { "included", document["included"] }, { "links", document["links"] } };
        const Json read = readPage(dumpJson(alone));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_TRUE(read[0] == page[k]) << differences(page[k], read[0]);
    }
}

} // namespace

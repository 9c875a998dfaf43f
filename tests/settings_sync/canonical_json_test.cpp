/*
 * Pins down the text forms on which settings snapshots are compared. Each input is parsed, turned
 * into ordered JSON and handed to canonicalJson() or snapshotSignature(), so parser and writer are
 * tested along with them. Equal content must give equal bytes whatever the key order.
 */
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "services/terminal_settings_application.h"
#include "services/terminal_settings_sync.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct CanonicalCase
{
    const char *name;
    const char *input;
    const char *canonical;
};

void PrintTo(const CanonicalCase &c, std::ostream *os)
{
    *os << c.name;
}

class CanonicalJsonTest : public testing::TestWithParam<CanonicalCase>
{
};

TEST_P(CanonicalJsonTest, SortsEveryObjectsKeysAndKeepsListsAndNumbersAsTheyAre)
{
    const CanonicalCase &c = GetParam();
    const ParsedJson parsed = ParsedJson::parse(QByteArray(c.input));
    EXPECT_EQ(TerminalSettingsApplication::canonicalJson(toOrderedJson(parsed.root())),
        QByteArray(c.canonical));
}

// Keys sort by code point, not by alphabet: B is 66, a is 97, b is 98 and ä is 228, hence B, a, b,
// ä. Lists keep their order, so [2,1] is not sorted, and 12.0 is not shortened to 12.
INSTANTIATE_TEST_SUITE_P(Values, CanonicalJsonTest,
    testing::Values(CanonicalCase { "Nested", R"({"b": 1, "a": {"d": [2, 1], "c": null}})",
                        R"({"a":{"c":null,"d":[2,1]},"b":1})" },
        CanonicalCase {
            "ObjectsInLists", R"([{"z": true, "y": "é"}, {}])", R"([{"y":"é","z":true},{}])" },
        CanonicalCase { "DecimalsStayDecimals", R"({"price": 12.0, "count": 12})",
            R"({"count":12,"price":12.0})" },
        CanonicalCase { "KeysByCodePoint", R"({"b": 1, "B": 2, "ä": 3, "a": 4})",
            R"({"B":2,"a":4,"b":1,"ä":3})" },
        CanonicalCase { "Scalar", R"("text")", R"("text")" }),
    [](const testing::TestParamInfo<CanonicalCase> &info) { return std::string(info.param.name); });

TEST(SnapshotSignature, LeavesOutOnlyTheTerminalsKeyAndIgnoresKeyOrder)
{
    const auto signature = [](const char *json) {
        const ParsedJson parsed = ParsedJson::parse(QByteArray(json));
        return TerminalSettingsSync::snapshotSignature(toOrderedJson(parsed.root()));
    };
    const QByteArray withKey = signature(
        R"({"data": {"type": "terminal", "id": "t-1", "attributes": {"api_key": "k-1", "name": "Till"}}})");
    const QByteArray reordered = signature(
        R"({"data": {"attributes": {"name": "Till"}, "id": "t-1", "type": "terminal"}})");
    // The two inputs differ in key order and in the api_key, and neither may show in the
    // signature.
    EXPECT_EQ(withKey, reordered);
    EXPECT_FALSE(withKey.contains("k-1"));
    // A changed name must change the signature, or a signature that ignored the attributes
    // altogether would pass.
    EXPECT_NE(withKey,
        signature(R"({"data": {"type": "terminal", "id": "t-1", "attributes": {"name": "Bar"}}})"));
}

} // namespace

/*
 * Drives the split amount keypad state directly, without showing a dialog: each row gives a
 * starting amount in minor units, a list of keys and the amount that must be left after them.
 */
#include "pages/payment/pos_split_amount_dialog.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A key pressed on the split amount keypad: a digit key's text, or "<" for backspace.
struct SplitAmountRow
{
    std::string name;
    MinorUnits start;
    QStringList keys;
    MinorUnits after;
};

void PrintTo(const SplitAmountRow &row, std::ostream *out)
{
    *out << row.name;
}

class SplitAmountKeys : public ::testing::TestWithParam<SplitAmountRow>
{
};

TEST_P(SplitAmountKeys, TypeFromTheRightWithinTheLimit)
{
    PosSplitAmountDialogState state(GetParam().start);
    for (const QString &key : GetParam().keys) {
        if (key == QLatin1String("<")) {
            state.backspace();
        } else {
            state.append(key);
        }
    }
    EXPECT_EQ(state.cents(), GetParam().after);
}

// Digits enter from the right, so 1250 followed by "5" is 1250 * 10 + 5 = 12505. From 99999 the
// first zero of "00" gives 999990, and the second is dropped since it would pass the limit.
INSTANTIATE_TEST_SUITE_P(Cases, SplitAmountKeys,
    ::testing::Values(SplitAmountRow { "a digit after 12.50", 1250, { "5" }, 12505 },
        SplitAmountRow { "and backspace again", 1250, { "5", "<" }, 1250 },
        SplitAmountRow { "backspace on nothing", 0, { "<" }, 0 },
        SplitAmountRow { "backspace on one digit", 7, { "<" }, 0 },
        SplitAmountRow { "double zero near the limit adds one zero", 99999, { "00" }, 999990 },
        SplitAmountRow { "nothing past the limit", 99999, { "00", "1", "00" }, 999990 },
        SplitAmountRow { "no keys keeps the start", 640, {}, 640 },
        SplitAmountRow { "from zero", 0, { "0", "00", "4", "2" }, 42 }),
    testing_support::rowName);

} // namespace

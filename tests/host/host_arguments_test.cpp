/*
 * Checks with a table of command lines that entryArguments leaves out the program's own name and
 * returns the rest in order, with text that is not valid UTF-8 turned into an empty string.
 */
#include "host_arguments.h"

#include "row_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ArgumentsCase
{
    const char *name;
    std::vector<const char *> argv; // as the program receives it, with its own name first
    std::vector<std::string> expected;
};

void PrintTo(const ArgumentsCase &c, std::ostream *out)
{
    *out << c.name;
}

class EntryArgumentsTest : public testing::TestWithParam<ArgumentsCase>
{
};

TEST_P(EntryArgumentsTest, PassesTheArgumentsAfterTheProgramNameInOrder)
{
    const auto &argv = GetParam().argv;
    // Unlike main's argv, this array has no closing null pointer, so the count alone must end the
    // reading.
    EXPECT_EQ(entryArguments(static_cast<int>(argv.size()), argv.data()), GetParam().expected);
}

// Broken arguments keep their place, so later ones do not shift: "c" stays third after "\xff\xfe".
INSTANTIATE_TEST_SUITE_P(CommandLines, EntryArgumentsTest,
    testing::Values(ArgumentsCase { "NoArguments", { "./pos" }, {} },
        ArgumentsCase { "TwoInOrder", { "./pos", "--store", "High St" }, { "--store", "High St" } },
        ArgumentsCase { "NonAsciiKept", { "./pos", "caf\xc3\xa9", "\xe2\x82\xac" },
            { "caf\xc3\xa9", "\xe2\x82\xac" } },
        ArgumentsCase { "EmptyArgumentKeepsItsPlace", { "./pos", "", "b" }, { "", "b" } },
        ArgumentsCase {
            "BrokenUtf8BecomesEmptyInPlace", { "./pos", "a", "\xff\xfe", "c" }, { "a", "", "c" } },
        ArgumentsCase {
            "EncodedSurrogateBecomesEmptyInPlace", { "./pos", "\xed\xa0\x80", "z" }, { "", "z" } }),
    testing_support::rowName);

} // namespace

#pragma once

// Names for the rows of a parameterised test. A row struct carries a `name` field; passing
// `testing_support::rowName` to INSTANTIATE_TEST_SUITE_P makes a failing row show up as
// Table/Suite.Test/its_name instead of a bare index. Give the row a PrintTo that prints the name
// too, so that "GetParam() = " does not dump the row's bytes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {

// A test name may hold only letters, digits and underscores: every other character of the
// row's name becomes an underscore ("page without lists" -> "page_without_lists").
inline std::string rowIdentifier(std::string_view name)
{
    std::string id(name);
    for (char &c : id) {
        const bool plain
            = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) {
            c = '_';
        }
    }
    return id.empty() ? std::string("unnamed") : id;
}

struct RowName
{
    template<class Row> std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return rowIdentifier(std::string_view(info.param.name));
    }
};

inline constexpr RowName rowName {};

} // namespace testing_support

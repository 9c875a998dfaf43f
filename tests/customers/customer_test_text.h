#pragma once

#include <QString>

namespace customer_tests {

// Shorthand for the many UTF-8 literals of the customer tables.
inline QString tx(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace customer_tests

#pragma once

#include <QString>

#include <string>

namespace customer_tests {

// Shorthand for the many UTF-8 literals of the customer tables.
inline QString tx(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A search answer of `count` customers, named C0, C1 and on, with ids from 1.
inline std::string customersAnswer(int count)
{
    std::string body = R"({"data":[)";
    for (int i = 0; i < count; ++i) {
        body += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(i + 1)
            + R"(","type":"customer","attributes":{"first_name":"C)" + std::to_string(i)
            + R"("},"relationships":{}})";
    }
    return body + "]}";
}

} // namespace customer_tests

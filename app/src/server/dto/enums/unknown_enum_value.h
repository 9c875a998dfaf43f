#pragma once

#include "server/json/json_errors.h"

#include <QString>

#include <optional>

// A code that an enumeration which must know every code does not know (order types, charge
// types). The message is "Unknown enum value: <code>" ("null" for a missing code); a record that
// reads the code adds which record and key held it.
class UnknownEnumValueError : public JsonFormatError
{
public:
    explicit UnknownEnumValueError(const std::optional<QString> &code);
    UnknownEnumValueError(const UnknownEnumValueError &error, const char *record, const char *key);

    // The code as sent; none when it was missing or null.
    const std::optional<QString> &code() const { return m_code; }

private:
    std::optional<QString> m_code;
};

/*
 * Turns each error's sentence into UTF-8 held by std::runtime_error, the one copy that both what()
 * and message() read.
 */
#include "server/json/json_errors.h"

JsonReadError::JsonReadError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

InvalidTypeError::InvalidTypeError(
    const QString &message, const QString &expected, const QString &found)
    : JsonReadError(message)
    , m_expected(expected)
    , m_found(found)
{ }

// The three-argument arg() fills all places in one pass, so a "%2" inside the argument's name
// stays literal; the reason comes before the value.
InvalidArgumentError::InvalidArgumentError(
    const QString &argument, const QString &invalidValue, const QString &reason)
    : JsonReadError(
        QStringLiteral("Invalid argument (%1): %2: %3").arg(argument, reason, invalidValue))
    , m_argument(argument)
    , m_invalidValue(invalidValue)
    , m_reason(reason)
{ }

#pragma once

#include <QString>

#include <stdexcept>

// Failures of reading JSON. Each carries a sentence for logs and reports; staff see the generic
// text for all of them (they mean the server or a stored document said something we cannot use).
class JsonReadError : public std::runtime_error
{
public:
    explicit JsonReadError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The bytes are not JSON, or a text that must hold a number, colour or date does not.
class JsonFormatError : public JsonReadError
{
public:
    using JsonReadError::JsonReadError;
};

// A value of the wrong kind, or a required value that is missing.
class JsonTypeError : public JsonReadError
{
public:
    using JsonReadError::JsonReadError;
};

// A document whose related resources would be read more often than its size allows (see
// Included::countRelatedRead): once thrown, nothing more of that document can be read.
class RelatedReadBudgetError : public JsonTypeError
{
public:
    using JsonTypeError::JsonTypeError;
};

// A resource whose "type" is not the one the reader expects. The message is exactly "Invalid type"
// (or, for the few records that say so, "Invalid type: expected <kind>, got <type>"); the record
// and the type found are kept beside it for logs.
class InvalidTypeError : public JsonReadError
{
public:
    InvalidTypeError(const QString &message, const QString &expected, const QString &found);
    const QString &expected() const { return m_expected; }
    const QString &found() const { return m_found; }

private:
    QString m_expected;
    QString m_found;
};

// A record handed a value it cannot read at all: names the argument ("json", "json['id']"), keeps
// the offending value's text form and the reason ("Expected type to be \"payment\"").
class InvalidArgumentError : public JsonReadError
{
public:
    InvalidArgumentError(
        const QString &argument, const QString &invalidValue, const QString &reason);
    const QString &argument() const { return m_argument; }
    const QString &invalidValue() const { return m_invalidValue; }
    const QString &reason() const { return m_reason; }

private:
    QString m_argument;
    QString m_invalidValue;
    QString m_reason;
};

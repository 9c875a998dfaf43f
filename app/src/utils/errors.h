#pragma once

#include <QString>

#include <stdexcept>

// The general failures any layer may raise; each area's own failures live beside it.

// An argument that breaks a rule; the message names the argument and the value.
class ArgumentError : public std::invalid_argument
{
public:
    ArgumentError(const QString &name, const QString &message, const QString &value)
        : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2: \"%3\"")
                                    .arg(name, message, value)
                                    .toStdString())
        , m_name(name)
        , m_message(message)
    { }
    const QString &name() const { return m_name; }
    const QString &message() const { return m_message; }

private:
    QString m_name;
    QString m_message;
};

// An operation could not keep the state it was asked to keep; what() is the code
// ("terminal_settings_persistence_failed").
class StateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A failure that brings the sentence staff see for it (the error toast, posErrorMessage, shows
// it); what() stays the text for logs and reports.
class StaffSentenceError : public std::runtime_error
{
public:
    StaffSentenceError(const char *what, QString sentence)
        : std::runtime_error(what)
        , m_sentence(std::move(sentence))
    { }
    const QString &sentence() const { return m_sentence; }

private:
    QString m_sentence;
};

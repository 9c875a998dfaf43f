#pragma once

#include <QString>

#include <stdexcept>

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

// The configuration asset is missing, malformed, or holds a value of the wrong kind.
class ConfigAssetError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A preference could not be written; the new value is held in memory only.
class PreferenceWriteError : public std::runtime_error
{
public:
    explicit PreferenceWriteError(const QString &key)
        : std::runtime_error(
            QStringLiteral("The setting \"%1\" could not be saved on this terminal.")
                .arg(key)
                .toStdString())
        , m_key(key)
    { }
    const QString &key() const { return m_key; }

private:
    QString m_key;
};

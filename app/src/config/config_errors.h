#pragma once

#include "utils/errors.h"

#include <QString>

#include <stdexcept>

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

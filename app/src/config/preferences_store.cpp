#include "config/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

PreferenceFormatError::PreferenceFormatError(const QString &key, const QString &problem)
    : std::runtime_error(
        QStringLiteral("The stored preference \"%1\" %2.").arg(key, problem).toStdString())
    , m_key(key)
{ }

std::optional<QString> PreferencesStore::text(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull()) {
        return std::nullopt;
    }
    if (v.typeId() != QMetaType::QString) {
        throw PreferenceFormatError(key, QStringLiteral("is not a text"));
    }
    return v.toString();
}

std::optional<bool> PreferencesStore::flag(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull()) {
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    // An INI file gives booleans back as the texts it wrote.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s == QLatin1String("true")) {
            return true;
        }
        if (s == QLatin1String("false")) {
            return false;
        }
    }
    throw PreferenceFormatError(key, QStringLiteral("is not a boolean"));
}

std::optional<QStringList> PreferencesStore::textList(const QString &key) const
{
    if (!contains(key)) {
        return std::nullopt;
    }
    const QVariant v = value(key);
    // An INI file writes an empty list as an invalid value and gives a one-element list back as
    // a plain text.
    if (!v.isValid() || v.isNull()) {
        return QStringList();
    }
    if (v.typeId() == QMetaType::QStringList) {
        return v.toStringList();
    }
    if (v.typeId() == QMetaType::QString) {
        return QStringList { v.toString() };
    }
    throw PreferenceFormatError(key, QStringLiteral("is not a list of texts"));
}

struct SettingsPreferencesStore::Impl
{
    explicit Impl(const QString &path)
        : settings(path, QSettings::IniFormat)
    { }
    QSettings settings;
};

SettingsPreferencesStore::SettingsPreferencesStore(QString filePath)
    : m_path(std::move(filePath))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_impl = std::make_unique<Impl>(m_path);
}

SettingsPreferencesStore::~SettingsPreferencesStore() = default;

QString SettingsPreferencesStore::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferences.ini"));
}

QVariant SettingsPreferencesStore::value(const QString &key) const
{
    return m_impl->settings.value(key);
}

bool SettingsPreferencesStore::contains(const QString &key) const
{
    return m_impl->settings.contains(key);
}

bool SettingsPreferencesStore::setValue(const QString &key, const QVariant &value)
{
    if (!m_impl->settings.isWritable()) {
        return false;
    }
    m_impl->settings.setValue(key, value);
    return commit();
}

bool SettingsPreferencesStore::remove(const QString &key)
{
    if (!m_impl->settings.isWritable()) {
        return false;
    }
    m_impl->settings.remove(key);
    return commit();
}

void SettingsPreferencesStore::reload()
{
    m_impl->settings.sync();
}

bool SettingsPreferencesStore::commit()
{
    m_impl->settings.sync();
    if (m_impl->settings.status() == QSettings::NoError) {
        // The file holds customer details of unsent print jobs: readable by this user only.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        return true;
    }
    // QSettings keeps its first error for good and holds the unsaved change; start again from
    // what the file really holds.
    m_impl = std::make_unique<Impl>(m_path);
    return false;
}

bool MemoryPreferencesStore::setValue(const QString &key, const QVariant &value)
{
    if (m_failWrites || key == m_failingKey) {
        return false;
    }
    ++m_writes;
    m_values.insert(key, value);
    return true;
}

bool MemoryPreferencesStore::remove(const QString &key)
{
    if (m_failWrites || key == m_failingKey) {
        return false;
    }
    ++m_writes;
    m_values.remove(key);
    return true;
}

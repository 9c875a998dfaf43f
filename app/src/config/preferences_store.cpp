#include "config/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

PreferenceFormatError::PreferenceFormatError(const QString &key, const QString &problem)
    : std::runtime_error(
        QStringLiteral("The stored preference \"%1\" %2.").arg(key, problem).toStdString())
    , m_key(key)
{ }

bool PreferencesStore::setValues(const QList<std::pair<QString, QVariant>> &values)
{
    for (const auto &[key, value] : values) {
        if (!setValue(key, value)) {
            return false;
        }
    }
    return true;
}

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

namespace {

QString tempPrefix(const QString &path)
{
    return QFileInfo(path).fileName() + QStringLiteral(".tmp-");
}

// A name beside `path` that no file has had in this run.
QString freshNameBeside(const QString &path)
{
    static std::atomic<quint64> counter { 0 };
    return QFileInfo(path).absoluteDir().filePath(
        tempPrefix(path) + QStringLiteral("%1-%2").arg(::getpid()).arg(++counter));
}

// What the file holds now. QSettings keeps what it read of a file by its name and trusts it while
// the file's size and time look unchanged, so the file is read under a name of its own (a second
// link to it) whenever that can be made.
QMap<QString, QVariant> readIniFile(const QString &path)
{
    const QString alias = freshNameBeside(path);
    const bool linked
        = ::link(QFile::encodeName(path).constData(), QFile::encodeName(alias).constData()) == 0;
    QMap<QString, QVariant> values;
    {
        QSettings file(linked ? alias : path, QSettings::IniFormat);
        for (const QString &key : file.allKeys()) {
            values.insert(key, file.value(key));
        }
    }
    if (linked) {
        ::unlink(QFile::encodeName(alias).constData());
    }
    return values;
}

// A value as the INI file writes it: a list of texts (a one-element list reads back as its text,
// an empty one as no value).
QStringList iniForm(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    if (value.typeId() == QMetaType::Bool) {
        return { value.toBool() ? QStringLiteral("true") : QStringLiteral("false") };
    }
    return { value.toString() };
}

bool readsBackAs(const QMap<QString, QVariant> &written, const QMap<QString, QVariant> &expected)
{
    if (written.keys() != expected.keys()) {
        return false;
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (iniForm(written.value(it.key())) != iniForm(it.value())) {
            return false;
        }
    }
    return true;
}

bool flushToDisk(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    return ::close(fd) == 0 && flushed;
}

} // namespace

SettingsPreferencesStore::SettingsPreferencesStore(QString filePath)
    : m_path(std::move(filePath))
{
    const QFileInfo info(m_path);
    QDir folder = info.absoluteDir();
    folder.mkpath(QStringLiteral("."));
    // Files a crash left in the middle of a write never took the file's place. This process's
    // own are writes under way (a store of the same file may write on another thread).
    const QString own = tempPrefix(m_path) + QStringLiteral("%1-").arg(::getpid());
    for (const QString &left :
        folder.entryList({ tempPrefix(m_path) + QLatin1Char('*') }, QDir::Files | QDir::Hidden)) {
        if (!left.startsWith(own)) {
            folder.remove(left);
        }
    }
    m_values = readIniFile(m_path);
}

SettingsPreferencesStore::~SettingsPreferencesStore() = default;

QString SettingsPreferencesStore::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferences.ini"));
}

QVariant SettingsPreferencesStore::value(const QString &key) const
{
    return m_values.value(key);
}

bool SettingsPreferencesStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

bool SettingsPreferencesStore::setValue(const QString &key, const QVariant &value)
{
    return rewrite([&](Values &values) { values.insert(key, value); });
}

bool SettingsPreferencesStore::setValues(const QList<std::pair<QString, QVariant>> &values)
{
    if (values.isEmpty()) {
        return true;
    }
    // One rewrite of the file for them all.
    return rewrite([&values](Values &next) {
        for (const auto &[key, value] : values) {
            next.insert(key, value);
        }
    });
}

bool SettingsPreferencesStore::remove(const QString &key)
{
    return rewrite([&](Values &values) {
        // A key names its group too, as QSettings::remove does.
        values.remove(key);
        const QString group = key + QLatin1Char('/');
        values.removeIf([&group](const auto &entry) { return entry.key().startsWith(group); });
    });
}

void SettingsPreferencesStore::reload()
{
    m_values = readIniFile(m_path);
}

bool SettingsPreferencesStore::rewrite(const std::function<void(Values &)> &change)
{
    Values next = readIniFile(m_path);
    change(next);
    // A fresh name each time: QSettings keeps what it wrote of a file by its name.
    const QString temp = freshNameBeside(m_path);
    {
        // Made empty first: with no values QSettings writes no file at all.
        QFile empty(temp);
        if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
    }
    bool written = false;
    Values expected; // under the keys as QSettings spells them
    {
        QSettings out(temp, QSettings::IniFormat);
        for (auto it = next.cbegin(); it != next.cend(); ++it) {
            out.setValue(it.key(), it.value());
        }
        out.sync();
        written = out.status() == QSettings::NoError;
        for (const QString &key : out.allKeys()) {
            expected.insert(key, out.value(key));
        }
    }
    // The INI writer can report success for a file a full disk cut short: only a file that
    // reads back as written, and reached the disk, takes the old one's place.
    const bool whole = written && readsBackAs(readIniFile(temp), expected)
        && QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner)
        && flushToDisk(temp, O_RDONLY)
        && ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData())
            == 0;
    if (!whole) {
        QFile::remove(temp);
        return false;
    }
    flushToDisk(QFileInfo(m_path).absolutePath(), O_RDONLY | O_DIRECTORY);
    m_values = std::move(expected);
    return true;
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

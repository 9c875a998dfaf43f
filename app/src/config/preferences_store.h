#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include <optional>
#include <stdexcept>
#include <utility>

// A stored value does not have the form its key needs. The message names the key.
class PreferenceFormatError : public std::runtime_error
{
public:
    PreferenceFormatError(const QString &key, const QString &problem);
    const QString &key() const { return m_key; }

private:
    QString m_key;
};

// The terminal's key-value preferences. Values are texts, booleans and text lists. Writes answer
// whether they reached the store; typed reads throw PreferenceFormatError for a value of the
// wrong form and give none for an absent key.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    // The stored value as it comes back (invalid when absent).
    virtual QVariant value(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;
    // False when the store refused the write.
    virtual bool setValue(const QString &key, const QVariant &value) = 0;
    // Writes the values in the order given, stopping at the first the store refuses (false
    // then). A store that writes all its values at each write writes them in one step instead:
    // all of them or, refused, none.
    virtual bool setValues(const QList<std::pair<QString, QVariant>> &values);
    virtual bool remove(const QString &key) = 0;
    // Picks up what another writer put into the backing storage since the last read.
    virtual void reload() { }

    std::optional<QString> text(const QString &key) const;
    std::optional<bool> flag(const QString &key) const;
    std::optional<QStringList> textList(const QString &key) const;

    bool setText(const QString &key, const QString &value) { return setValue(key, value); }
    bool setFlag(const QString &key, bool value) { return setValue(key, value); }
    bool setTextList(const QString &key, const QStringList &value) { return setValue(key, value); }
};

// Preferences in an INI file (QSettings' format). Every write makes the whole file anew beside
// it, reads it back, flushes it to the disk and only then puts it in the old file's place, so a
// full disk or a crash leaves the earlier file whole. A file that is not writable, or a write
// that does not read back as written, is reported as a refused write and changes nothing.
class SettingsPreferencesStore final : public PreferencesStore
{
public:
    explicit SettingsPreferencesStore(QString filePath);
    ~SettingsPreferencesStore() override;

    // preferences.ini in the application's configuration folder.
    static QString defaultFilePath();

    QVariant value(const QString &key) const override;
    bool contains(const QString &key) const override;
    bool setValue(const QString &key, const QVariant &value) override;
    bool setValues(const QList<std::pair<QString, QVariant>> &values) override;
    bool remove(const QString &key) override;
    void reload() override;

    const QString &filePath() const { return m_path; }

private:
    using Values = QMap<QString, QVariant>;
    // Reads the file again (another writer may have changed it), applies `change` and writes.
    bool rewrite(const std::function<void(Values &)> &change);

    QString m_path;
    Values m_values;
};

// Preferences in memory, for tests: values can be planted in any form and writes refused.
class MemoryPreferencesStore final : public PreferencesStore
{
public:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    bool setValue(const QString &key, const QVariant &value) override;
    bool remove(const QString &key) override;

    void setFailWrites(bool fail) { m_failWrites = fail; }
    // Refuses writes of this one key only.
    void setFailWritesOf(const QString &key) { m_failingKey = key; }
    const QMap<QString, QVariant> &values() const { return m_values; }
    int writeCount() const { return m_writes; }

private:
    QMap<QString, QVariant> m_values;
    bool m_failWrites = false;
    QString m_failingKey;
    int m_writes = 0;
};

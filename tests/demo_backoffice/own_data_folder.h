#pragma once

#include <QByteArray>
#include <QString>

// Points the per-user data folder, where the terminal keeps its menu cache, at a folder of the
// test's own while it lives: a cache left there by another test process (of another shop) would
// otherwise answer in place of the demo's documents.
class OwnDataFolder
{
public:
    explicit OwnDataFolder(const QString &path)
        : m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
        , m_previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path.toUtf8());
    }
    ~OwnDataFolder()
    {
        if (m_had) {
            qputenv("XDG_DATA_HOME", m_previous);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }
    OwnDataFolder(const OwnDataFolder &) = delete;
    OwnDataFolder &operator=(const OwnDataFolder &) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};

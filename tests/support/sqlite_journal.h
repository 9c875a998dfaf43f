#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace testing_support {

// The journal mode a database file is kept in ("wal", "delete"), read through a connection of
// its own: the mode is a property of the file, so every connection reports the same.
inline QString journalModeOf(const QString &path)
{
    const QString name = QStringLiteral("journal-mode-probe");
    QString mode;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next()) {
                mode = query.value(0).toString().toLower();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return mode;
}

} // namespace testing_support

#pragma once
// The document server's access trail as a test reads it back: every
// registration the server recorded, in the order it recorded them.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>

struct AccessEntry
{
    QString action;
    int page = 0;
    bool operator==(const AccessEntry &other) const { return action == other.action && page == other.page; }
};

inline QList<AccessEntry> accessTrail(const QString &databaseFile, const QString &user)
{
    QList<AccessEntry> entries;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT action, page FROM access_log WHERE user = ? ORDER BY id"));
            query.addBindValue(user);
            if (query.exec()) {
                while (query.next())
                    entries.append({query.value(0).toString(), query.value(1).toInt()});
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return entries;
}

// One registration waits for its answer before the next is sent, so a
// repeat caused by a lost answer follows its original directly.
inline QList<AccessEntry> withoutRepeats(const QList<AccessEntry> &entries, int *repeats = nullptr)
{
    QList<AccessEntry> out;
    int count = 0;
    for (const AccessEntry &entry : entries) {
        if (!out.isEmpty() && out.constLast() == entry) {
            ++count;
            continue;
        }
        out.append(entry);
    }
    if (repeats)
        *repeats = count;
    return out;
}

inline QStringList describe(const QList<AccessEntry> &entries)
{
    QStringList out;
    for (const AccessEntry &entry : entries)
        out << QStringLiteral("%1 %2").arg(entry.action).arg(entry.page);
    return out;
}

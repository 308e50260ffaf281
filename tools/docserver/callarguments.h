#pragma once
// Checks the positional arguments of one call against what the method takes
// and reads them, so that a call with a wrong count or type ends in a fault
// that says which argument was wrong, never in a guess.

#include "docserver/callresult.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class CallArguments
{
public:
    CallArguments(const QString &method, const QVariantList &arguments);

    // Each reader returns false after recording the first problem found.
    bool count(int expected);
    bool url(int index, QUrl *value);
    bool page(int index, int *value);
    bool integer(int index, qint64 *value);
    bool text(int index, QString *value);
    bool flag(int index, bool *value);
    bool map(int index, QVariantMap *value);
    // A list of decimal page numbers, as strings.
    bool pages(int index, QList<int> *value);

    // The fault for the first problem found.
    CallResult fault() const;

    // Reads a page list held in any value (also inside maps).
    static bool parsePages(const QVariant &value, QList<int> *pages);
    // The other way: page numbers as the decimal strings the viewer reads.
    static QStringList pageStrings(const QList<int> &pages);

private:
    bool wrong(int index, const char *expected);

    QString m_method;
    QVariantList m_arguments;
    QString m_problem;
};

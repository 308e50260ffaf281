#include "docserver/callarguments.h"

#include <QStringList>

#include <algorithm>
#include <climits>

CallArguments::CallArguments(const QString &method, const QVariantList &arguments)
    : m_method(method)
    , m_arguments(arguments)
{
}

bool CallArguments::wrong(int index, const char *expected)
{
    if (m_problem.isEmpty()) {
        m_problem = QStringLiteral("\"%1\": argument %2 must be %3")
                        .arg(m_method)
                        .arg(index + 1)
                        .arg(QLatin1String(expected));
    }
    return false;
}

bool CallArguments::count(int expected)
{
    if (m_arguments.size() == expected)
        return true;
    m_problem = QStringLiteral("\"%1\" takes %2 argument(s), not %3")
                    .arg(m_method)
                    .arg(expected)
                    .arg(m_arguments.size());
    return false;
}

bool CallArguments::url(int index, QUrl *value)
{
    const QVariant &v = m_arguments.at(index);
    if (v.metaType().id() != QMetaType::QUrl)
        return wrong(index, "a document URL");
    *value = v.toUrl();
    return true;
}

bool CallArguments::integer(int index, qint64 *value)
{
    const QVariant &v = m_arguments.at(index);
    const int type = v.metaType().id();
    if (type != QMetaType::Int && type != QMetaType::UInt)
        return wrong(index, "an integer");
    *value = type == QMetaType::Int ? qint64(v.toInt()) : qint64(v.toUInt());
    return true;
}

bool CallArguments::page(int index, int *value)
{
    qint64 number = 0;
    if (!integer(index, &number))
        return false;
    if (number < 1 || number > INT_MAX)
        return wrong(index, "a page number from 1");
    *value = int(number);
    return true;
}

bool CallArguments::text(int index, QString *value)
{
    const QVariant &v = m_arguments.at(index);
    if (v.metaType().id() != QMetaType::QString)
        return wrong(index, "a string");
    *value = v.toString();
    return true;
}

bool CallArguments::flag(int index, bool *value)
{
    const QVariant &v = m_arguments.at(index);
    if (v.metaType().id() != QMetaType::Bool)
        return wrong(index, "true or false");
    *value = v.toBool();
    return true;
}

bool CallArguments::map(int index, QVariantMap *value)
{
    const QVariant &v = m_arguments.at(index);
    if (v.metaType().id() != QMetaType::QVariantMap)
        return wrong(index, "a map");
    *value = v.toMap();
    return true;
}

bool CallArguments::pages(int index, QList<int> *value)
{
    if (!parsePages(m_arguments.at(index), value))
        return wrong(index, "a list of page numbers");
    return true;
}

bool CallArguments::parsePages(const QVariant &value, QList<int> *pages)
{
    QStringList texts;
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList) {
        texts = value.toStringList();
    } else if (type == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList()) {
            if (item.metaType().id() != QMetaType::QString)
                return false;
            texts.append(item.toString());
        }
    } else {
        return false;
    }
    pages->clear();
    for (const QString &t : texts) {
        bool ok = false;
        const int page = t.trimmed().toInt(&ok);
        if (!ok || page < 1)
            return false;
        pages->append(page);
    }
    std::sort(pages->begin(), pages->end());
    pages->erase(std::unique(pages->begin(), pages->end()), pages->end());
    return true;
}

QStringList CallArguments::pageStrings(const QList<int> &pages)
{
    QStringList strings;
    strings.reserve(pages.size());
    for (int page : pages)
        strings.append(QString::number(page));
    return strings;
}

CallResult CallArguments::fault() const
{
    return CallResult::fault(CallResult::BadCall, m_problem);
}

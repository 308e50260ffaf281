#include "document/searchresult.h"

#include "remoting/valuecodec.h"

#include <QDataStream>

#include <climits>

void SearchResult::registerType()
{
    // Once per process: every document and the server's search service ask.
    static const bool registered = [] {
        qRegisterMetaType<SearchResult>("SearchResult");
        // Search answers travel inside server responses.
        Remoting::ValueCodec::registerUserType(QMetaType::fromType<SearchResult>());
        return true;
    }();
    Q_UNUSED(registered);
}

QDataStream &operator<<(QDataStream &out, const SearchResult &result)
{
    out << qint32(result.size());
    for (auto it = result.constEnd(); it != result.constBegin();) {
        --it;
        out << qint32(it.key()) << quint32(it.value().size());
        for (const QString &fragment : it.value())
            out << fragment;
    }
    return out;
}

namespace {

// Steps over one string of the stream form without making it.
void skipString(QDataStream &in)
{
    quint32 length = 0;
    in >> length;
    if (in.status() != QDataStream::Ok || length == 0xFFFFFFFFu)
        return;
    if (length > quint32(INT_MAX) || in.skipRawData(int(length)) != int(length))
        in.setStatus(QDataStream::ReadPastEnd);
}

} // namespace

QDataStream &operator>>(QDataStream &in, SearchResult &result)
{
    result.clear();
    result.setCut(false);
    qint32 count = 0;
    in >> count;
    int hits = 0;
    // Nothing is reserved from the counts: a short or hostile stream ends in
    // a read error after at most as many steps as it has bytes.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 page = 0;
        quint32 fragmentCount = 0;
        in >> page >> fragmentCount;
        QStringList fragments;
        bool skipped = false;
        for (quint32 f = 0; f < fragmentCount && in.status() == QDataStream::Ok; ++f) {
            if (in.atEnd())
                break;
            if (hits >= SearchResult::MaxHits) {
                skipString(in);
                skipped = true;
                continue;
            }
            QString fragment;
            in >> fragment;
            fragments.append(fragment);
            ++hits;
        }
        if (fragmentCount == 0) {
            // A page without fragments is a hit of its own.
            skipped = hits >= SearchResult::MaxHits;
            if (!skipped)
                ++hits;
        }
        if (skipped)
            result.setCut(true);
        if (!skipped || !fragments.isEmpty())
            result.insert(page, fragments);
    }
    if (in.status() != QDataStream::Ok) {
        result.clear();
        result.setCut(false);
    }
    return in;
}

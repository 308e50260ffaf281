#pragma once
// The pages on which a server search found a word, each with the text
// fragments to list for it; travels in variants, queued signals and server
// responses under the type name "SearchResult".

#include <QMetaType>
#include <QMultiMap>
#include <QStringList>

class QDataStream;

class SearchResult : public QMultiMap<int, QStringList>
{
public:
    using QMultiMap<int, QStringList>::QMultiMap;
    SearchResult() = default;

    // Registers the type and its stream form with the variant type system
    // and admits it to the wire encoding; safe to call more than once.
    static void registerType();
};

// Entries go out from the highest page number to the lowest. Reading keeps
// every entry, repeated pages included, and yields the empty map when the
// stream fails.
QDataStream &operator<<(QDataStream &out, const SearchResult &result);
QDataStream &operator>>(QDataStream &in, SearchResult &result);

Q_DECLARE_METATYPE(SearchResult)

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

    // Fragments (a page without any counts as one) read at most: a server
    // answering with a million hits would otherwise cost gigabytes, and no
    // reader looks through more than this.
    static constexpr int MaxHits = 10000;
    // Whether reading left out hits beyond MaxHits.
    bool isCut() const { return m_cut; }
    void setCut(bool cut) { m_cut = cut; }

private:
    bool m_cut = false;
};

// Entries go out from the highest page number to the lowest. Reading keeps
// every entry up to MaxHits hits, repeated pages included, and walks over
// the rest without keeping it (the result is then cut); it yields the empty
// map when the stream fails.
QDataStream &operator<<(QDataStream &out, const SearchResult &result);
QDataStream &operator>>(QDataStream &in, SearchResult &result);

Q_DECLARE_METATYPE(SearchResult)

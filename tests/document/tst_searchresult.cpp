#include "document/searchresult.h"

#include "remoting/fault.h"
#include "remoting/responsemessage.h"
#include "remoting/valuecodec.h"

#include <QStandardPaths>
#include <QtTest>

namespace {

QByteArray streamed(const SearchResult &result)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_4);
    out << result;
    return bytes;
}

SearchResult read(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_4);
    SearchResult result{{99, {QStringLiteral("stale")}}};
    in >> result;
    return result;
}

// Hand-written stream of the form the server sends.
struct Writer
{
    QByteArray bytes;
    QDataStream out{&bytes, QIODevice::WriteOnly};
    Writer() { out.setVersion(QDataStream::Qt_4_4); }
    Writer &count(qint32 n) { out << n; return *this; }
    Writer &entry(qint32 page, const QStringList &fragments)
    {
        out << page << quint32(fragments.size());
        for (const QString &f : fragments)
            out << f;
        return *this;
    }
};

} // namespace

class tst_SearchResult : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        SearchResult::registerType();
    }

    void writesHighestPageFirst()
    {
        const SearchResult result{{3, {QStringLiteral("a <b>word</b>")}},
                                  {10, {QStringLiteral("x"), QStringLiteral("y")}}};
        const QByteArray expected = Writer()
                                        .count(2)
                                        .entry(10, {QStringLiteral("x"), QStringLiteral("y")})
                                        .entry(3, {QStringLiteral("a <b>word</b>")})
                                        .bytes;
        QCOMPARE(streamed(result), expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<SearchResult>("result");
        QTest::newRow("empty") << SearchResult();
        QTest::newRow("pages") << SearchResult{{1, {QStringLiteral("one")}},
                                               {7, {QString(), QStringLiteral("<i>ä</i>")}},
                                               {12, {}}};
        SearchResult repeated;
        repeated.insert(4, {QStringLiteral("first")});
        repeated.insert(4, {QStringLiteral("second")});
        QTest::newRow("repeated page") << repeated;
    }

    void roundTrip()
    {
        QFETCH(SearchResult, result);
        const SearchResult back = read(streamed(result));
        QCOMPARE(back, result);
        QCOMPARE(back.values(4), result.values(4));
    }

    void readsAnyOrderAndRepeats()
    {
        const SearchResult result = read(Writer()
                                             .count(3)
                                             .entry(2, {QStringLiteral("b")})
                                             .entry(9, {QStringLiteral("c")})
                                             .entry(2, {QStringLiteral("a")})
                                             .bytes);
        QCOMPARE(result.size(), 3);
        QCOMPARE(result.count(2), 2);
        QCOMPARE(result.value(9), QStringList{QStringLiteral("c")});
    }

    void brokenStream_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("count without entries") << Writer().count(2).entry(1, {QStringLiteral("a")}).bytes;
        QTest::newRow("huge count") << Writer().count(0x7fffffff).bytes;
        QByteArray cut = Writer().count(1).entry(5, {QStringLiteral("abcdef")}).bytes;
        cut.chop(3);
        QTest::newRow("string cut short") << cut;
    }

    void brokenStream()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(read(bytes), SearchResult());
    }

    void fragmentListEndingWithTheStream()
    {
        // The last list may announce more fragments than the stream holds.
        QByteArray bytes = Writer().count(1).bytes;
        QDataStream out(&bytes, QIODevice::Append);
        out.setVersion(QDataStream::Qt_4_4);
        out << qint32(6) << quint32(3) << QStringLiteral("only");
        QCOMPARE(read(bytes), (SearchResult{{6, {QStringLiteral("only")}}}));
    }

    // Past the limit hits are walked over, not kept: what follows the
    // result is read as if nothing had been left out.
    void hitsPastTheLimitAreCut_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("fragmentsPerPage");
        QTest::addColumn<int>("keptPages");
        QTest::addColumn<bool>("cut");
        QTest::newRow("exactly the limit") << SearchResult::MaxHits << 1 << SearchResult::MaxHits << false;
        QTest::newRow("one more") << SearchResult::MaxHits + 1 << 1 << SearchResult::MaxHits << true;
        QTest::newRow("a million") << 1000000 << 1 << SearchResult::MaxHits << true;
        QTest::newRow("pages without fragments") << 20000 << 0 << SearchResult::MaxHits << true;
        QTest::newRow("limit inside a page") << 3 << 6000 << 2 << true;
    }
    void hitsPastTheLimitAreCut()
    {
        QFETCH(int, pages);
        QFETCH(int, fragmentsPerPage);
        QFETCH(int, keptPages);
        QFETCH(bool, cut);
        Writer writer;
        writer.count(pages);
        const QStringList fragments(fragmentsPerPage, QStringLiteral("a <b>hit</b>"));
        for (int page = 1; page <= pages; ++page)
            writer.entry(page, fragments);
        writer.out << qint32(0x5eed);

        QDataStream in(writer.bytes);
        in.setVersion(QDataStream::Qt_4_4);
        SearchResult result;
        in >> result;
        qint32 after = 0;
        in >> after;
        QCOMPARE(after, 0x5eed);
        QCOMPARE(result.uniqueKeys().size(), keptPages);
        QCOMPARE(result.isCut(), cut);
        qsizetype hits = 0;
        for (const QStringList &list : std::as_const(result))
            hits += qMax<qsizetype>(1, list.size());
        QVERIFY(hits <= SearchResult::MaxHits);
    }

    // Inside a server's answer the cut result is followed by the rest of the
    // message, which is read whole.
    void cutResultInsideAnAnswer()
    {
        const SearchResult placeholder{{1, {QStringLiteral("x")}}};
        const Remoting::Fault fault(7, QStringLiteral("after the hits"));
        QByteArray body = Remoting::ValueCodec::encode(
            QVariant::fromValue(Remoting::ResponseMessage(QVariant::fromValue(placeholder), {QVariant::fromValue(fault)})));
        Writer million;
        million.count(1000000);
        for (int page = 1; page <= 1000000; ++page)
            million.entry(page, {QStringLiteral("hit")});
        const QByteArray small = streamed(placeholder);
        QVERIFY(body.count(small) == 1);
        body.replace(small, million.bytes);

        QVariant decoded;
        QVERIFY(Remoting::ValueCodec::decode(body, &decoded));
        const auto response = decoded.value<Remoting::ResponseMessage>();
        const auto result = response.result().value<SearchResult>();
        QCOMPARE(result.size(), SearchResult::MaxHits);
        QVERIFY(result.isCut());
        QCOMPARE(response.faults().value(0).value<Remoting::Fault>().message(), fault.message());
    }

    void travelsInVariants()
    {
        const SearchResult result{{2, {QStringLiteral("hit")}}};
        const QVariant v = QVariant::fromValue(result);
        QCOMPARE(QMetaType::fromName("SearchResult"), QMetaType::fromType<SearchResult>());
        QCOMPARE(v.value<SearchResult>(), result);
    }
};

QTEST_GUILESS_MAIN(tst_SearchResult)
#include "tst_searchresult.moc"

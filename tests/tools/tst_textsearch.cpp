// Search on the sample book: the pages a word is on, fragments with the hit
// marked, the read-level limit, and word boxes in shown-page points.

#include "docserver/pdfdocument.h"
#include "docserver/textsearch.h"
#include "samplebook.h"

#include <QStandardPaths>
#include <QTest>

namespace {

const QString SampleBookFile = QStringLiteral(VELLUMO_SAMPLES_DIR "/documents/book.pdf");

} // namespace

class tst_TextSearch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TextSearch> m_search;
    QList<QSizeF> m_sizes;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        m_search = TextSearch::open(SampleBookFile, &error);
        QVERIFY2(m_search, qPrintable(error));
        std::unique_ptr<PdfDocument> pdf = PdfDocument::open(SampleBookFile, &error);
        QVERIFY2(pdf, qPrintable(error));
        m_sizes = pdf->pageSizes();
    }

    void findsThePagesOfAWordWithMarkedFragments()
    {
        const QMap<int, QStringList> hits = m_search->search(QStringLiteral("LightHouse"), SampleBook::PageCount);
        QCOMPARE(hits.keys(), SampleBook::lighthousePages());
        QCOMPARE(hits.value(17).size(), 2);
        for (const QStringList &fragments : hits) {
            for (const QString &fragment : fragments) {
                QCOMPARE(fragment.count(QLatin1String("<b>lighthouse</b>")), 1);
                // Context on both sides, a few words each.
                const QStringList sides = fragment.split(QStringLiteral("<b>lighthouse</b>"));
                QVERIFY2(sides.at(0).split(' ', Qt::SkipEmptyParts).size() >= 2, qPrintable(fragment));
                QVERIFY2(sides.at(1).split(' ', Qt::SkipEmptyParts).size() >= 2, qPrintable(fragment));
                QVERIFY(sides.at(0).split(' ', Qt::SkipEmptyParts).size() <= TextSearch::ContextWords + 1);
            }
        }
        QVERIFY(hits.value(3).first().contains(QLatin1String("keeper of the <b>lighthouse</b> wrote")));
    }

    void searchesOnlyUpToTheLastReadablePage()
    {
        const QMap<int, QStringList> hits = m_search->search(QStringLiteral("lighthouse"), 20);
        QCOMPARE(hits.keys(), (QList<int>{3, 17}));
        QVERIFY(m_search->search(QStringLiteral("lighthouse"), 0).isEmpty());
    }

    void findsNothingForEmptyOrUnknownWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("not in the book") << QStringLiteral("zeppelin");
        QTest::newRow("longer than any word") << QString(TextSearch::MaxWordLength + 1, QLatin1Char('a'));
        QTest::newRow("markup") << QStringLiteral("<b>");
    }

    void findsNothingForEmptyOrUnknownWords()
    {
        QFETCH(QString, word);
        QVERIFY(m_search->search(word, SampleBook::PageCount).isEmpty());
        QVERIFY(m_search->rectangles(3, word).isEmpty());
    }

    void givesWordBoxesInShownPagePoints()
    {
        const QList<QRectF> boxes = m_search->rectangles(17, QStringLiteral("lighthouse"));
        QCOMPARE(boxes.size(), 2);
        const QRectF page(QPointF(0, 0), m_sizes.at(16));
        for (const QRectF &box : boxes) {
            QVERIFY(page.contains(box));
            QVERIFY(box.width() > box.height()); // a word on a line
        }
        // Top-left origin: the first hit (first paragraph) is above the second.
        QVERIFY(boxes.at(0).top() < boxes.at(1).top());
        QVERIFY(boxes.at(0).top() < page.height() / 2);
    }

    void givesBoxesOnATurnedPageAsTheReaderSeesIt()
    {
        const QList<QRectF> boxes = m_search->rectangles(SampleBook::RotatedPage, SampleBook::rotatedWord());
        QCOMPARE(boxes.size(), 1);
        const QSizeF shown = m_sizes.at(SampleBook::RotatedPage - 1);
        QVERIFY(shown.width() > shown.height());
        QVERIFY(QRectF(QPointF(0, 0), shown).contains(boxes.first()));
        // The line runs down the turned page.
        QVERIFY(boxes.first().height() > boxes.first().width());
    }

    void findsTextOnTheLandscapePageButNotInScans()
    {
        QCOMPARE(m_search->search(SampleBook::landscapeWord(), SampleBook::PageCount).keys(),
                 QList<int>{SampleBook::LandscapePage});
        // The scans are pictures: their words are not text.
        const QMap<int, QStringList> hits = m_search->search(QStringLiteral("the"), SampleBook::PageCount);
        QVERIFY(hits.contains(2));
        QVERIFY(!hits.contains(SampleBook::FirstScanPage));
        QVERIFY(hits.value(2).size() <= TextSearch::MaxFragmentsPerPage);
    }
};

QTEST_GUILESS_MAIN(tst_TextSearch)
#include "tst_textsearch.moc"

// Search fragments as servers send them, and as a hostile one might: the
// bold around the hit is the only markup that survives, entities are
// decoded once, and everything else is shown literally.

#include "document/fragmentmarkup.h"

#include <QtTest>

class tst_FragmentMarkup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convert_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("rich");
        QTest::addColumn<QString>("plain");
        QTest::newRow("as servers send it") << "keeper of the <b>lighthouse</b> &amp; &quot;boat&quot;"
                                            << "keeper of the <b>lighthouse</b> &amp; &quot;boat&quot;"
                                            << "keeper of the lighthouse & \"boat\"";
        QTest::newRow("escaped markup stays text") << "a &lt;img src=x&gt; b <b>hit</b>"
                                                   << "a &lt;img src=x&gt; b <b>hit</b>"
                                                   << "a <img src=x> b hit";
        QTest::newRow("raw image") << "<img src=\"/dev/zero\">"
                                   << "&lt;img src=&quot;/dev/zero&quot;&gt;"
                                   << "<img src=\"/dev/zero\">";
        QTest::newRow("raw link and style") << "<a href='x'>y</a><style>p{}</style>"
                                            << "&lt;a href='x'&gt;y&lt;/a&gt;&lt;style&gt;p{}&lt;/style&gt;"
                                            << "<a href='x'>y</a><style>p{}</style>";
        QTest::newRow("bold in capitals") << "<B>Hit</B>" << "<b>Hit</b>" << "Hit";
        QTest::newRow("bold left open") << "an <b>open" << "an <b>open</b>" << "an open";
        QTest::newRow("stray closing") << "close</b> x" << "close x" << "close x";
        QTest::newRow("nested bold") << "<b><b>x</b></b>y" << "<b>x</b>y" << "xy";
        QTest::newRow("bold with attributes") << "<b style='x'>y</b>" << "&lt;b style='x'&gt;y" << "<b style='x'>y";
        QTest::newRow("decoded once") << "&amp;lt;b&amp;gt;" << "&amp;lt;b&amp;gt;" << "&lt;b&gt;";
        QTest::newRow("character references") << "&#65;&#x42;&#X43;&nbsp;&apos;"
                                              << QString("ABC") + QChar(0xA0) + "'"
                                              << QString("ABC") + QChar(0xA0) + "'";
        QTest::newRow("beyond the BMP") << "&#x1F600;" << QString::fromUcs4(U"\U0001F600")
                                        << QString::fromUcs4(U"\U0001F600");
        QTest::newRow("no entities") << "&foo; &#0; &#xD800; &#1114112; &#-5; &# ; & alone &"
                                     << "&amp;foo; &amp;#0; &amp;#xD800; &amp;#1114112; &amp;#-5; &amp;# ; &amp; alone &amp;"
                                     << "&foo; &#0; &#xD800; &#1114112; &#-5; &# ; & alone &";
        QTest::newRow("empty") << "" << "" << "";
    }
    void convert()
    {
        QFETCH(QString, fragment);
        QFETCH(QString, rich);
        QFETCH(QString, plain);
        QCOMPARE(FragmentMarkup::toRichText(fragment), rich);
        QCOMPARE(FragmentMarkup::toPlainText(fragment), plain);
    }
};

QTEST_APPLESS_MAIN(tst_FragmentMarkup)
#include "tst_fragmentmarkup.moc"

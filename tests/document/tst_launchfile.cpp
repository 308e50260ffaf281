#include "document/launchfile.h"

#include <QCryptographicHash>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

const QByteArray sampleXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<anything>\n"
    "  <LMserver_path>docs.library.example:9000</LMserver_path>\n"
    "  <container_id>/books/sample.pdf</container_id>\n"
    "  <login>reader</login>\n"
    "  <password>s3cret</password>\n"
    "  <LMMajorVersion>2</LMMajorVersion>\n"
    "  <start_page>7</start_page>\n"
    "  <search_words>river</search_words>\n"
    "  <basket_pages>1,,3,</basket_pages>\n"
    "  <is_print>true</is_print>\n"
    "  <print_pages>4,4,2</print_pages>\n"
    "</anything>\n";

QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray launch(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?><vmo>" + body + "</vmo>";
}

} // namespace

class tst_LaunchFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plainXml()
    {
        const LaunchFile file = LaunchFile::fromBytes(sampleXml);
        QCOMPARE(file.status(), LaunchFile::Ok);
        const QUrl url = file.url();
        QVERIFY(url.scheme().isEmpty());
        QCOMPARE(url.host(), QStringLiteral("docs.library.example"));
        QCOMPARE(url.port(), 9000);
        QCOMPARE(url.path(), QStringLiteral("/books/sample.pdf"));
        QCOMPARE(url.userName(), QStringLiteral("reader"));
        QCOMPARE(url.password(), QStringLiteral("s3cret"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems(),
                 (QList<QPair<QString, QString>>{{"version", "2"}, {"source", md5(sampleXml)}}));
        const QVariantMap parameters = file.openParameters();
        QCOMPARE(parameters.value("start_page"), QVariant(7));
        QCOMPARE(parameters.value("search_words"), QVariant("river"));
        QCOMPARE(parameters.value("basket_pages").toStringList(), (QStringList{"1", "3"}));
        QCOMPARE(parameters.value("print_pages").toStringList(), (QStringList{"4", "4", "2"}));
    }

    void pdfLayoutDigestsOnlyTheXml()
    {
        const QByteArray pdf = "%PDF-1.4\n1 0 obj<<>>endobj\n<?xml not this one?>\n%%EOF\njunk\n";
        const LaunchFile file = LaunchFile::fromBytes(pdf + sampleXml);
        QCOMPARE(file.status(), LaunchFile::Ok);
        QCOMPARE(file.xml(), sampleXml);
        QCOMPARE(QUrlQuery(file.url()).queryItemValue("source"), md5(sampleXml));
        QCOMPARE(file.url().path(), QStringLiteral("/books/sample.pdf"));
    }

    void pdfWithoutXml_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no end marker") << QByteArray("%PDF-1.4\n<?xml version=\"1.0\"?><a/>");
        QTest::newRow("xml only before the end marker") << QByteArray("%PDF-1.4\n<?xml version=\"1.0\"?><a/>\n%%EOF\n");
    }
    void pdfWithoutXml()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(LaunchFile::fromBytes(bytes).status(), LaunchFile::NoXml);
    }

    void unreadableFile()
    {
        QCOMPARE(LaunchFile::read("/no/such/launch.vmo").status(), LaunchFile::CannotOpen);
    }

    void readsFromDisk()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("a.vmo"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sampleXml);
        f.close();
        const LaunchFile file = LaunchFile::read(f.fileName());
        QCOMPARE(file.status(), LaunchFile::Ok);
        QCOMPARE(file.bytes(), sampleXml);
    }

    void startPage_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QVariant>("startPage");
        QTest::newRow("zero") << QByteArray("<start_page>0</start_page>") << QVariant();
        QTest::newRow("letters") << QByteArray("<start_page>abc</start_page>") << QVariant();
        QTest::newRow("negative") << QByteArray("<start_page>-3</start_page>") << QVariant();
        QTest::newRow("missing") << QByteArray() << QVariant();
        QTest::newRow("twelve") << QByteArray("<start_page>12</start_page>") << QVariant(12);
    }
    void startPage()
    {
        QFETCH(QByteArray, element);
        QFETCH(QVariant, startPage);
        QCOMPARE(LaunchFile::fromBytes(launch(element)).openParameters().value("start_page"), startPage);
    }

    void optionalParameters()
    {
        // Present but empty search words still count; print pages need is_print.
        const QVariantMap parameters =
            LaunchFile::fromBytes(launch("<search_words/><print_pages>1,2</print_pages><is_print>TRUE</is_print>"))
                .openParameters();
        QVERIFY(parameters.contains("search_words"));
        QCOMPARE(parameters.value("search_words").toString(), QString());
        QVERIFY(!parameters.contains("print_pages"));
        QVERIFY(!parameters.contains("basket_pages"));
    }

    void loginReplacesTheAuthorityUser()
    {
        const QUrl url = LaunchFile::fromBytes(launch("<LMserver_path>someone:pw@docs.example</LMserver_path>"
                                                      "<login></login>"))
                             .url();
        QCOMPARE(url.host(), QStringLiteral("docs.example"));
        QVERIFY(url.userName().isEmpty());
        QVERIFY(url.password().isEmpty());
    }

    // Launch files as portals write them: relative paths, indentation,
    // empty credentials. Each still gives a valid address.
    void addressesFromOddFiles_data()
    {
        QTest::addColumn<QByteArray>("elements");
        QTest::addColumn<QString>("address");
        QTest::newRow("path without its slash")
            << QByteArray("<LMserver_path>docs.example</LMserver_path><container_id>books/a.pdf</container_id>"
                          "<login>reader</login><password>pw</password>")
            << QStringLiteral("//reader:pw@docs.example/books/a.pdf");
        QTest::newRow("white space around every text")
            << QByteArray("<LMserver_path>\n  docs.example:9000 </LMserver_path>\n"
                          "<container_id>\n\t/books/a.pdf\n</container_id><login> reader\n</login>"
                          "<password>\tpw </password><LMMajorVersion> 2 </LMMajorVersion>")
            << QStringLiteral("//reader:pw@docs.example:9000/books/a.pdf");
        QTest::newRow("empty login and password")
            << QByteArray("<LMserver_path>docs.example</LMserver_path><container_id>/a.pdf</container_id>"
                          "<login></login><password>  </password>")
            << QStringLiteral("//docs.example/a.pdf");
        QTest::newRow("no credentials at all")
            << QByteArray("<LMserver_path>docs.example</LMserver_path><container_id>a.pdf</container_id>")
            << QStringLiteral("//docs.example/a.pdf");
    }
    void addressesFromOddFiles()
    {
        QFETCH(QByteArray, elements);
        QFETCH(QString, address);
        const QUrl url = LaunchFile::fromBytes(launch(elements)).url();
        QVERIFY2(url.isValid(), qPrintable(url.errorString()));
        QCOMPARE(url.toString(QUrl::RemoveQuery), address);
        QCOMPARE(QUrlQuery(url).queryItemValue("version"), elements.contains("LMMajorVersion") ? "2" : "");
    }

    void oversizedFileIsRefusedUnread()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("huge.vmo"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sampleXml);
        QVERIFY(f.resize(LaunchFile::MaxBytes + 1));
        f.close();
        const LaunchFile file = LaunchFile::read(f.fileName());
        QCOMPARE(file.status(), LaunchFile::TooLarge);
        QVERIFY(file.bytes().isEmpty());
    }

    void brokenXmlGivesEmptyFields()
    {
        const LaunchFile file = LaunchFile::fromBytes("<?xml version=\"1.0\"?><vmo><container_id>/a.pdf</conta");
        QCOMPARE(file.status(), LaunchFile::Ok);
        QVERIFY(file.url().host().isEmpty());
        QVERIFY(file.url().path().isEmpty());
        QVERIFY(QUrlQuery(file.url()).hasQueryItem("version"));
    }

    void passwordsNeverReachTheLog()
    {
        const LaunchFile file = LaunchFile::fromBytes("%PDF-1.4\n%%EOF\n" + sampleXml);
        const QByteArray masked = file.maskedBytes();
        QVERIFY(!masked.contains("s3cret"));
        QVERIFY(masked.contains("<password>***</password>"));
        QCOMPARE(masked.size(), file.bytes().size() - 3);
        QVERIFY(masked.startsWith("%PDF-1.4\n%%EOF\n"));
        QVERIFY(!LaunchFile::loggable(file.url()).contains("s3cret"));
        QVERIFY(LaunchFile::loggable(file.url()).contains("reader@docs.library.example"));
    }

    // The logged copy is masked in the encoding the XML is read in; its
    // bytes outside the password stay as they were.
    void passwordsMaskedInTheFilesEncoding_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("byteOrderMark");
        QTest::newRow("UTF-8") << int(QStringConverter::Utf8) << false;
        QTest::newRow("UTF-16LE with mark") << int(QStringConverter::Utf16LE) << true;
        QTest::newRow("UTF-16BE without mark") << int(QStringConverter::Utf16BE) << false;
        QTest::newRow("UTF-32LE with mark") << int(QStringConverter::Utf32LE) << true;
    }
    void passwordsMaskedInTheFilesEncoding()
    {
        QFETCH(int, encoding);
        QFETCH(bool, byteOrderMark);
        const auto encoded = [&](const QString &text) {
            QStringEncoder encode(QStringConverter::Encoding(encoding),
                                  byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(encode(text));
        };
        const QString xml = QString::fromLatin1(
            launch("<LMserver_path>docs.example</LMserver_path><login>reader</login><password>s3cret</password>"));
        const LaunchFile file = LaunchFile::fromBytes(encoded(xml));
        QCOMPARE(file.url().password(), QStringLiteral("s3cret"));

        const QByteArray masked = file.maskedBytes();
        QCOMPARE(masked, encoded(QString(xml).replace(QLatin1String("s3cret"), QLatin1String("***"))));
        QCOMPARE(LaunchFile::fromBytes(masked).url().password(), QStringLiteral("***"));
    }
};

QTEST_GUILESS_MAIN(tst_LaunchFile)
#include "tst_launchfile.moc"

#include "document/launchfile.h"

#include <QCryptographicHash>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <sys/stat.h>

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

// The process's peak resident memory in kilobytes (VmHWM).
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Entities nested ten deep, each ten of the one below: a file of a few
// hundred bytes that would expand to 10^10 characters.
QByteArray entityBomb()
{
    QByteArray subset = "<!ENTITY e0 \"aaaaaaaaaa\">";
    for (int level = 1; level <= 10; ++level) {
        subset += "<!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            subset += "&e" + QByteArray::number(level - 1) + ";";
        subset += "\">";
    }
    return "<?xml version=\"1.0\"?><!DOCTYPE vmo [" + subset + "]><vmo><search_words>&e10;</search_words>"
           "<LMserver_path>docs.example</LMserver_path></vmo>";
}

QByteArray nested(int depth)
{
    return "<?xml version=\"1.0\"?>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

QByteArray printPages(int count)
{
    QByteArray pages = QByteArray("1,").repeated(count);
    pages.chop(1);
    return launch("<is_print>true</is_print><print_pages>" + pages + "</print_pages>");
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
        const OpenParameters parameters = file.openParameters();
        QCOMPARE(parameters.startPage, 7);
        QCOMPARE(parameters.searchWords, std::optional<QString>(QStringLiteral("river")));
        QCOMPARE(parameters.basketPages, std::optional<QStringList>(QStringList{"1", "3"}));
        QCOMPARE(parameters.printPages, std::optional<QStringList>(QStringList{"4", "4", "2"}));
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
        QTest::addColumn<int>("startPage");
        QTest::newRow("zero") << QByteArray("<start_page>0</start_page>") << 0;
        QTest::newRow("letters") << QByteArray("<start_page>abc</start_page>") << 0;
        QTest::newRow("negative") << QByteArray("<start_page>-3</start_page>") << 0;
        QTest::newRow("missing") << QByteArray() << 0;
        QTest::newRow("twelve") << QByteArray("<start_page>12</start_page>") << 12;
    }
    void startPage()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, startPage);
        QCOMPARE(LaunchFile::fromBytes(launch(element)).openParameters().startPage, startPage);
    }

    void optionalParameters()
    {
        // Present but empty search words still count; print pages need is_print.
        const OpenParameters parameters =
            LaunchFile::fromBytes(launch("<search_words/><print_pages>1,2</print_pages><is_print>TRUE</is_print>"))
                .openParameters();
        QVERIFY(parameters.searchWords);
        QCOMPARE(*parameters.searchWords, QString());
        QVERIFY(!parameters.printPages);
        QVERIFY(!parameters.basketPages);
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

    // Files that would make a reader expand entities or walk a deep tree
    // are refused, and say why; reading them costs no memory to speak of.
    void hostileFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("refusal");
        QTest::newRow("internal entities") << entityBomb() << int(LaunchFile::DocumentType);
        QTest::newRow("one entity referenced many times")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE vmo [<!ENTITY x \"") + QByteArray(4000, 'x')
                   + "\">]><vmo><search_words>" + QByteArray("&x;").repeated(5000) + "</search_words></vmo>"
            << int(LaunchFile::DocumentType);
        QTest::newRow("empty internal subset") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE vmo []><vmo/>")
                                               << int(LaunchFile::DocumentType);
        QTest::newRow("system identifier")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE vmo SYSTEM \"file:///dev/zero\"><vmo/>")
            << int(LaunchFile::DocumentType);
        QTest::newRow("public identifier")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE vmo PUBLIC \"-//x//y\" \"http://x.example/v.dtd\"><vmo/>")
            << int(LaunchFile::DocumentType);
        QTest::newRow("entities after a PDF")
            << QByteArray("%PDF-1.4\n%%EOF\n") + entityBomb() << int(LaunchFile::DocumentType);
        QTest::newRow("nested too deep") << nested(LaunchFile::MaxDepth + 1) << int(LaunchFile::TooDeep);
        QTest::newRow("nested as deep as 16 KB allow") << nested(16 * 1024 / 7) << int(LaunchFile::TooDeep);
        QTest::newRow("too many pages to print") << printPages(LaunchFile::MaxPrintPages + 1)
                                                 << int(LaunchFile::TooManyPrintPages);
    }
    void hostileFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        const qint64 peakBefore = peakKilobytes();
        const LaunchFile file = LaunchFile::fromBytes(bytes);
        QCOMPARE(file.status(), LaunchFile::Refused);
        QCOMPARE(int(file.refusal()), refusal);
        QVERIFY(file.url().isEmpty());
        QVERIFY(file.openParameters().isEmpty());
        // The file as read is still there for the log.
        QCOMPARE(file.bytes(), bytes);
        QVERIFY2(peakKilobytes() - peakBefore < 32 * 1024, "reading the file grew the process");
    }

    // What portals write still reads: a bare document type, a file at the
    // nesting limit, a print list at its limit, print pages unused.
    void harmlessFilesStillRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bare document type")
            << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE vmo>\n<vmo><LMserver_path>docs.example</LMserver_path>"
                          "<search_words>a &amp; b &#x41;</search_words></vmo>");
        QTest::newRow("as deep as allowed") << nested(LaunchFile::MaxDepth);
        QTest::newRow("print pages at the limit") << printPages(LaunchFile::MaxPrintPages);
        QTest::newRow("many print pages, printing off")
            << QByteArray(printPages(LaunchFile::MaxPrintPages + 1)).replace("<is_print>true", "<is_print>false");
    }
    void harmlessFilesStillRead()
    {
        QFETCH(QByteArray, bytes);
        const LaunchFile file = LaunchFile::fromBytes(bytes);
        QCOMPARE(file.status(), LaunchFile::Ok);
        QCOMPARE(file.refusal(), LaunchFile::NotRefused);
        if (QTest::currentDataTag() == QLatin1String("bare document type")) {
            QCOMPARE(file.url().host(), QStringLiteral("docs.example"));
            QCOMPARE(file.openParameters().searchWords.value_or(QString()), QStringLiteral("a & b A"));
        }
        if (QTest::currentDataTag() == QLatin1String("print pages at the limit"))
            QCOMPARE(file.openParameters().printPages.value_or(QStringList()).size(), LaunchFile::MaxPrintPages);
    }

    // The XML is held to tens of kilobytes, alone or after a PDF of a few
    // megabytes.
    void sizeLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        const QByteArray pdf = "%PDF-1.4\n" + QByteArray(1 << 20, ' ') + "\n%%EOF\n";
        const QByteArray padding = "<!--" + QByteArray(LaunchFile::MaxXmlBytes, '-') + "-->";
        QTest::newRow("XML within its limit") << sampleXml << int(LaunchFile::Ok);
        QTest::newRow("XML over its limit") << sampleXml + padding << int(LaunchFile::TooLarge);
        QTest::newRow("a megabyte of PDF, small XML") << pdf + sampleXml << int(LaunchFile::Ok);
        QTest::newRow("PDF with too much XML") << pdf + sampleXml + padding << int(LaunchFile::TooLarge);
        QTest::newRow("PDF over its limit")
            << "%PDF-1.4\n" + QByteArray(LaunchFile::MaxBytes, ' ') + "\n%%EOF\n" + sampleXml
            << int(LaunchFile::TooLarge);
    }
    void sizeLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const LaunchFile file = LaunchFile::fromBytes(bytes);
        QCOMPARE(int(file.status()), status);
        QCOMPARE(file.url().isEmpty(), status != LaunchFile::Ok);
    }

    // Only a regular file is read: a pipe with no writer would block the
    // open for good, and a device may never end. Each is refused unread,
    // without waiting.
    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe without a writer") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath("launch.vmo");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else
            path = QStringLiteral("/dev/zero");
        const LaunchFile file = LaunchFile::read(path);
        QCOMPARE(file.status(), LaunchFile::NotAFile);
        QVERIFY(file.bytes().isEmpty());
        QVERIFY(file.url().isEmpty());
    }

    // Masking keeps its meaning: the text of every complete password element
    // becomes "***", whatever stands around it; open tags without an end
    // stay as they are.
    void masking_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("masked");
        QTest::newRow("two elements") << QByteArray("<password>a</password><x/><password>bc</password>")
                                      << QByteArray("<password>***</password><x/><password>***</password>");
        QTest::newRow("attributes and spaces") << QByteArray("<password kind=\"x\">a</password \n>")
                                               << QByteArray("<password kind=\"x\">***</password \n>");
        QTest::newRow("empty stays empty") << QByteArray("<password></password>") << QByteArray("<password></password>");
        QTest::newRow("other element") << QByteArray("<passwords>a</passwords><password>b</password>")
                                       << QByteArray("<passwords>a</passwords><password>***</password>");
        QTest::newRow("false closing first") << QByteArray("<password>a</passwordx>b</password>")
                                             << QByteArray("<password>***</password>");
        QTest::newRow("opening without end") << QByteArray("<password <login>x</login>")
                                             << QByteArray("<password <login>x</login>");
        QTest::newRow("open tags in a comment, then the real one")
            << QByteArray("<!--") + QByteArray("<password>").repeated(3) + "--><password>s3cret</password>"
            << QByteArray("<!--<password>***</password>");
        QTest::newRow("open tags without any closing")
            << QByteArray("<!--") + QByteArray("<password>").repeated(3) + "-->"
            << QByteArray("<!--") + QByteArray("<password>").repeated(3) + "-->";
    }
    void masking()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, masked);
        QCOMPARE(LaunchFile::fromBytes(launch(bytes)).maskedBytes(), launch(masked));
    }

    // A comment full of opening tags once took seconds per hundred
    // kilobytes; now the mask of the whole file is one pass. The figure is
    // bench_launchfile's; here only the outcome.
    void commentFullOfPasswordTags()
    {
        const QByteArray pdf = "%PDF-1.4\n%" + QByteArray("<password>").repeated(100000) + "\n%%EOF\n";
        const QByteArray xml = launch("<!--" + QByteArray("<password>").repeated(5000)
                                      + "--><login>r</login><password>s3cret</password>");
        const LaunchFile file = LaunchFile::fromBytes(pdf + xml);
        QCOMPARE(file.status(), LaunchFile::Ok);
        QCOMPARE(file.url().password(), QStringLiteral("s3cret"));
        const QByteArray masked = file.maskedBytes();
        QVERIFY(!masked.contains("s3cret"));
        QVERIFY(masked.startsWith("%PDF-1.4\n%<password>***</password>"));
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

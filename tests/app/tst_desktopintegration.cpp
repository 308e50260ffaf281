// The installed program as the desktop sees it: a staged "cmake --install"
// puts the program, its data files, the menu entry, the launch-file type, the
// icons, the manual page and the AppStream metadata in place; the menu entry validates, the MIME package compiles,
// and launch files of both layouts are recognised by their ending.

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// The same executable, started as a child, answers what MIME type the
// desktop's data folders give a file: QMimeDatabase reads them only once.
const char MimeTypeOf[] = "--mime-type-of";

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromLocal8Bit(process.readAll()) + process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

} // namespace

class tst_DesktopIntegration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_stage;
    QString m_root; // the install prefix inside the stage

    QString installed(const QString &path) const { return m_root + QLatin1Char('/') + path; }

    // A desktop session that looks into the installed data folder first.
    QProcessEnvironment desktop(bool withInstalled) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_stage.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                           (withInstalled ? installed(QStringLiteral("share:")) : QString())
                               + QStringLiteral("/usr/local/share:/usr/share"));
        return environment;
    }

    QString mimeTypeOf(const QString &file, bool withInstalled) const
    {
        return run(QCoreApplication::applicationFilePath(), {QLatin1String(MimeTypeOf), file}, desktop(withInstalled))
            .output.trimmed();
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_stage.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_stage.isValid());
        QDir().mkpath(m_stage.filePath(QStringLiteral("home")));
        // DESTDIR stages every file, also those whose destination is absolute
        // (the data folder the program looks in is fixed when it is built).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), m_stage.filePath(QStringLiteral("stage")));
        const Run install = run(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(BUILD_DIR)},
                                environment);
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        m_root = m_stage.filePath(QStringLiteral("stage")) + QStringLiteral(INSTALL_PREFIX);
    }

    void filesInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << installed(QStringLiteral("bin/vellumo"));
        QTest::newRow("licence") << m_stage.filePath(QStringLiteral("stage" DATA_DIR "/license.txt"));
        QTest::newRow("German translation") << m_stage.filePath(QStringLiteral("stage" DATA_DIR "/Vellumo_de.qm"));
        QTest::newRow("Russian translation") << m_stage.filePath(QStringLiteral("stage" DATA_DIR "/Vellumo_ru.qm"));
        QTest::newRow("menu entry") << installed(QStringLiteral("share/applications/vellumo.desktop"));
        QTest::newRow("launch-file type") << installed(QStringLiteral("share/mime/packages/vellumo.xml"));
        QTest::newRow("icon") << installed(QStringLiteral("share/icons/hicolor/64x64/apps/vellumo.png"));
        QTest::newRow("small icon") << installed(QStringLiteral("share/icons/hicolor/16x16/apps/vellumo.png"));
        QTest::newRow("large icon") << installed(QStringLiteral("share/icons/hicolor/256x256/apps/vellumo.png"));
        QTest::newRow("scalable icon") << installed(QStringLiteral("share/icons/hicolor/scalable/apps/vellumo.svg"));
        QTest::newRow("manual page") << installed(QStringLiteral("share/man/man1/vellumo.1.gz"));
        QTest::newRow("AppStream metadata")
            << installed(QStringLiteral("share/metainfo/com.korvane.vellumo.metainfo.xml"));
        QTest::newRow("copyright") << installed(QStringLiteral("share/doc/vellumo/copyright"));
    }
    void filesInPlace()
    {
        QFETCH(QString, path);
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    }

    void menuEntryValidates()
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (tool.isEmpty())
            QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
        const QString entry = installed(QStringLiteral("share/applications/vellumo.desktop"));
        const Run result = run(tool, {entry});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QString()); // no warnings either
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("Exec=vellumo %f")));
        QVERIFY(lines.contains(QStringLiteral("MimeType=application/x-vellumo-launch;")));
        QVERIFY(lines.contains(QStringLiteral("Icon=vellumo")));
    }

    void mimePackageCompiles()
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (tool.isEmpty())
            QSKIP("update-mime-database is not installed (shared-mime-info)");
        const QString mime = installed(QStringLiteral("share/mime"));
        const Run update = run(tool, {mime}, desktop(true));
        QCOMPARE(update.exitCode, 0);
        QCOMPARE(update.output, QString()); // no complaints about the package
        QVERIFY(QFileInfo(mime + QStringLiteral("/application/x-vellumo-launch.xml")).isFile());
    }

    void launchFilesOfBothLayoutsAreRecognised_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withInstalled");
        QTest::addColumn<QString>("type");
        const QByteArray xml = "<?xml version=\"1.0\"?>\n<vmo>\n<container_id>/book.pdf</container_id>\n</vmo>\n";
        const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
        QTest::newRow("XML layout") << writeFile(QStringLiteral("plain.vmo"), xml) << true
                                    << QStringLiteral("application/x-vellumo-launch");
        QTest::newRow("PDF layout") << writeFile(QStringLiteral("pdf.vmo"), pdf + xml) << true
                                    << QStringLiteral("application/x-vellumo-launch");
        QTest::newRow("upper-case ending") << writeFile(QStringLiteral("PORTAL.VMO"), pdf + xml) << true
                                           << QStringLiteral("application/x-vellumo-launch");
        QTest::newRow("the same bytes as a PDF") << writeFile(QStringLiteral("pdf.pdf"), pdf + xml) << true
                                                 << QStringLiteral("application/pdf");
        // Without the installed package the PDF layout passes for a PDF.
        QTest::newRow("not installed") << m_stage.filePath(QStringLiteral("pdf.vmo")) << false
                                       << QStringLiteral("application/pdf");
    }
    void launchFilesOfBothLayoutsAreRecognised()
    {
        if (!QFileInfo::exists(installed(QStringLiteral("share/mime/mime.cache"))))
            QSKIP("no compiled MIME database (see mimePackageCompiles)");
        QFETCH(QString, file);
        QFETCH(bool, withInstalled);
        QFETCH(QString, type);
        QCOMPARE(mimeTypeOf(file, withInstalled), type);
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], MimeTypeOf) == 0) {
        QCoreApplication app(argc, argv);
        std::printf("%s\n", qPrintable(QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(argv[2])).name()));
        return 0;
    }
    QCoreApplication app(argc, argv);
    tst_DesktopIntegration test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopintegration.moc"

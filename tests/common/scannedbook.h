#pragma once
// Scanned books for the benchmarks, made by the sample generator for the run
// (they are too big to keep with the samples every build makes). The
// including target defines VELLUMO_SAMPLEGEN_EXE.
//
//     generateScannedBook(dir.filePath("scans.pdf"), 40, {"--dpi", "600", "--grey"});

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// file gets pages A4 scans; options are the generator's own (resolution,
// kind). False when the generator failed.
inline bool generateScannedBook(const QString &file, int pages, const QStringList &options = {})
{
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    generator.setProcessEnvironment(environment);
    generator.start(QStringLiteral(VELLUMO_SAMPLEGEN_EXE),
                    QStringList{QStringLiteral("--scan-book"), file, QString::number(pages)} + options);
    return generator.waitForFinished(600000) && generator.exitStatus() == QProcess::NormalExit
           && generator.exitCode() == 0;
}

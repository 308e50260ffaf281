#include "print/pdfmerger.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <vector>

namespace {

// Merges files into target: only the first page of each when firstOnly (the
// pages as they came), all pages otherwise (groups merged before). The
// sources are read from disk; the writer copies their streams as they are,
// one at a time.
void mergeFiles(const QStringList &files, bool firstOnly, const QString &target, const std::string &version)
{
    QPDF output;
    output.setSuppressWarnings(true);
    output.emptyPDF();
    QPDFPageDocumentHelper outputPages(output);
    // The copied pages refer to their sources' files until the output is
    // written.
    std::vector<std::shared_ptr<QPDF>> sources;
    sources.reserve(size_t(files.size()));
    for (const QString &file : files) {
        auto source = std::make_shared<QPDF>();
        source->setSuppressWarnings(true);
        source->processFile(QFile::encodeName(file).constData());
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*source).getAllPages();
        for (const QPDFPageObjectHelper &page : pages) {
            outputPages.addPage(page, false);
            if (firstOnly)
                break;
        }
        sources.push_back(std::move(source));
    }
    // The writer keeps the name's pointer, not a copy, until it is done.
    const QByteArray encodedName = QFile::encodeName(target);
    QPDFWriter writer(output, encodedName.constData());
    writer.setMinimumPDFVersion(version);
    // Streams go out as the server compressed them.
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
}

} // namespace

struct PdfMerger::Private {
    QTemporaryDir folder;
    QStringList pages;
    std::string version;
};

PdfMerger::PdfMerger()
    : d(new Private)
{
    if (d->folder.isValid())
        QDir(d->folder.path()).mkdir(QStringLiteral("pages"));
}

PdfMerger::~PdfMerger() = default;

bool PdfMerger::isValid() const
{
    return d->folder.isValid();
}

QString PdfMerger::folder() const
{
    return d->folder.isValid() ? d->folder.path() : QString();
}

bool PdfMerger::append(const QByteArray &pdf)
{
    if (!d->folder.isValid())
        return false;
    std::string version;
    try {
        // Read once here, so that a page the merge could not use stops the
        // job now rather than at its end.
        QPDF source;
        source.setSuppressWarnings(true);
        source.processMemoryFile("page", pdf.constData(), size_t(pdf.size()));
        if (QPDFPageDocumentHelper(source).getAllPages().empty())
            return false;
        version = source.getPDFVersion();
    } catch (const std::exception &) {
        return false;
    }
    QFile file(d->folder.filePath(QStringLiteral("pages/%1.pdf").arg(d->pages.size() + 1)));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(pdf) == pdf.size()
        && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    if (d->pages.isEmpty())
        d->version = version;
    d->pages << file.fileName();
    return true;
}

int PdfMerger::pageCount() const
{
    return int(d->pages.size());
}

bool PdfMerger::write(const QString &fileName, QString *error)
{
    if (d->pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("no page to write");
        return false;
    }
    QStringList files = d->pages;
    QStringList previousParts;
    try {
        // Groups of groups until one merge step can read them all, so a job
        // of any length keeps to GroupSize open files.
        for (int level = 1; files.size() > GroupSize; ++level) {
            QStringList parts;
            for (int first = 0; first < files.size(); first += GroupSize) {
                const QString part = d->folder.filePath(QStringLiteral("part-%1-%2.pdf").arg(level).arg(parts.size() + 1));
                mergeFiles(files.mid(first, GroupSize), level == 1, part, d->version);
                parts << part;
            }
            for (const QString &done : previousParts)
                QFile::remove(done);
            previousParts = parts;
            files = parts;
        }
        mergeFiles(files, previousParts.isEmpty(), fileName, d->version);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        QFile::remove(fileName);
        for (const QString &part : previousParts)
            QFile::remove(part);
        return false;
    }
    for (const QString &part : previousParts)
        QFile::remove(part);
    return true;
}

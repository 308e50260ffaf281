#include "print/pdfmerger.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QStringList>
#include "print/ownedfolder.h"

#include <exception>
#include <stdexcept>
#include <vector>

namespace {

// Merges the first page of each file into target. The sources are read
// from disk; the writer copies their streams as they are, one at a time.
void mergeFiles(const QStringList &files, const QString &target, const std::string &version)
{
    QPDF output;
    output.setSuppressWarnings(true);
    output.emptyPDF();
    QPDFPageDocumentHelper outputPages(output);
    // The copied pages refer to their sources until the output is written.
    std::vector<std::shared_ptr<QPDF>> sources;
    sources.reserve(size_t(files.size()));
    for (const QString &file : files) {
        auto input = std::make_shared<ClosedFileInputSource>(QFile::encodeName(file).constData());
        input->stayOpen(true);
        auto source = std::make_shared<QPDF>();
        source->setSuppressWarnings(true);
        source->processInputSource(input);
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*source).getAllPages();
        if (pages.empty())
            throw std::runtime_error("a page file without a page");
        outputPages.addPage(pages.front(), false);
        if (sources.size() >= size_t(PdfMerger::KeptOpen))
            input->stayOpen(false);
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
    // Removed at the next start of any viewer when this one dies mid-job.
    OwnedFolder folder{QDir::tempPath(), PdfMerger::FolderPrefix};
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
    try {
        mergeFiles(d->pages, fileName, d->version);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        QFile::remove(fileName);
        return false;
    }
    return true;
}

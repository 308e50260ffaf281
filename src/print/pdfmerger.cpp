#include "print/pdfmerger.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>

#include <cstring>
#include <exception>

struct PdfMerger::Private {
    std::unique_ptr<QPDF> output;
    std::string version;
    int pages = 0;
};

PdfMerger::PdfMerger()
    : d(new Private)
{
}

PdfMerger::~PdfMerger() = default;

bool PdfMerger::append(const QByteArray &pdf)
{
    try {
        // The source owns a copy of its bytes: the output refers to them for
        // the page's streams until it is written, while the parsed source
        // itself goes as soon as its page is copied.
        auto *buffer = new Buffer(size_t(pdf.size()));
        std::memcpy(buffer->getBuffer(), pdf.constData(), size_t(pdf.size()));
        QPDF source;
        source.setSuppressWarnings(true);
        source.processInputSource(std::make_shared<BufferInputSource>("page", buffer, true));
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        if (pages.empty())
            return false;
        if (!d->output) {
            d->output = std::make_unique<QPDF>();
            d->output->setSuppressWarnings(true);
            d->output->emptyPDF();
            d->version = source.getPDFVersion();
        }
        QPDFPageDocumentHelper(*d->output).addPage(pages.front(), false);
        ++d->pages;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

int PdfMerger::pageCount() const
{
    return d->pages;
}

bool PdfMerger::write(const QString &fileName, QString *error)
{
    if (!d->output) {
        if (error)
            *error = QStringLiteral("no page to write");
        return false;
    }
    try {
        // The writer keeps the name's pointer, not a copy, until it is done.
        const QByteArray encodedName = QFile::encodeName(fileName);
        QPDFWriter writer(*d->output, encodedName.constData());
        writer.setMinimumPDFVersion(d->version);
        // Streams go out as the server compressed them.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        QFile::remove(fileName);
        return false;
    }
}

#include "print/standardprintperformer.h"

#include "document/pagerenderer.h"
#include "document/rendercap.h"

#include <QFutureWatcher>
#include <QPrinter>
#include <QtConcurrent>

#include <algorithm>

namespace {

// The render box keeps pages sharp on paper while bounding the image to a
// few megabytes, whatever the printer's own resolution.
constexpr int BoxWidth = 1300;
constexpr int BoxHeight = 2000;

} // namespace

StandardPrintPerformer::StandardPrintPerformer(const QSharedPointer<QPrinter> &printer, QObject *parent)
    : AbstractPrintPerformer(parent)
    , m_printer(printer)
{
}

StandardPrintPerformer::~StandardPrintPerformer()
{
    // Destroyed mid-job (the reader aborted the task): the printer must not
    // be left with a painter on it, and the job must not go out.
    if (m_painter.isActive()) {
        m_printer->abort();
        if (m_painter.isActive())
            m_painter.end();
    }
}

QString StandardPrintPerformer::printerName() const
{
    return m_printer->printerName();
}

AbstractPrintPerformer *StandardPrintPerformer::clone() const
{
    return new StandardPrintPerformer(m_printer);
}

double StandardPrintPerformer::renderResolution(const QSizeF &sheetPixels, const QSizeF &pagePoints)
{
    if (pagePoints.width() <= 0 || pagePoints.height() <= 0 || sheetPixels.isEmpty())
        return 0;
    const QSizeF inches = pagePoints / 72.0;
    QSizeF target = sheetPixels.scaled(QSizeF(BoxWidth, BoxHeight), Qt::KeepAspectRatio);
    if (inches.width() > inches.height())
        target.transpose();
    // The page fits the sheet by the smaller ratio: the larger one would give
    // a strip a point wide an image of billions of pixels for its length.
    return RenderCap::boundedDpi(pagePoints, std::min(target.height() / inches.height(), target.width() / inches.width()));
}

QImage StandardPrintPerformer::renderForSheet(const QByteArray &page, const QSizeF &sheetPixels, bool grayscale)
{
    const double dpi = renderResolution(sheetPixels, PageRenderer::pageSize(page));
    if (dpi <= 0)
        return QImage();
    QImage image = PageRenderer::generateImage(page, dpi, grayscale);
    if (image.width() > image.height())
        image = image.transformed(QTransform().translate(image.height(), 0).rotate(90), Qt::FastTransformation);
    return image;
}

void StandardPrintPerformer::begin(const QString &, const QString &documentTitle)
{
    m_firstPage = true;
    m_printer->setDocName(documentTitle);
    if (m_painter.begin(m_printer.data()))
        Q_EMIT began();
    else
        reportError(tr("Cannot start printing."));
}

void StandardPrintPerformer::print(int pageNumber, const QByteArray &page)
{
    const QSizeF sheet = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).size();
    const bool grayscale = m_printer->colorMode() == QPrinter::GrayScale;
    m_future = QtConcurrent::run(&StandardPrintPerformer::renderForSheet, page, sheet, grayscale);
    auto *watcher = new QFutureWatcher<QImage>(this);
    // A page that would not render is an error naming it, not a blank sheet.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, pageNumber] {
        if (watcher->result().isNull())
            reportError(tr("Cannot read page %1.").arg(pageNumber));
        else
            printImage();
    });
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(m_future);
}

void StandardPrintPerformer::printImage()
{
    if (!m_future.isFinished())
        return;
    if (m_printer->printerState() != QPrinter::Active || !m_painter.isActive()) {
        reportError(tr("Printer is not active."));
        return;
    }
    if (m_firstPage)
        m_firstPage = false;
    else
        m_printer->newPage();
    const QImage image = m_future.result();
    // The window is the image, the viewport the sheet's printable area: the
    // page fills the sheet. An unreadable page leaves its sheet blank.
    m_painter.setWindow(image.isNull() ? QRect(0, 0, 1, 1) : image.rect());
    if (!image.isNull())
        m_painter.drawImage(QPoint(0, 0), image, image.rect(), Qt::MonoOnly | Qt::ThresholdDither);
    Q_EMIT printed();
}

void StandardPrintPerformer::abort()
{
    if (!m_printer->abort() && m_painter.isActive())
        m_painter.end();
}

void StandardPrintPerformer::end()
{
    if (!m_painter.end())
        reportError(tr("Cannot send document to the printer."));
}

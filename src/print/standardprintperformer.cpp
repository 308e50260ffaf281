#include "print/standardprintperformer.h"

#include "document/pagerenderer.h"
#include "document/rendercontrol.h"
#include "document/rendercap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPageSize>
#include <QPrintEngine>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cups/cups.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The render box keeps pages sharp on paper while bounding the image to a
// few megabytes, whatever the printer's own resolution.
constexpr int BoxWidth = 1300;
constexpr int BoxHeight = 2000;

// The options the print dialog collected for the queue (name, value,
// name, value, ...), kept by Qt's CUPS engine under this property.
const auto CupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

} // namespace

StandardPrintPerformer::StandardPrintPerformer(const QSharedPointer<QPrinter> &printer, QObject *parent)
    : AbstractPrintPerformer(parent)
    , m_printer(printer)
    , m_printerName(printer->printerName())
{
}

StandardPrintPerformer::~StandardPrintPerformer()
{
    // Destroyed mid-job (the reader aborted the task, or quit): the job must
    // not go out, and the printer must not be left with a painter on it. A
    // submission already under way is let finish.
    ++m_generation;
    discardJob();
}

QString StandardPrintPerformer::printerName() const
{
    return m_printerName;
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

QImage StandardPrintPerformer::renderForSheet(const QByteArray &page, const QSizeF &sheetPixels, bool grayscale,
                                              bool *tooSlow)
{
    const double dpi = renderResolution(sheetPixels, PageRenderer::pageSize(page));
    if (dpi <= 0)
        return QImage();
    // A page that will not draw in a minute is broken or made to hold the
    // queue: the job stops and says so rather than waiting for ever.
    const auto control = std::make_shared<RenderControl>();
    control->setDeadline(QDeadlineTimer(PageBudgetMs));
    QImage image = PageRenderer::generateImageControlled(page, dpi, grayscale, control);
    if (tooSlow)
        *tooSlow = image.isNull() && control->shouldStop();
    if (image.width() > image.height())
        image = image.transformed(QTransform().translate(image.height(), 0).rotate(90), Qt::FastTransformation);
    return image;
}

template<typename Work, typename Done>
void StandardPrintPerformer::runOnPool(Work work, Done done)
{
    m_work = QtConcurrent::run(std::move(work));
    auto *watcher = new QFutureWatcher<QString>(this);
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, done] {
        watcher->deleteLater();
        if (generation == m_generation)
            done(watcher->result());
    });
    watcher->setFuture(m_work);
}

void StandardPrintPerformer::begin(const QString &, const QString &documentTitle)
{
    discardJob();
    m_firstPage = true;
    m_title = documentTitle;
    m_targetFile = m_printer->outputFileName();
    m_format = m_printer->outputFormat();
    // A file the reader chose must be writable before any page is fetched.
    const bool targetUsable = m_targetFile.isEmpty() || QFileInfo(QFileInfo(m_targetFile).absolutePath()).isWritable();
    m_spoolDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vellumo-print-XXXXXX")));
    if (!targetUsable || !m_spoolDir->isValid()) {
        m_spoolDir.reset();
        reportError(tr("Cannot start printing."));
        return;
    }
    // Not ending in ".pdf": such a name would switch a system printer to
    // PDF output and drop its queue. With a file of its own, Qt's print
    // engine writes the job there and submits nothing when the painter ends.
    m_spoolFile = m_spoolDir->filePath(QStringLiteral("job"));
    m_printer->setOutputFileName(m_spoolFile);
    m_printer->setDocName(documentTitle);
    if (m_painter.begin(m_printer.data())) {
        Q_EMIT began();
    } else {
        discardJob();
        reportError(tr("Cannot start printing."));
    }
}

void StandardPrintPerformer::print(int pageNumber, const QByteArray &page)
{
    if (!m_painter.isActive()) {
        reportError(tr("Printer is not active."));
        return;
    }
    const QSizeF sheet = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).size();
    const bool grayscale = m_printer->colorMode() == QPrinter::GrayScale;
    const bool first = m_firstPage;
    m_firstPage = false;
    // Rendering, painting and the engine's compression all happen here, off
    // the GUI thread; the GUI thread touches the printer again only after
    // this has finished.
    QPrinter *printer = m_printer.data();
    QPainter *painter = &m_painter;
    runOnPool(
        [=]() -> QString {
            bool tooSlow = false;
            const QImage image = renderForSheet(page, sheet, grayscale, &tooSlow);
            if (tooSlow)
                return tr("page %1 takes too long to draw; printing stopped").arg(pageNumber);
            if (image.isNull())
                return tr("page %1 could not be rendered").arg(pageNumber);
            if (!first && !printer->newPage())
                return tr("Printer is not active.");
            // The window is the image, the viewport the largest part of the
            // sheet's printable area of the page's own proportions, centred:
            // the page fills the sheet as far as it can without being
            // stretched (a strip stays a strip).
            const QRect sheetRect(0, 0, printer->width(), printer->height());
            QRect fitted(QPoint(0, 0), image.size().scaled(sheetRect.size(), Qt::KeepAspectRatio));
            fitted.moveCenter(sheetRect.center());
            painter->setViewport(fitted);
            painter->setWindow(image.rect());
            painter->drawImage(QPoint(0, 0), image, image.rect(), Qt::MonoOnly | Qt::ThresholdDither);
            return QString();
        },
        [this](const QString &error) {
            if (error.isEmpty()) {
                Q_EMIT printed();
            } else {
                discardJob();
                reportError(error);
            }
        });
}

void StandardPrintPerformer::abort()
{
    ++m_generation;
    discardJob();
}

StandardPrintPerformer::Submission StandardPrintPerformer::submission() const
{
    // What Qt's own CUPS engine passes when it submits a job itself.
    Submission s;
    const auto add = [&s](const QByteArray &name, const QByteArray &value) { s.options.append(std::make_pair(name, value)); };
    s.queue = m_printerName.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    s.title = m_title.toLocal8Bit();
    const QPageLayout layout = m_printer->pageLayout();
    add("media", layout.pageSize().key().toLocal8Bit());
    const int copies = m_printer->copyCount();
    if (copies > 1) {
        add("copies", QByteArray::number(copies));
        if (m_printer->collateCopies())
            add("Collate", "True");
    }
    switch (m_printer->duplex()) {
    case QPrinter::DuplexNone:
        add("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        add("sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        add("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        add("sides", "two-sided-short-edge");
        break;
    }
    if (layout.orientation() == QPageLayout::Landscape)
        add("landscape", "");
    const QStringList dialogOptions = m_printer->printEngine()->property(CupsOptionsProperty).toStringList();
    for (qsizetype i = 0; i + 1 < dialogOptions.size(); i += 2)
        add(dialogOptions.at(i).toLocal8Bit(), dialogOptions.at(i + 1).toLocal8Bit());
    return s;
}

QList<std::pair<QByteArray, QByteArray>> StandardPrintPerformer::cupsOptions() const
{
    return submission().options;
}

void StandardPrintPerformer::end()
{
    if (!m_painter.isActive()) {
        reportError(tr("Cannot send document to the printer."));
        return;
    }
    // A job without a page would come out as one blank sheet.
    if (m_firstPage) {
        discardJob();
        Q_EMIT delivered();
        return;
    }
    const Submission s = submission();
    const QString spool = m_spoolFile;
    const QString target = m_targetFile;
    const bool toFile = !target.isEmpty() || m_format == QPrinter::PdfFormat;
    QPainter *painter = &m_painter;
    runOnPool(
        [=]() -> QString {
            // Ending the painter writes the rest of the spool; with a file of
            // its own the engine sends nothing.
            if (!painter->end())
                return tr("Cannot send document to the printer.");
            if (toFile) {
                QFile::remove(target);
                if (target.isEmpty() || !QFile::rename(spool, target))
                    return tr("Cannot write the file %1.").arg(target);
                return QString();
            }
            std::vector<cups_option_t> options;
            options.reserve(s.options.size());
            for (const auto &option : s.options)
                options.push_back({const_cast<char *>(option.first.constData()),
                                   const_cast<char *>(option.second.constData())});
            const int job = cupsPrintFile(s.queue.constData(), QFile::encodeName(spool).constData(),
                                          s.title.constData(), int(options.size()), options.data());
            if (job == 0)
                return tr("Cannot send document to the printer.") + QLatin1Char(' ')
                       + QString::fromLocal8Bit(cupsLastErrorString());
            return QString();
        },
        [this](const QString &error) {
            discardJob();
            if (error.isEmpty())
                Q_EMIT delivered();
            else
                reportError(error);
        });
}

void StandardPrintPerformer::discardJob()
{
    m_work.waitForFinished();
    if (m_painter.isActive()) {
        // With the spool as its output, neither call sends anything to
        // the queue.
        m_printer->abort();
        if (m_painter.isActive())
            m_painter.end();
    }
    if (!m_spoolFile.isEmpty())
        restorePrinter();
    m_spoolDir.reset();
    m_spoolFile.clear();
}

// Clones share the printer: the next job must find the reader's choice.
void StandardPrintPerformer::restorePrinter()
{
    m_printer->setOutputFileName(m_targetFile);
    m_printer->setOutputFormat(m_format);
}

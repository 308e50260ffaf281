#include "print/standardprintperformer.h"

#include "document/pagerenderer.h"
#include "document/rendercontrol.h"
#include "document/rendercap.h"
#include "print/ownedfolder.h"
#include "print/printrange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPageSize>
#include <QPrintEngine>
#include <QTimer>
#include <QtConcurrent>

#include <cups/cups.h>

#include <malloc.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The render box keeps pages sharp on paper while bounding the image to a
// few megabytes, whatever the printer's own resolution.
constexpr int BoxWidth = 1300;
constexpr int BoxHeight = 2000;

const QString SpoolPrefix = QStringLiteral("vellumo-print-");

int s_followInterval = 1000;

// What the scheduler says of one job: its state (IPP job-state, 0 when it
// could not be asked), whether its queue is stopped, and why.
struct JobReport {
    int state = 0;
    bool printerStopped = false;
    QString reasons;
    bool found = true;
};

JobReport askAfterJob(const QByteArray &queue, int job)
{
    JobReport report;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char *const wanted[] = {"job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        report.found = cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
    } else if (ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
        report.state = ippGetInteger(state, 0);
        if (ipp_attribute_t *reasons = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD))
            report.reasons = QString::fromUtf8(ippGetString(reasons, 0, nullptr));
    }
    ippDelete(response);
    if (queue.isEmpty())
        return report;
    if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr)) {
        const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
        report.printerStopped = state && qstrcmp(state, "5") == 0;
        cupsFreeDests(1, dest);
    }
    return report;
}

} // namespace

StandardPrintPerformer::StandardPrintPerformer(const QSharedPointer<QPrinter> &printer, QObject *parent)
    : AbstractPrintPerformer(parent)
    , m_printer(printer)
    , m_printerName(printer->printerName())
    , m_followTimer(new QTimer(this))
{
    m_followTimer->setSingleShot(true);
    connect(m_followTimer, &QTimer::timeout, this, &StandardPrintPerformer::follow);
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
    auto *copy = new StandardPrintPerformer(m_printer);
    copy->setFileOutputAllowed(m_fileOutputAllowed);
    return copy;
}

int StandardPrintPerformer::schedulerJobState(int job)
{
    const JobReport report = askAfterJob(QByteArray(), job);
    if (!report.found)
        return IPP_JSTATE_COMPLETED;
    return report.state;
}

int StandardPrintPerformer::copies() const
{
    return std::max(1, m_printer->copyCount());
}

void StandardPrintPerformer::setFollowInterval(int milliseconds)
{
    s_followInterval = milliseconds;
}

bool StandardPrintPerformer::grayscale() const
{
    if (m_printer->colorMode() == QPrinter::GrayScale)
        return true;
    const QString model = PrintRange::cupsOption(m_printer.data(), QStringLiteral("ColorModel"));
    const QString mode = PrintRange::cupsOption(m_printer.data(), QStringLiteral("print-color-mode"));
    return model.compare(QLatin1String("Gray"), Qt::CaseInsensitive) == 0
           || model.compare(QLatin1String("Grayscale"), Qt::CaseInsensitive) == 0
           || model.compare(QLatin1String("KGray"), Qt::CaseInsensitive) == 0
           || mode == QLatin1String("monochrome") || mode == QLatin1String("auto-monochrome")
           || mode == QLatin1String("process-monochrome");
}

void StandardPrintPerformer::removeStaleSpools()
{
    OwnedFolder::removeStale(QDir::tempPath(), SpoolPrefix);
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
    if (image.width() > image.height()) {
        // A page turned by its own /Rotate is turned back, so that it
        // stands as it was made; a page made landscape goes on its side
        // clockwise.
        const int rotation = PageRenderer::pageRotation(page);
        image = image.transformed(QTransform().rotate(rotation == 90 ? -90 : 90), Qt::FastTransformation);
    }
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
    ++m_generation;
    discardJob();
    m_firstPage = true;
    m_job = 0;
    m_followTimer->stop();
    m_title = documentTitle;
    m_targetFile = m_printer->outputFileName();
    m_format = m_printer->outputFormat();
    const bool toFile = !m_targetFile.isEmpty() || m_format == QPrinter::PdfFormat;
    // A file is a copy of the pages on disk: only a reader who may download
    // the document may have one.
    if (toFile && !m_fileOutputAllowed) {
        reportError(tr("You may not print this document to a file: that needs the right to download it."));
        return;
    }
    if (!toFile) {
        const QString refusal = queueRefusal();
        if (!refusal.isEmpty()) {
            reportError(refusal);
            return;
        }
    }
    // A file the reader chose must be writable before any page is fetched.
    const bool targetUsable = m_targetFile.isEmpty() || QFileInfo(QFileInfo(m_targetFile).absolutePath()).isWritable();
    m_spoolDir = std::make_unique<OwnedFolder>(QDir::tempPath(), SpoolPrefix);
    if (!targetUsable || !m_spoolDir->isValid()) {
        m_spoolDir.reset();
        reportError(tr("Cannot start printing."));
        return;
    }
    m_grayscale = grayscale();
    m_colorMode = m_printer->colorMode();
    // The engine then writes the images in grey as well.
    if (m_grayscale)
        m_printer->setColorMode(QPrinter::GrayScale);
    // Not ending in ".pdf": such a name would switch a system printer to
    // PDF output and drop its queue. With a file of its own, Qt's print
    // engine writes the job there and submits nothing when the painter ends.
    m_spoolFile = m_spoolDir->filePath(QStringLiteral("job"));
    m_printer->setOutputFileName(m_spoolFile);
    m_printer->setDocName(documentTitle);
    if (m_painter.begin(m_printer.data())) {
        // The page images are the document's pages: the reader's alone.
        QFile::setPermissions(m_spoolFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Q_EMIT began();
    } else {
        discardJob();
        reportError(tr("Cannot start printing."));
    }
}

QString StandardPrintPerformer::queueRefusal() const
{
    const QByteArray queue = m_printerName.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
    if (!dest)
        return QString();
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    QString refusal;
    if (state && qstrcmp(state, "5") == 0)
        refusal = tr("The printer %1 is stopped. Ask the staff to start it, or choose another printer.").arg(m_printerName);
    else if (accepting && qstricmp(accepting, "false") == 0)
        refusal = tr("The printer %1 does not accept jobs now. Ask the staff, or choose another printer.").arg(m_printerName);
    cupsFreeDests(1, dest);
    return refusal;
}

void StandardPrintPerformer::print(int pageNumber, const QByteArray &page)
{
    if (!m_painter.isActive()) {
        reportError(tr("Printer is not active."));
        return;
    }
    const QSizeF sheet = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).size();
    const bool grayscale = m_grayscale;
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
            // The decoded page is freed by now; a scan's bitmap is large,
            // and the next page needs its room, not more.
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
    m_followTimer->stop();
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
    // A landscape layout needs no option: the spool's sheets are already
    // landscape, and CUPS would read an empty "landscape" as false.
    const QStringList dialogOptions = PrintRange::cupsOptions(m_printer.data());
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
    auto job = std::make_shared<int>(0);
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
            *job = cupsPrintFile(s.queue.constData(), QFile::encodeName(spool).constData(),
                                 s.title.constData(), int(options.size()), options.data());
            if (*job == 0)
                return tr("Cannot send document to the printer.") + QLatin1Char(' ')
                       + QString::fromLocal8Bit(cupsLastErrorString());
            return QString();
        },
        [this, job](const QString &error) {
            discardJob();
            if (!error.isEmpty()) {
                reportError(error);
                return;
            }
            if (*job == 0) {
                Q_EMIT delivered();
                return;
            }
            m_job = *job;
            Q_EMIT submitted(m_job);
            Q_EMIT status(tr("Waiting at the printer..."));
            follow();
        });
}

// The scheduler is asked on the pool: it may be slow to answer, and the
// reader keeps paging meanwhile.
void StandardPrintPerformer::follow()
{
    if (m_job == 0 || m_asking)
        return;
    m_asking = true;
    const QByteArray queue = m_printerName.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int job = m_job;
    auto *watcher = new QFutureWatcher<JobReport>(this);
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        m_asking = false;
        if (generation != m_generation)
            return;
        const JobReport report = watcher->result();
        if (!report.found) {
            // A scheduler that keeps no history forgets a job once it is done.
            followed(IPP_JSTATE_COMPLETED, false, QString());
        } else {
            followed(report.state, report.printerStopped, report.reasons);
        }
    });
    watcher->setFuture(QtConcurrent::run(&askAfterJob, queue, job));
}

void StandardPrintPerformer::followed(int state, bool printerStopped, const QString &reasons)
{
    switch (state) {
    case IPP_JSTATE_COMPLETED:
        m_job = 0;
        Q_EMIT delivered();
        return;
    case IPP_JSTATE_CANCELED:
        m_job = 0;
        reportError(tr("the job was cancelled at the printer; nothing is recorded as printed"));
        return;
    case IPP_JSTATE_ABORTED:
        m_job = 0;
        reportError(tr("the printer gave the job up (%1); nothing is recorded as printed").arg(reasons));
        return;
    case IPP_JSTATE_HELD:
        Q_EMIT status(tr("Held at the printer: it prints once the staff release it"));
        break;
    case IPP_JSTATE_STOPPED:
        Q_EMIT status(tr("Stopped at the printer: it prints once the printer is started again"));
        break;
    case IPP_JSTATE_PROCESSING:
        Q_EMIT status(printerStopped ? tr("Stopped at the printer: it prints once the printer is started again")
                                     : tr("Printing on the printer..."));
        break;
    default:
        Q_EMIT status(printerStopped ? tr("Stopped at the printer: it prints once the printer is started again")
                                     : tr("Waiting at the printer..."));
        break;
    }
    m_followTimer->start(s_followInterval);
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
#if defined(__GLIBC__)
    // The job's page images were large; what they held goes back to the
    // system rather than staying with the viewer.
    malloc_trim(0);
#endif
}

// Clones share the printer: the next job must find the reader's choice.
void StandardPrintPerformer::restorePrinter()
{
    m_printer->setOutputFileName(m_targetFile);
    m_printer->setOutputFormat(m_format);
    m_printer->setColorMode(m_colorMode);
}

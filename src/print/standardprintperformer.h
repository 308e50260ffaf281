#pragma once
// Prints pages on a system printer. The job is written into a spool file of
// its own in a private folder, page by page on the global thread pool (each
// page rendered to an image at a resolution derived from the sheet and
// painted on the printer there), and only end() hands the finished file to
// the CUPS queue, or moves it to the file the reader chose in the print
// dialog (only for a reader allowed to download the document). Abort, a
// failure or destruction before end() deletes the spool: nothing reaches the
// printer. A job handed to the queue is followed until the scheduler reports
// it completed (delivered()), held, stopped or cancelled.

#include "print/abstractprintperformer.h"

#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSharedPointer>
#include <QSizeF>

#include <memory>
#include <utility>

class OwnedFolder;
class QTimer;

class StandardPrintPerformer : public AbstractPrintPerformer
{
    Q_OBJECT

public:
    // The printer is configured by the caller and shared with clones; the
    // performer changes its output file only while a job runs.
    StandardPrintPerformer(const QSharedPointer<QPrinter> &printer, QObject *parent = nullptr);
    ~StandardPrintPerformer() override;

    QString printerName() const override;
    AbstractPrintPerformer *clone() const override;
    int copies() const override;
    // Whether the job may go to a file (the print dialog's "Print to File",
    // or any output file name): only with the right to download the
    // document. Off unless set; clones keep it.
    void setFileOutputAllowed(bool allowed) { m_fileOutputAllowed = allowed; }
    bool fileOutputAllowed() const { return m_fileOutputAllowed; }
    // The scheduler's job number of the last job handed over; 0 before.
    int job() const { return m_job; }
    // Whether pages go out in grey: the printer's colour mode, or the
    // queue's own colour option (ColorModel, print-color-mode) chosen in the
    // printer's properties.
    bool grayscale() const;
    // How often a job at the printer is asked after; tests shorten it.
    static void setFollowInterval(int milliseconds);
    QSharedPointer<QPrinter> printer() const { return m_printer; }
    // The file the running job is written to; empty between jobs.
    QString spoolFileName() const { return m_spoolFile; }
    // The options (name, value) the CUPS queue is given with the job, as
    // Qt's own engine would give them: media, copies and collation, sides,
    // orientation, then the print dialog's own.
    QList<std::pair<QByteArray, QByteArray>> cupsOptions() const;

    // What one page is rendered at: a target box of at most 1300 x 2000
    // pixels with the sheet's printable shape, turned for a landscape page,
    // and the smaller of the two ratios of box to page in inches, held to
    // the render cap.
    static double renderResolution(const QSizeF &sheetPixels, const QSizeF &pagePoints);
    // Milliseconds a page may take to render for the printer.
    static constexpr int PageBudgetMs = 60000;
    // Renders page bytes for a sheet; a landscape page comes back turned a
    // quarter clockwise so that it fills a portrait sheet. Runs on any
    // thread. A page past the budget gives a null image and *tooSlow.
    static QImage renderForSheet(const QByteArray &page, const QSizeF &sheetPixels, bool grayscale,
                                 bool *tooSlow = nullptr);
    // The spool folders of viewers that are gone (a crash, a kill) are
    // removed; those of running viewers stay.
    static void removeStaleSpools();
    // The scheduler's state of a job (IPP job-state: 3 pending ... 9
    // completed); 9 for a job it no longer knows, 0 when it cannot be asked.
    // Blocks; any thread.
    static int schedulerJobState(int job);

public Q_SLOTS:
    void begin(const QString &documentFileName, const QString &documentTitle) override;
    void print(int pageNumber, const QByteArray &page) override;
    void abort() override;
    void end() override;

private:
    // What the CUPS queue is told besides the file, as Qt's own engine
    // would tell it.
    struct Submission {
        QByteArray queue;
        QByteArray title;
        QList<std::pair<QByteArray, QByteArray>> options;
    };

    Submission submission() const;
    // Runs work on the pool; its answer (an error text, empty on success)
    // comes back on the GUI thread to done.
    template<typename Work, typename Done>
    void runOnPool(Work work, Done done);
    // Waits for work still on the pool, ends the painter without sending
    // anything, deletes the spool and gives the printer its output back.
    void discardJob();
    void restorePrinter();
    // The queue cannot take a job now: why, for the reader; empty when it can.
    QString queueRefusal() const;
    void follow();
    void followed(int state, bool printerStopped, const QString &reasons);

    QSharedPointer<QPrinter> m_printer;
    QString m_printerName;
    QPainter m_painter;
    QFuture<QString> m_work;
    std::unique_ptr<OwnedFolder> m_spoolDir;
    QString m_spoolFile;
    // The reader's "Print to file" choice, and the printer's format with it.
    QString m_targetFile;
    QPrinter::OutputFormat m_format = QPrinter::NativeFormat;
    QString m_title;
    bool m_firstPage = true;
    bool m_fileOutputAllowed = false;
    bool m_grayscale = false;
    QPrinter::ColorMode m_colorMode = QPrinter::Color;
    int m_job = 0;
    QTimer *m_followTimer;
    bool m_asking = false;
    // Raised by abort(): answers still on their way from the pool are
    // dropped.
    quint64 m_generation = 0;
};

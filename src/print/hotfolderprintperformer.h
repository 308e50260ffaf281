#pragma once
// Prints for a print shop that watches a folder: the pages of a job are
// checked and set aside on the global thread pool as they come, and at the
// end they are merged into one PDF in a private working folder and moved
// into the hot folder with a single rename, also on the pool, so the shop's
// watcher never sees half a file and the window never waits for the disk.
// Memory stays at a few pages whatever the job's length.

#include "print/abstractprintperformer.h"

#include <QDir>
#include <QFutureWatcher>

#include <atomic>
#include <memory>

class PdfMerger;

class HotFolderPrintPerformer : public AbstractPrintPerformer
{
    Q_OBJECT

public:
    HotFolderPrintPerformer(const QDir &folder, QObject *parent = nullptr);
    ~HotFolderPrintPerformer() override;

    QString printerName() const override;
    AbstractPrintPerformer *clone() const override;

    QDir folder() const { return m_folder; }
    // Where the merged file is assembled: "<base>-<yyyyMMddhhmmss>.pdf" in
    // the job's own working folder, which no other user can enter; empty
    // before the first begin.
    QString temporaryFilePath() const { return m_temporaryFilePath; }
    // The name the merged file gets for a document file name at a time.
    static QString fileName(const QString &documentFileName, const QDateTime &stamp);
    // Moves file into folder under its own name in one rename; false when
    // the folder already holds that name or the move fails.
    static bool deliver(const QString &file, const QDir &folder);

public Q_SLOTS:
    void begin(const QString &documentFileName, const QString &documentTitle) override;
    void print(int pageNumber, const QByteArray &page) override;
    void abort() override;
    void end() override;

private:
    void finishMerge();
    void finishDelivery();

    QString m_temporaryFilePath;
    QDir m_folder;
    std::shared_ptr<PdfMerger> m_output;
    // Set by abort: a delivery already under way on the pool stops short of
    // the hot folder, and nothing more is signalled for the job.
    std::shared_ptr<std::atomic_bool> m_aborted;
    QFutureWatcher<bool> *m_watcher;
    QFutureWatcher<bool> *m_delivery;
    int m_pageNumber = 0;
};

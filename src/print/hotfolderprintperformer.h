#pragma once
// Prints for a print shop that watches a folder: the pages of a job are
// merged into one PDF on the global thread pool, and at the end the file is
// written to the temporary folder and moved into the hot folder with a
// single rename, so the shop's watcher never sees half a file.

#include "print/abstractprintperformer.h"

#include <QDir>
#include <QFutureWatcher>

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
    // Where the merged file is assembled: "<base>-<yyyyMMddhhmmss>.pdf" in the
    // temporary folder; empty before the first begin.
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

    QString m_temporaryFilePath;
    QDir m_folder;
    std::shared_ptr<PdfMerger> m_output;
    QFutureWatcher<bool> *m_watcher;
    int m_pageNumber = 0;
};

#pragma once
// The output end of a print job: receives the pages of one document, one
// one-page PDF at a time, and turns them into output on some target.
//
// Protocol with the print task: begin → began() or error; print → printed()
// or error; end → delivered() once the job reached its target (possibly later,
// after work on a pool thread or once a print scheduler completed it, with
// submitted() and status() on the way), or error when it could not be
// delivered; abort → nothing, and no delivered() afterwards.
// Performers may work on pool threads but signal on the GUI thread.

#include <QByteArray>
#include <QObject>
#include <QString>

class AbstractPrintPerformer : public QObject
{
    Q_OBJECT

public:
    explicit AbstractPrintPerformer(QObject *parent = nullptr);

    virtual QString printerName() const = 0;
    // A performer of the same kind on the same target, without a parent;
    // one per document when a command prints several documents.
    virtual AbstractPrintPerformer *clone() const = 0;
    // Sheets per page: each page is recorded once per copy.
    virtual int copies() const { return 1; }

    // A name a print shop's folder can take: line breaks, other control
    // characters, ';' (the ticket's separator) and path separators become
    // '_', and a leading '.' too, which would hide the file.
    static QString shopFileName(const QString &name);

public Q_SLOTS:
    virtual void begin(const QString &documentFileName, const QString &documentTitle) = 0;
    virtual void print(int pageNumber, const QByteArray &page) = 0;
    virtual void abort() = 0;
    virtual void end() = 0;

Q_SIGNALS:
    void began();
    void printed();
    // end() finished: the job reached its target. Page prints are
    // registered only now, so a job that never got there records none.
    void delivered();
    // end() handed the job to a print scheduler under this job number;
    // delivered() follows once the scheduler reports it completed. Its
    // records wait for that, held on the number.
    void submitted(int job);
    // What the job is doing at the printer, for the reader.
    void status(const QString &text);
    // Emitted together with error(QString) by reportError, for listeners
    // that only need to know that something failed.
    void error();
    void error(const QString &text);

protected:
    void reportError(const QString &text = QString());
};

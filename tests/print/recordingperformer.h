#pragma once
// A print performer for the task and queue tests: records every call and
// answers as scripted, at once or from the event loop like the performers
// that work on the pool.

#include "print/abstractprintperformer.h"

#include <QSet>
#include <QStringList>
#include <QTimer>

class RecordingPerformer : public AbstractPrintPerformer
{
    Q_OBJECT

public:
    explicit RecordingPerformer(QObject *parent = nullptr)
        : AbstractPrintPerformer(parent)
    {
    }

    QString printerName() const override { return QStringLiteral("Recorder"); }
    AbstractPrintPerformer *clone() const override { return new RecordingPerformer; }
    int copies() const override { return copyCount; }

    QStringList calls;      // "begin file title", "print n empty", "end", "abort"
    QList<int> printedPages;
    bool queued = true;     // answer from the event loop
    bool failBegin = false;
    int failPage = 0;       // print of this page fails
    bool failEnd = false;
    bool hold = false;      // print answers only when release() is called
    int copyCount = 1;

    void release() { Q_EMIT printed(); }

public Q_SLOTS:
    void begin(const QString &documentFileName, const QString &documentTitle) override
    {
        calls << QStringLiteral("begin %1 %2").arg(documentFileName, documentTitle).trimmed();
        answer([this] {
            if (failBegin)
                reportError(QStringLiteral("no paper"));
            else
                Q_EMIT began();
        });
    }

    void print(int pageNumber, const QByteArray &page) override
    {
        calls << QStringLiteral("print %1").arg(pageNumber);
        printedPages << pageNumber;
        if (page.isEmpty())
            calls.last() += QStringLiteral(" empty");
        if (hold)
            return;
        answer([this, pageNumber] {
            if (pageNumber == failPage)
                reportError(QStringLiteral("jam on page %1").arg(pageNumber));
            else
                Q_EMIT printed();
        });
    }

    void abort() override { calls << QStringLiteral("abort"); }

    void end() override
    {
        calls << QStringLiteral("end");
        answer([this] {
            if (failEnd)
                reportError(QStringLiteral("not delivered"));
            else
                Q_EMIT delivered();
        });
    }

private:
    template<typename F>
    void answer(F f)
    {
        if (queued)
            QTimer::singleShot(0, this, f);
        else
            f();
    }
};

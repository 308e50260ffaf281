#pragma once
// Prints pages on a system printer: each page is rendered to an image on the
// global thread pool at a resolution derived from the sheet, and painted on
// the printer on the GUI thread; the job goes to the printer at the end.

#include "print/abstractprintperformer.h"

#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QSharedPointer>
#include <QSizeF>

class QPrinter;

class StandardPrintPerformer : public AbstractPrintPerformer
{
    Q_OBJECT

public:
    // The printer is configured by the caller and shared with clones.
    StandardPrintPerformer(const QSharedPointer<QPrinter> &printer, QObject *parent = nullptr);
    ~StandardPrintPerformer() override;

    QString printerName() const override;
    AbstractPrintPerformer *clone() const override;
    QSharedPointer<QPrinter> printer() const { return m_printer; }

    // What one page is rendered at: a target box of at most 1300 x 2000
    // pixels with the sheet's printable shape, turned for a landscape page,
    // and the smaller of the two ratios of box to page in inches, held to
    // the render cap.
    static double renderResolution(const QSizeF &sheetPixels, const QSizeF &pagePoints);
    // Renders page bytes for a sheet; a landscape page comes back turned a
    // quarter clockwise so that it fills a portrait sheet. Runs on any thread.
    static QImage renderForSheet(const QByteArray &page, const QSizeF &sheetPixels, bool grayscale);

public Q_SLOTS:
    void begin(const QString &documentFileName, const QString &documentTitle) override;
    void print(int pageNumber, const QByteArray &page) override;
    void abort() override;
    void end() override;
    virtual void printImage();

private:
    QSharedPointer<QPrinter> m_printer;
    QPainter m_painter;
    QFuture<QImage> m_future;
    bool m_firstPage = true;
};

#pragma once
// Joins one-page PDFs into one PDF file: pages are appended as they come,
// each source released once its page is in, and the result is written in
// one go. Not tied to a thread, but one merger is never used by two threads
// at once.

#include <QByteArray>
#include <QString>

#include <memory>

class PdfMerger
{
public:
    PdfMerger();
    ~PdfMerger();
    PdfMerger(const PdfMerger &) = delete;
    PdfMerger &operator=(const PdfMerger &) = delete;

    // Appends the first page of pdf; false, with nothing appended, when pdf
    // cannot be read. The output takes the PDF version of the first page
    // appended.
    bool append(const QByteArray &pdf);
    int pageCount() const;
    // Writes the pages appended so far to fileName; false when nothing was
    // appended or the file cannot be written completely.
    bool write(const QString &fileName, QString *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

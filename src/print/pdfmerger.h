#pragma once
// Joins one-page PDFs into one PDF file with memory bounded by a few pages,
// whatever the job's length: each page is checked and written to a file of
// its own as it comes, and the result is merged from those files, which are
// read as the writer needs them, most of them not held open between reads. The
// files live in a working folder of the merger's own (readable by its owner
// only, under a name nobody can guess), which goes with the merger. Not
// tied to a thread, but one merger is never used by two threads at once.

#include <QByteArray>
#include <QString>

#include <memory>

class PdfMerger
{
public:
    // Like qpdf's own merge, the first this many pages keep their files
    // open while the result is written; the others open theirs for each
    // read, slower but within the process's limit on open files however
    // long the job.
    static constexpr int KeptOpen = 200;
    // Working folders are made in the temporary folder under this prefix.
    static inline const QString FolderPrefix = QStringLiteral("vellumo-merge-");

    PdfMerger();
    ~PdfMerger();
    PdfMerger(const PdfMerger &) = delete;
    PdfMerger &operator=(const PdfMerger &) = delete;

    // False when the working folder could not be made; nothing can be
    // appended then.
    bool isValid() const;
    // The working folder: a file assembled here is safe from other users,
    // and removed with the merger unless it was moved away.
    QString folder() const;

    // Appends the first page of pdf; false, with nothing appended, when pdf
    // cannot be read or its file cannot be written. The output takes the PDF
    // version of the first page appended.
    bool append(const QByteArray &pdf);
    int pageCount() const;
    // Writes the pages appended so far to fileName; false when nothing was
    // appended or the file cannot be written completely.
    bool write(const QString &fileName, QString *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

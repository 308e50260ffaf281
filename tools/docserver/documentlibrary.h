#pragma once
// The PDF files below the server's documents folder: turns a document path
// from a request into a file that is certainly inside the folder, keeps
// parsed documents open, and keeps the one-page PDFs it has split in a cache
// bounded by size. A file changed on disk is parsed again on its next use.

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

class PdfDocument;
class TextSearch;

class DocumentLibrary
{
public:
    // The fault codes the readers' viewers know for these outcomes.
    enum Status {
        Ok = 0,
        NotFound = 1001,
        Corrupted = 1002,
    };

    static constexpr int DefaultMaxOpenDocuments = 16;

    DocumentLibrary(const QString &folder, qint64 pageCacheBytes,
                    int maxOpenDocuments = DefaultMaxOpenDocuments);
    ~DocumentLibrary();

    QString folder() const { return m_root; }

    // A document path is the file's path below the folder with a leading
    // "/". Gives the document's key, its canonical path below the folder
    // with a leading "/", or an empty string for anything that is not a PDF
    // file inside the folder: "..", absolute paths and links that lead out
    // are refused before anything is opened.
    QString keyFor(const QString &documentPath) const;

    // The calls below take a key from keyFor. Corrupted, with *error set,
    // when the file cannot be parsed; NotFound when it has gone since.
    Status document(const QString &key, std::shared_ptr<PdfDocument> *document, QString *error);
    Status page(const QString &key, int pageNumber, QByteArray *bytes, QString *error);
    // The same for a document just had from document(): while it is still
    // the parsed one, the file is not looked at a second time.
    Status page(const QString &key, const std::shared_ptr<PdfDocument> &document, int pageNumber,
                QByteArray *bytes, QString *error);
    Status textSearch(const QString &key, std::shared_ptr<TextSearch> *search, QString *error);
    Status contents(const QString &key, QByteArray *bytes, QString *error);

    // For measuring: forgets split pages and parsed documents.
    void clear();
    int cachedPageCount() const { return int(m_pages.count()); }

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        quint64 generation = 0;
        quint64 lastUse = 0;
        std::shared_ptr<PdfDocument> pdf;
        QString pdfError;
        std::shared_ptr<TextSearch> search;
    };

    // The entry of a file as it is now on disk, parsed again if it changed;
    // null when the file has gone.
    Entry *entry(const QString &key);
    // The same, for an entry whose file qpdf could parse.
    Status parsed(const QString &key, Entry **parsedEntry, QString *error);
    void evictIfFull();
    Status pageOf(Entry *e, int pageNumber, QByteArray *bytes, QString *error);

    QString m_root;
    int m_maxOpenDocuments;
    quint64 m_nextGeneration = 1;
    quint64 m_useCounter = 0;
    QHash<QString, Entry> m_entries;
    // Keyed by (generation of the parsed file, page): pages of a file that
    // has changed are never served again and age out.
    QCache<QPair<quint64, int>, QByteArray> m_pages;
};

#include "docserver/documentlibrary.h"

#include "docserver/pdfdocument.h"
#include "docserver/textsearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DocumentLibrary::DocumentLibrary(const QString &folder, qint64 pageCacheBytes, int maxOpenDocuments)
    : m_root(QFileInfo(folder).canonicalFilePath())
    , m_maxOpenDocuments(qMax(1, maxOpenDocuments))
    , m_pages(qMax<qint64>(0, pageCacheBytes))
{
}

DocumentLibrary::~DocumentLibrary() = default;

QString DocumentLibrary::keyFor(const QString &documentPath) const
{
    if (m_root.isEmpty() || !documentPath.startsWith(QLatin1Char('/')))
        return {};
    const QString relative = documentPath.mid(1);
    if (relative.isEmpty() || relative.contains(QChar(0)) || QDir::isAbsolutePath(relative))
        return {};
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")))
        return {};

    // The canonical path has every link resolved, so a link pointing out of
    // the folder ends up outside the prefix checked here.
    const QString canonical = QFileInfo(m_root + QLatin1Char('/') + relative).canonicalFilePath();
    const QString prefix = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
    if (canonical.isEmpty() || !canonical.startsWith(prefix))
        return {};
    const QFileInfo target(canonical);
    if (!target.isFile() || target.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return {};
    return QLatin1Char('/') + canonical.mid(prefix.size());
}

DocumentLibrary::Entry *DocumentLibrary::entry(const QString &key)
{
    const QFileInfo info(m_root + key);
    if (!info.isFile()) {
        m_entries.remove(key);
        return nullptr;
    }
    Entry &e = m_entries[key];
    e.lastUse = ++m_useCounter;
    if (e.generation != 0 && e.modified == info.lastModified() && e.size == info.size())
        return &e;

    e = Entry();
    e.lastUse = m_useCounter;
    e.modified = info.lastModified();
    e.size = info.size();
    e.generation = m_nextGeneration++;
    e.pdf = PdfDocument::open(info.filePath(), &e.pdfError);
    if (!e.pdf)
        qWarning("vellumo-docserver: %s: %s", qPrintable(key), qPrintable(e.pdfError));
    evictIfFull();
    return &m_entries[key];
}

void DocumentLibrary::evictIfFull()
{
    while (m_entries.size() > m_maxOpenDocuments) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_entries.erase(oldest);
    }
}

DocumentLibrary::Status DocumentLibrary::parsed(const QString &key, Entry **parsedEntry, QString *error)
{
    Entry *e = entry(key);
    if (!e)
        return NotFound;
    if (!e->pdf) {
        *error = e->pdfError;
        return Corrupted;
    }
    *parsedEntry = e;
    return Ok;
}

DocumentLibrary::Status DocumentLibrary::document(const QString &key,
                                                  std::shared_ptr<PdfDocument> *document,
                                                  QString *error)
{
    Entry *e = nullptr;
    const Status status = parsed(key, &e, error);
    if (status == Ok)
        *document = e->pdf;
    return status;
}

DocumentLibrary::Status DocumentLibrary::page(const QString &key, int pageNumber, QByteArray *bytes,
                                              QString *error)
{
    Entry *e = nullptr;
    const Status status = parsed(key, &e, error);
    return status == Ok ? pageOf(e, pageNumber, bytes, error) : status;
}

DocumentLibrary::Status DocumentLibrary::page(const QString &key,
                                              const std::shared_ptr<PdfDocument> &document,
                                              int pageNumber, QByteArray *bytes, QString *error)
{
    // The caller holds the document, so no later parse can have been given
    // its address: the same pointer means the same generation of the file.
    const auto known = m_entries.find(key);
    if (known == m_entries.end() || !document || known->pdf != document)
        return page(key, pageNumber, bytes, error);
    known->lastUse = ++m_useCounter;
    return pageOf(&*known, pageNumber, bytes, error);
}

DocumentLibrary::Status DocumentLibrary::pageOf(Entry *e, int pageNumber, QByteArray *bytes,
                                                QString *error)
{
    const QPair<quint64, int> cacheKey(e->generation, pageNumber);
    if (const QByteArray *cached = m_pages.object(cacheKey)) {
        *bytes = *cached;
        return Ok;
    }
    *bytes = e->pdf->extractPage(pageNumber, error);
    if (bytes->isEmpty())
        return Corrupted;
    m_pages.insert(cacheKey, new QByteArray(*bytes), qMax<qsizetype>(1, bytes->size()));
    return Ok;
}

DocumentLibrary::Status DocumentLibrary::textSearch(const QString &key,
                                                    std::shared_ptr<TextSearch> *search,
                                                    QString *error)
{
    Entry *e = entry(key);
    if (!e)
        return NotFound;
    if (!e->search) {
        std::unique_ptr<TextSearch> loaded = TextSearch::open(m_root + key, error);
        if (!loaded)
            return Corrupted;
        e->search = std::move(loaded);
    }
    *search = e->search;
    return Ok;
}

DocumentLibrary::Status DocumentLibrary::contents(const QString &key, QByteArray *bytes,
                                                  QString *error)
{
    QFile file(m_root + key);
    if (!file.open(QIODevice::ReadOnly))
        return NotFound;
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return Corrupted;
    }
    return Ok;
}

void DocumentLibrary::clear()
{
    m_pages.clear();
    m_entries.clear();
}

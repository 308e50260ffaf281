#include "print/hotfolderprintperformer.h"

#include "print/pdfmerger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {

// A file the shop has not taken yet is never replaced.
bool moveWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag.
    if (QFileInfo::exists(QFile::decodeName(to))) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

HotFolderPrintPerformer::HotFolderPrintPerformer(const QDir &folder, QObject *parent)
    : AbstractPrintPerformer(parent)
    , m_folder(folder)
    , m_watcher(new QFutureWatcher<bool>(this))
{
    connect(m_watcher, &QFutureWatcherBase::finished, this, &HotFolderPrintPerformer::finishMerge);
}

HotFolderPrintPerformer::~HotFolderPrintPerformer()
{
    // A merge still running holds its own reference to the output.
    m_watcher->disconnect(this);
}

QString HotFolderPrintPerformer::printerName() const
{
    return tr("Hot Folder");
}

AbstractPrintPerformer *HotFolderPrintPerformer::clone() const
{
    return new HotFolderPrintPerformer(m_folder);
}

QString HotFolderPrintPerformer::fileName(const QString &documentFileName, const QDateTime &stamp)
{
    return QStringLiteral("%1-%2.pdf")
        .arg(QFileInfo(documentFileName).completeBaseName(), stamp.toString(QStringLiteral("yyyyMMddhhmmss")));
}

void HotFolderPrintPerformer::begin(const QString &documentFileName, const QString &)
{
    m_temporaryFilePath = QDir::temp().absoluteFilePath(fileName(documentFileName, QDateTime::currentDateTime()));
    m_output = std::make_shared<PdfMerger>();
    Q_EMIT began();
}

void HotFolderPrintPerformer::print(int pageNumber, const QByteArray &page)
{
    if (!m_output)
        m_output = std::make_shared<PdfMerger>();
    m_pageNumber = pageNumber;
    const std::shared_ptr<PdfMerger> output = m_output;
    m_watcher->setFuture(QtConcurrent::run([output, page] { return output->append(page); }));
}

void HotFolderPrintPerformer::finishMerge()
{
    // A page the splicer cannot read would be missing from what the shop
    // prints while the job reports success; the job stops instead.
    if (!m_watcher->future().result()) {
        reportError(tr("Cannot read page %1.").arg(m_pageNumber));
        return;
    }
    Q_EMIT printed();
}

void HotFolderPrintPerformer::end()
{
    const std::shared_ptr<PdfMerger> output = std::move(m_output);
    // Nothing merged (an empty job) leaves no file to move, as before.
    const bool written = output && output->pageCount() > 0 && output->write(m_temporaryFilePath);
    if (!written || !deliver(m_temporaryFilePath, m_folder))
        reportError(tr("Cannot move file to hot folder."));
}

bool HotFolderPrintPerformer::deliver(const QString &file, const QDir &folder)
{
    const QString name = QFileInfo(file).fileName();
    const QByteArray target = QFile::encodeName(folder.absoluteFilePath(name));
    if (moveWithoutReplacing(QFile::encodeName(file), target))
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system (a mounted share): copy under a hidden name inside
    // the folder, then rename there, so the watcher still sees the file
    // appear whole or not at all.
    const QString part = folder.absoluteFilePath(QStringLiteral(".%1.part").arg(name));
    QFile::remove(part);
    if (!QFile::copy(file, part))
        return false;
    if (!moveWithoutReplacing(QFile::encodeName(part), target)) {
        QFile::remove(part);
        return false;
    }
    QFile::remove(file);
    return true;
}

void HotFolderPrintPerformer::abort()
{
    m_output.reset();
    if (!m_temporaryFilePath.isEmpty())
        QFile::remove(m_temporaryFilePath);
}

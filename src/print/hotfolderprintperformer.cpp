#include "print/hotfolderprintperformer.h"

#include "print/pdfmerger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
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
    , m_aborted(std::make_shared<std::atomic_bool>(false))
    , m_watcher(new QFutureWatcher<bool>(this))
    , m_delivery(new QFutureWatcher<bool>(this))
{
    connect(m_watcher, &QFutureWatcherBase::finished, this, &HotFolderPrintPerformer::finishMerge);
    connect(m_delivery, &QFutureWatcherBase::finished, this, &HotFolderPrintPerformer::finishDelivery);
}

HotFolderPrintPerformer::~HotFolderPrintPerformer()
{
    // A merge or delivery still running holds its own reference to the
    // output; a delivery goes on to the hot folder.
    m_watcher->disconnect(this);
    m_delivery->disconnect(this);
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
        .arg(shopFileName(QFileInfo(documentFileName).completeBaseName()),
             stamp.toString(QStringLiteral("yyyyMMddhhmmss")));
}

void HotFolderPrintPerformer::begin(const QString &documentFileName, const QString &)
{
    m_aborted = std::make_shared<std::atomic_bool>(false);
    m_output = std::make_shared<PdfMerger>();
    // The job is assembled where no one else can plant a link or a file
    // under the name it will have, never under a name in the shared
    // temporary folder.
    if (!m_output->isValid()) {
        m_output.reset();
        m_temporaryFilePath.clear();
        reportError(tr("Cannot create a temporary folder for the print job."));
        return;
    }
    m_temporaryFilePath =
        QDir(m_output->folder()).absoluteFilePath(fileName(documentFileName, QDateTime::currentDateTime()));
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
    if (*m_aborted)
        return;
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
    // Merging a long job and moving it to a share take their time: off the
    // GUI thread. The working folder goes with the last reference to the
    // output, on the pool as well.
    m_delivery->setFuture(QtConcurrent::run([output = std::move(m_output), file = m_temporaryFilePath,
                                             folder = m_folder, aborted = m_aborted] {
        // Nothing merged (an empty job) leaves no file to move, as before.
        if (!output || output->pageCount() == 0 || !output->write(file))
            return false;
        return !*aborted && deliver(file, folder);
    }));
}

void HotFolderPrintPerformer::finishDelivery()
{
    if (*m_aborted)
        return;
    if (m_delivery->future().result())
        Q_EMIT delivered();
    else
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
    *m_aborted = true;
    // The working folder and the pages in it go on the pool, not in the
    // reader's way.
    if (m_output)
        QThreadPool::globalInstance()->start([output = std::move(m_output)] {});
}

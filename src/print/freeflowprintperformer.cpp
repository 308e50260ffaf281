#include "print/freeflowprintperformer.h"

#include <QFile>
#include <QSaveFile>

FreeFlowPrintPerformer::FreeFlowPrintPerformer(const FreeFlowProfile &profile, QObject *parent)
    : AbstractPrintPerformer(parent)
    , m_profile(profile)
{
}

QString FreeFlowPrintPerformer::printerName() const
{
    return tr("Xerox Free Flow");
}

AbstractPrintPerformer *FreeFlowPrintPerformer::clone() const
{
    return new FreeFlowPrintPerformer(m_profile);
}

QString FreeFlowPrintPerformer::serverFilePath(const FreeFlowProfile &profile, const QString &pageFile)
{
    const QString relative = QDir(profile.path).relativeFilePath(pageFile);
    const QString base = profile.serverPath.trimmed().isEmpty() ? profile.path : profile.serverPath;
    if (!QDir::isRelativePath(base))
        return QDir::toNativeSeparators(QDir::cleanPath(base + QLatin1Char('/') + relative));
    // Not a path of this computer (a drive letter seen from here, say): it
    // is joined in its own notation, never made absolute against the
    // program's working folder.
    const bool backslashes = base.contains(QLatin1Char('\\')) && !base.contains(QLatin1Char('/'));
    const QChar separator = backslashes ? QLatin1Char('\\') : QLatin1Char('/');
    QString joined = base;
    if (!joined.endsWith(separator))
        joined += separator;
    QString tail = relative;
    return joined + tail.replace(QLatin1Char('/'), separator);
}

void FreeFlowPrintPerformer::begin(const QString &documentFileName, const QString &documentTitle)
{
    m_title = documentTitle;
    m_jobFolder = QDir(m_profile.path);
    // An existing subfolder is a job the server has not taken yet: mkdir
    // fails on it, and the job is refused rather than mixed into it.
    if (!documentFileName.isEmpty() && m_jobFolder.mkdir(documentFileName) && m_jobFolder.cd(documentFileName)) {
        m_rows.clear();
        Q_EMIT began();
    } else {
        reportError(tr("Connot create subdirectory within hot folder"));
    }
}

void FreeFlowPrintPerformer::print(int pageNumber, const QByteArray &page)
{
    const QString fileName = m_jobFolder.absoluteFilePath(QStringLiteral("%1.pdf").arg(pageNumber));
    QFile file(fileName);
    // A short write (a full disk, a share gone) is a page that did not
    // print, not a printed one.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(page) == page.size()
        && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        reportError(tr("Cannot save page file."));
        return;
    }
    FreeFlowTicketRow row;
    row.productionMethod = m_profile.name;
    row.fileName = serverFilePath(m_profile, fileName);
    row.title = tr("%1 - page %2").arg(m_title, QString::number(pageNumber));
    m_rows.append(row);
    Q_EMIT printed();
}

void FreeFlowPrintPerformer::end()
{
    // The ticket is what the server acts on: it appears whole or not at all,
    // and a ticket that could not be written fails the job instead of
    // leaving pages nobody prints.
    QSaveFile ticket(QStringLiteral("%1/%2.csv").arg(m_profile.path, m_jobFolder.dirName()));
    const QByteArray text = FreeFlowTicketRow::ticket(m_rows).toLocal8Bit();
    if (!ticket.open(QIODevice::WriteOnly | QIODevice::Text) || ticket.write(text) != text.size() || !ticket.commit())
        reportError(tr("Cannot save job ticket."));
}

void FreeFlowPrintPerformer::abort()
{
}

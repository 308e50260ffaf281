#include "ui/documentopener.h"

#include "diagnostics/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "document/document.h"
#include "document/launchfile.h"
#include "ui/prompter.h"
#include "ui/serverchooser.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>

using Diagnostics::EventLog;

namespace {

// A page number from a launch file: a whole number from 1 on, else 0.
int validPageNumber(const QString &entry)
{
    bool ok = false;
    const int page = entry.trimmed().toInt(&ok);
    return ok && page > 0 ? page : 0;
}

} // namespace

DocumentOpener::DocumentOpener(QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
{
    setObjectName(QStringLiteral("documentOpener"));
}

void DocumentOpener::setServices(ConnectionManager *connectionManager, VellumoSettings *settings,
                                 EventLog *eventLog)
{
    m_connectionManager = connectionManager;
    m_settings = settings;
    m_eventLog = eventLog;
}

void DocumentOpener::report(const QString &message, int type, int eventId, int category, const QByteArray &raw) const
{
    if (m_eventLog)
        m_eventLog->report(message, type, eventId, category, raw);
}

void DocumentOpener::showCritical(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, m_dialogParent);
    // File names and refusals are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    Prompter::instance()->exec(box);
}

QString DocumentOpener::refusalReason(int refusal)
{
    switch (refusal) {
    case LaunchFile::DocumentType:
        return QStringLiteral("it declares a document type");
    case LaunchFile::TooDeep:
        return QStringLiteral("its elements are nested too deep");
    case LaunchFile::TooManyPrintPages:
        return QStringLiteral("it names more than %1 pages to print").arg(LaunchFile::MaxPrintPages);
    default:
        return QString();
    }
}

QString DocumentOpener::refusalText(int refusal, const QString &filename)
{
    // A portal never writes these; a crafted file might, to make the viewer
    // expand entities or walk deep trees until memory runs out.
    switch (refusal) {
    case LaunchFile::DocumentType:
        return QCoreApplication::translate("DocumentWidget", "File '%1' is not a valid vmo-file: it declares a document type with entities or an external "
                  "definition, which a vmo-file never has.")
            .arg(filename);
    case LaunchFile::TooDeep:
        return QCoreApplication::translate("DocumentWidget", "File '%1' is not a valid vmo-file: its elements are nested deeper than a vmo-file's.")
            .arg(filename);
    case LaunchFile::TooManyPrintPages:
        return QCoreApplication::translate("DocumentWidget", "File '%1' asks to print more than %2 pages, more than a vmo-file may.")
            .arg(filename, QLocale().toString(LaunchFile::MaxPrintPages));
    default:
        return QCoreApplication::translate("DocumentWidget", "File is not a valid vmo-file");
    }
}

void DocumentOpener::openFile(const QString &filename, const QSharedPointer<Connection> &current)
{
    const LaunchFile launchFile = LaunchFile::read(filename);
    if (launchFile.status() == LaunchFile::TooLarge) {
        report(QStringLiteral("Refused %1: larger than a vmo-file can be").arg(filename), EventLog::Error, 2, 1);
        showCritical(QCoreApplication::translate("DocumentWidget", "Open error"), QCoreApplication::translate("DocumentWidget", "File '%1' is too large to be a vmo-file").arg(filename));
        return;
    }
    if (launchFile.status() == LaunchFile::NotAFile) {
        report(QStringLiteral("Refused %1: not a regular file").arg(filename), EventLog::Error, 2, 1);
        showCritical(QCoreApplication::translate("DocumentWidget", "Open error"),
                     QCoreApplication::translate("DocumentWidget",
                                                 "'%1' is a folder, a pipe or a device, not a vmo-file.")
                         .arg(filename));
        return;
    }
    if (launchFile.status() == LaunchFile::CannotOpen) {
        report(QStringLiteral("Can't open %1").arg(filename), EventLog::Error, 2, 1);
        showCritical(QCoreApplication::translate("DocumentWidget", "Open error"), QCoreApplication::translate("DocumentWidget", "Can't open file '%1'").arg(filename));
        return;
    }
    // The reader's password never reaches the log.
    report(filename, EventLog::Information, 2, 1, launchFile.maskedBytes());
    if (launchFile.status() == LaunchFile::NoXml) {
        report(QStringLiteral("No xml content in %1").arg(filename), EventLog::Error, 2, 1);
        showCritical(QCoreApplication::translate("DocumentWidget", "Format error"), QCoreApplication::translate("DocumentWidget", "File is not a valid vmo-file"));
        return;
    }
    if (launchFile.status() == LaunchFile::Refused) {
        report(QStringLiteral("Refused %1: %2").arg(filename, refusalReason(launchFile.refusal())), EventLog::Error,
               2, 1);
        showCritical(QCoreApplication::translate("DocumentWidget", "Format error"), refusalText(launchFile.refusal(), filename));
        return;
    }
    openUrl(launchFile.url(), launchFile.openParameters(), current);
}

void DocumentOpener::openUrl(const QUrl &url, const OpenParameters &parameters,
                             const QSharedPointer<Connection> &current)
{
    report(LaunchFile::loggable(url), EventLog::Information, 2, 1);
    if (url.isEmpty())
        return;
    // A bare path opens another document on the server already in use.
    QSharedPointer<Connection> connection = current;
    if (!url.authority().isEmpty() || !connection)
        connection = connectionFor(url, bool(parameters.basketPages));
    if (!connection)
        return;
    Q_EMIT openRequested(connection, url, parameters);
}

QSharedPointer<Connection> DocumentOpener::connectionFor(const QUrl &url, bool basketPagesFollow)
{
    if (!m_connectionManager || !m_settings)
        return {};
    ServerConfiguration configuration;
    if (!ServerChooser::choose(url, m_settings->servers(), m_dialogParent, &configuration))
        return {};
    QSharedPointer<Connection> connection = m_connectionManager->connection(configuration);
    Q_EMIT serverChosen(connection, basketPagesFollow);
    return connection;
}

DocumentOpener::Steps DocumentOpener::stepsFor(const OpenParameters &parameters, const Document &document)
{
    Steps steps;
    steps.startPage = parameters.startPage;
    steps.searchWords = parameters.searchWords;
    if (parameters.basketPages) {
        QSet<int> pages;
        for (const QString &entry : *parameters.basketPages) {
            const int page = validPageNumber(entry);
            if (page > 0 && document.isPageReadable(page))
                pages.insert(page);
        }
        steps.basketPages = pages;
    }
    if (parameters.printPages && document.printRight()) {
        QStringList pages;
        for (const QString &entry : *parameters.printPages) {
            if (validPageNumber(entry) > 0)
                pages.append(entry.trimmed());
        }
        steps.printPages = pages;
    }
    return steps;
}

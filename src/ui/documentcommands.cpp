#include "ui/documentcommands.h"

#include "diagnostics/eventlog.h"
#include "document/basket.h"
#include "document/document.h"
#include "ui/commandcontext.h"
#include "ui/pageselection.h"
#include "ui/navigator.h"
#include "ui/prompter.h"
#include "ui/setofpagesdialog.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QItemSelectionModel>

using Diagnostics::EventLog;

namespace {

// How long the confirmation of a basket change stays in the status line.
constexpr int StatusTimeout = 5000;

// What a suggested file name may take in UTF-8, leaving room for ".pdf"
// and for what the file dialog adds.
constexpr qsizetype MaxNameBytes = 200;

// How many UTF-16 units of text fit into maxBytes of UTF-8, ending on the
// boundary of a whole character as the reader sees it (an emoji with its
// modifiers, a letter with its accents).
qsizetype utf8Prefix(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype units = 0;
    while (units < text.size()) {
        const char32_t c = text.at(units).unicode();
        const bool pair = QChar::isHighSurrogate(c) && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        units += pair ? 2 : 1;
    }
    if (units == text.size())
        return units;
    // Only the text around the cut decides where a character ends.
    constexpr qsizetype Context = 64;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.left(units + Context));
    finder.setPosition(units);
    if (!finder.isAtBoundary()) {
        const qsizetype previous = finder.toPreviousBoundary();
        units = previous < 0 ? 0 : previous;
    }
    return units;
}

} // namespace

DocumentCommands::DocumentCommands(CommandContext *context, Navigator *navigator, QAbstractItemView *thumbnails,
                                   QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_navigator(navigator)
    , m_thumbnails(thumbnails)
{
    setObjectName(QStringLiteral("documentCommands"));
}

void DocumentCommands::setEventLog(EventLog *eventLog)
{
    m_eventLog = eventLog;
}

void DocumentCommands::report(const QString &message, int eventId, int category) const
{
    if (m_eventLog)
        m_eventLog->report(message, EventLog::Information, eventId, category);
}

QString DocumentCommands::suggestedDownloadName(const QString &title)
{
    // A server may send a title of any length: everything here is one pass.
    QString name;
    name.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title.at(i);
        if (c.isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate()) {
            name += c;
            name += title.at(++i);
            continue;
        }
        // A surrogate without its other half is no character at all.
        name += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
                 || c.category() == QChar::Other_Format || c == QChar::LineSeparator
                 || c == QChar::ParagraphSeparator || c.isSurrogate())
                    ? QLatin1Char('_')
                    : c;
    }
    name = name.trimmed();
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    name.remove(0, dots);
    // File systems take 255 bytes to a name; the cut falls between
    // characters, never inside one.
    name.truncate(utf8Prefix(name, MaxNameBytes));
    if (name.trimmed().isEmpty())
        name = QStringLiteral("document");
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QLatin1String(".pdf");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(name);
}

void DocumentCommands::download()
{
    const QSharedPointer<Document> document = m_context->document();
    if (!document)
        return;
    QString filename = Prompter::instance()->saveFileName(
        m_context->dialogParent(), QCoreApplication::translate("DocumentWidget", "Save File"),
        suggestedDownloadName(document->title()), QCoreApplication::translate("DocumentWidget", "Documents (*.pdf)"));
    if (filename.isEmpty())
        return;
    // The file is a PDF whatever the reader typed; without the ending no
    // program would open it as one.
    if (!filename.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        filename += QLatin1String(".pdf");
    report(QStringLiteral("Downloading document %1").arg(document->url().path()), 8, 2);
    document->saveContents(filename);
}

void DocumentCommands::addToFavourites()
{
    const QSharedPointer<Document> document = m_context->document();
    if (!document)
        return;
    SetOfPagesDialog dialog(document.data(), m_context->dialogParent());
    dialog.setWindowTitle(QCoreApplication::translate("DocumentWidget", "Select and add to basket"));
    if (Prompter::instance()->exec(dialog) != QDialog::Accepted)
        return;
    const QList<int> pages = dialog.pages();
    report(QStringLiteral("Adding entered %1 pages to the basket").arg(pages.size()), 3, 2);
    document->addToFavourites(QSet<int>(pages.cbegin(), pages.cend()));
    Q_EMIT statusMessage(
        QCoreApplication::translate("DocumentWidget", "Selected pages have been added to the basket"), StatusTimeout);
}

void DocumentCommands::addSelectedThumbnailsToFavourites()
{
    const QSharedPointer<Document> document = m_context->document();
    if (!document)
        return;
    bool refused = false;
    const QList<int> readable = PageSelection::readablePages(m_thumbnails, *document, &refused);
    const QSet<int> pages(readable.cbegin(), readable.cend());
    if (refused) {
        if (pages.isEmpty()) {
            Prompter::ask(m_context->dialogParent(), QMessageBox::Warning,
                QCoreApplication::translate("DocumentWidget",
                                            "There is no permitted pages among selection. Cannot add them to "
                                            "favourites."),
                QMessageBox::Ok);
            return;
        }
        const int answer = Prompter::ask(m_context->dialogParent(), QMessageBox::Warning,
                               QCoreApplication::translate("DocumentWidget",
                                                           "Some of chosen pages are not permitted for you. Only "
                                                           "permitted ones will be added to favourites.\nContinue?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
    }
    report(QStringLiteral("Adding selected %1 pages to the basket").arg(pages.size()), 3, 2);
    document->addToFavourites(pages);
    Q_EMIT statusMessage(
        QCoreApplication::translate("DocumentWidget", "Selected pages have been added to the basket"), StatusTimeout);
}

void DocumentCommands::addCurrentPageToFavourites()
{
    const QSharedPointer<Document> document = m_context->document();
    if (!document)
        return;
    const int page = m_navigator->current();
    report(QStringLiteral("Adding current page %1 to the basket").arg(page), 3, 2);
    document->addToFavourites({page});
    Q_EMIT statusMessage(
        QCoreApplication::translate("DocumentWidget", "Current page has been added to the basket"), StatusTimeout);
}

void DocumentCommands::removeCurrentPageFromFavourites()
{
    const QSharedPointer<Document> document = m_context->document();
    if (!document)
        return;
    const int page = m_navigator->current();
    report(QStringLiteral("Deleting current page %1 from the basket").arg(page), 3, 2);
    document->removeFromFavourites({page});
    Q_EMIT statusMessage(
        QCoreApplication::translate("DocumentWidget", "Current page has been removed from the basket"),
        StatusTimeout);
}

void DocumentCommands::orderBasket()
{
    Basket *basket = m_context->basket();
    if (!basket)
        return;
    QString path;
    int limit = 0;
    if (basket->checkOrderLimits(path, limit)) {
        Prompter::ask(m_context->dialogParent(), QMessageBox::Critical,
            QCoreApplication::translate("DocumentWidget",
                                        "You are not permitted to order more than %1 pages of document '%2'.")
                .arg(limit)
                .arg(path),
            QMessageBox::Ok);
        return;
    }
    const QString separator(2, QChar(0x2028));
    const QString text =
        QCoreApplication::translate("DocumentWidget",
                                    "All checked pages will be ordered for printing and REMOVED from your basket. "
                                    "All unchecked pages will be REMOVED from your basket too.")
        + separator
        + QCoreApplication::translate("DocumentWidget",
                                      "Attention! Original page numbers doesn't equal to scanned page numbers. Be "
                                      "careful purchasing your order!")
        + separator + QCoreApplication::translate("DocumentWidget", "Do you want to proceed?");
    if (Prompter::ask(m_context->dialogParent(), QMessageBox::Information, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    report(QStringLiteral("Ordering from basket.\n"), 3, 3);
    basket->order();
}

void DocumentCommands::deleteBasket()
{
    Basket *basket = m_context->basket();
    if (!basket)
        return;
    report(QStringLiteral("Deleting from basket.\n"), 2, 3);
    basket->removeChecked();
    Q_EMIT statusMessage(
        QCoreApplication::translate("DocumentWidget", "Checked pages have been removed from the basket"),
        StatusTimeout);
}

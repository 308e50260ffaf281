#include "ui/serverchooser.h"

#include "ui/prompter.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>

QList<ServerConfiguration> ServerChooser::matchingServers(const QUrl &url, const QList<ServerConfiguration> &servers)
{
    QList<ServerConfiguration> matches;
    for (const ServerConfiguration &server : servers) {
        if (server.matchesAddress(url))
            matches << server;
    }
    return matches;
}

bool ServerChooser::chooseWithoutAsking(const QUrl &url, const QList<ServerConfiguration> &servers,
                                        ServerConfiguration *chosen)
{
    const QList<ServerConfiguration> matches = matchingServers(url, servers);
    if (matches.size() > 1 || (matches.isEmpty() && url.host().isEmpty()))
        return false;
    ServerConfiguration configuration = matches.isEmpty() ? ServerConfiguration(url) : matches.first();
    configuration.mergeUrl(url);
    *chosen = configuration;
    return true;
}

// The texts belong to the viewer that asks, and are translated with its own.
bool ServerChooser::choose(const QUrl &url, const QList<ServerConfiguration> &servers, QWidget *parent,
                           ServerConfiguration *chosen)
{
    const QList<ServerConfiguration> matches = matchingServers(url, servers);

    ServerConfiguration configuration;
    if (matches.isEmpty()) {
        if (url.host().isEmpty()) {
            QMessageBox box(QMessageBox::Information, QString(),
                            QCoreApplication::translate("DocumentWidget",
                                                        "Cannot open document due to the server host is undefined."),
                            QMessageBox::Ok, parent);
            box.setInformativeText(
                QCoreApplication::translate("DocumentWidget", "Please, visit settings dialog and set up servers."));
            Prompter::instance()->exec(box);
            return false;
        }
        configuration = ServerConfiguration(url);
    } else if (matches.size() == 1) {
        configuration = matches.first();
    } else {
        QStringList titles;
        for (const ServerConfiguration &server : std::as_const(matches))
            titles << server.title();
        QInputDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("serverSelectionDialog"));
        dialog.setWindowTitle(QString());
        dialog.setLabelText(QCoreApplication::translate("DocumentWidget", "Select server you want to connect to"));
        dialog.setComboBoxItems(titles);
        dialog.setComboBoxEditable(false);
        dialog.setTextValue(titles.first());
        if (Prompter::instance()->exec(dialog) != QDialog::Accepted)
            return false;
        const QString title = dialog.textValue();
        const auto it = std::find_if(matches.cbegin(), matches.cend(),
                                     [&title](const ServerConfiguration &s) { return s.title() == title; });
        if (it == matches.cend())
            return false;
        configuration = *it;
    }
    configuration.mergeUrl(url);
    *chosen = configuration;
    return true;
}

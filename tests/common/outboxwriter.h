#pragma once
// A viewer in miniature for the kill tests and the network benchmark: writes
// page-view registrations to the outbox while its server cannot be reached,
// prints "stored" once they are on disk, and then waits to be killed.
//
//     <program> <outbox file> <host:port> <login> <document URL> <pages>

#include "connection/outbox.h"
#include "connection/registrar.h"
#include "remoting/request.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <cstdio>

inline int runOutboxWriter(const QStringList &arguments)
{
    if (arguments.size() != 5)
        return 2;
    const QString server = arguments.at(1);
    const QString login = arguments.at(2);
    const QUrl document(arguments.at(3));
    const int pages = arguments.at(4).toInt();

    Outbox outbox(arguments.at(0));
    Registrar registrar([](Remoting::Request *) { return false; });
    registrar.setOutbox(&outbox);
    int stored = 0;
    QObject::connect(&outbox, &Outbox::stored, &outbox, [&stored, pages] {
        if (++stored == pages) {
            std::fputs("stored\n", stdout);
            std::fflush(stdout);
        }
    });
    for (int page = 1; page <= pages; ++page) {
        QUrl withAction = document;
        QUrlQuery query(withAction);
        query.addQueryItem(QStringLiteral("action"), QStringLiteral("view"));
        withAction.setQuery(query);
        Registration registration;
        registration.method = QStringLiteral("registerPageAccess");
        registration.parameters = {withAction, quint32(page), true};
        registration.document = document;
        registration.action = QStringLiteral("view");
        registration.page = page;
        registration.time = QDateTime::currentDateTime();
        registration.server = server;
        registration.login = login;
        registrar.add(registration);
    }
    return QCoreApplication::exec();
}

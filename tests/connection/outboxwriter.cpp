// A viewer in miniature for the kill test: writes access registrations to
// the outbox while its server cannot be reached, says "stored" once they are
// on disk, and then waits to be killed.
//
//     outboxwriter <outbox file> <host:port> <pages>

#include "connection/outbox.h"
#include "connection/registrar.h"
#include "remoting/request.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    const QString server = arguments.at(2);
    const int pages = arguments.at(3).toInt();

    Outbox outbox(arguments.at(1));
    Registrar registrar([](Remoting::Request *) { return false; });
    registrar.setOutbox(&outbox);
    int stored = 0;
    QObject::connect(&outbox, &Outbox::stored, &app, [&stored, pages] {
        if (++stored == pages) {
            std::fputs("stored\n", stdout);
            std::fflush(stdout);
        }
    });
    for (int page = 1; page <= pages; ++page) {
        QUrl document(QStringLiteral("http://%1/book.pdf").arg(server));
        document.setUserName(QStringLiteral("ann"));
        document.setPassword(QStringLiteral("pw"));
        document.setQuery(QStringLiteral("version=1"));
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
        registration.login = QStringLiteral("ann@main");
        registrar.add(registration);
    }
    return app.exec();
}

#pragma once
// A document server on a free loopback port over a temporary documents folder
// (a copy of the sample book, a damaged file, links out of the folder) with
// a configuration of readers of every kind; and a client that sends calls
// through the viewer's own channel pool and waits for each answer.
//
//     DocServerFixture fixture;           // folder and configuration
//     QVERIFY(fixture.start());           // listening
//     ServerClient ann(fixture.url());
//     QCOMPARE(ann.login("ann@main").code, 0);
//     const auto reply = ann.call("Document", "getPage", {DocServerFixture::doc("/book.pdf"), 3u});

#include "docserver/docserver.h"
#include "docserver/docserverconfig.h"
#include "docserver/passworddigest.h"
#include "loopbackurl.h"
#include "remoting/channelpool.h"
#include "remoting/request.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

struct DocServerFixture
{
    static QString sampleBook() { return QStringLiteral(VELLUMO_SAMPLES_DIR "/documents/book.pdf"); }
    static QString password() { return QStringLiteral("pw"); }

    QTemporaryDir dir;
    std::unique_ptr<DocServer> server;

    DocServerFixture()
    {
        QDir root(dir.path());
        root.mkpath(QStringLiteral("docs"));
        QFile::copy(sampleBook(), root.filePath(QStringLiteral("docs/book.pdf")));
        QFile::copy(sampleBook(), root.filePath(QStringLiteral("outside.pdf")));
        QFile::link(QStringLiteral("../outside.pdf"), root.filePath(QStringLiteral("docs/link-out.pdf")));
        QFile::link(dir.path(), root.filePath(QStringLiteral("docs/folder-out")));
        QFile damaged(root.filePath(QStringLiteral("docs/damaged.pdf")));
        damaged.open(QIODevice::WriteOnly);
        damaged.write("%PDF-1.4\nnothing else\n");
        damaged.close();

        const QString digest = PasswordDigest::make(password(), PasswordDigest::MinIterations);
        const auto user = [&](const char *name, const char *room, bool blocked, bool delegated) {
            return QJsonObject{{"name", name},       {"displayName", QStringLiteral("Reader %1").arg(name)},
                               {"room", room},       {"password", digest},
                               {"blocked", blocked}, {"printDelegated", delegated}};
        };
        const QJsonObject config{
            {"listen", QJsonObject{{"address", "127.0.0.1"}, {"port", 0}}},
            {"documents", "docs"},
            {"database", "state/baskets.sqlite"},
            {"rooms", QJsonArray{QJsonObject{{"name", "main"}},
                                 QJsonObject{{"name", "annex"}, {"blocked", true}}}},
            {"users", QJsonArray{user("ann", "main", false, true), user("cid", "main", false, false),
                                 user("dan", "main", false, false), user("eve", "main", true, false),
                                 user("bob", "annex", false, false)}},
            {"rights",
             QJsonObject{{"default", QJsonObject{{"readLevel", 0}}},
                         {"users", QJsonObject{{"ann", QJsonObject{{"readLevel", 100},
                                                                   {"printRight", true},
                                                                   {"downloadRight", true},
                                                                   {"maxOrderPages", 4}}},
                                               {"cid", QJsonObject{{"readLevel", 50},
                                                                   {"maxOrderPages", 10}}},
                                               {"bob", QJsonObject{{"readLevel", 100}}}}}}},
        };
        QFile file(root.filePath(QStringLiteral("config.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(config).toJson());
    }

    QString documents() const { return dir.filePath(QStringLiteral("docs")); }

    // settings go into the configuration first (the limits, for instance).
    bool start(const QJsonObject &settings = {})
    {
        if (!settings.isEmpty()) {
            QFile file(dir.filePath(QStringLiteral("config.json")));
            if (!file.open(QIODevice::ReadWrite))
                return false;
            QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
            for (auto it = settings.begin(); it != settings.end(); ++it)
                config.insert(it.key(), it.value());
            file.resize(0);
            file.write(QJsonDocument(config).toJson());
        }
        DocServerConfig config;
        QString error;
        if (!config.load(dir.filePath(QStringLiteral("config.json")), &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        server = std::make_unique<DocServer>(config);
        if (!server->start(&error)) {
            qWarning("%s", qPrintable(error));
            server.reset();
            return false;
        }
        return true;
    }

    QUrl url() const { return loopbackUrl(server->port()); }

    // A document URL as the viewer sends it: the path, with the launch
    // file's query items that the server must ignore.
    static QUrl doc(const QString &path)
    {
        QUrl u;
        u.setPath(path);
        u.setQuery(QStringLiteral("version=1&register=false"));
        return u;
    }
};

class ServerClient
{
public:
    struct Reply
    {
        QVariant result;
        int code = 0; // 0: success
        QString message;
    };

    explicit ServerClient(const QUrl &server, int channels = 1)
    {
        m_pool.setUrl(server);
        m_pool.setMaxChannelCount(channels);
    }

    Remoting::ChannelPool &pool() { return m_pool; }

    // Sends one call and waits for its answer.
    Reply call(const QString &service, const QString &method, const QVariantList &arguments = {})
    {
        std::unique_ptr<Remoting::Request> request(send(service, method, arguments));
        return wait(request.get());
    }

    Remoting::Request *send(const QString &service, const QString &method, const QVariantList &arguments)
    {
        auto *request = new Remoting::Request;
        request->setService(service);
        request->setMethod(method);
        for (const QVariant &argument : arguments)
            request->addParameter(argument);
        m_pool.sendRequest(request);
        return request;
    }

    static Reply wait(Remoting::Request *request)
    {
        if (!request->isFinished()) {
            QSignalSpy finished(request, qOverload<>(&Remoting::Request::finished));
            if (!finished.wait(20000))
                return {QVariant(), -2, QStringLiteral("no answer")};
        }
        return {request->result(), request->fault().code(), request->fault().message()};
    }

    // The viewer's two connect steps: the version check, then the login.
    Reply login(const QString &login, const QString &password = DocServerFixture::password())
    {
        const Reply version = call(QStringLiteral("User"), QStringLiteral("checkVersion"), {13624});
        if (version.code != 0)
            return version;
        return call(QStringLiteral("User"), QStringLiteral("auth"), {login, password});
    }

private:
    Remoting::ChannelPool m_pool;
};

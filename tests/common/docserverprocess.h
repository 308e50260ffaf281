#pragma once
// Runs the development document server as its own process on a free loopback
// port, and writes the demo configuration that serves the sample documents.
// Needs VELLUMO_SAMPLES_DIR and VELLUMO_DOCSERVER_EXE from the build.

#include "loopbackurl.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <functional>

#include <sys/prctl.h>

// Writes the demo configuration, with the sample documents and a basket
// database of its own in folder, as folder/config.json; adjust may change it
// first. Returns the file's path, or an empty string when it was not written.
inline QString writeDemoConfig(const QString &folder, const std::function<void(QJsonObject &)> &adjust = {})
{
    QFile demo(QStringLiteral(VELLUMO_SAMPLES_DIR "/demo-config.json"));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QJsonObject config = QJsonDocument::fromJson(demo.readAll()).object();
    config.insert(QStringLiteral("documents"), QStringLiteral(VELLUMO_SAMPLES_DIR "/documents"));
    config.insert(QStringLiteral("database"), QDir(folder).filePath(QStringLiteral("baskets.sqlite")));
    if (adjust)
        adjust(config);
    QFile file(QDir(folder).filePath(QStringLiteral("config.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0)
        return {};
    return file.fileName();
}

// Sets one field of a user of the demo configuration (printDelegated,
// blocked, ...), for a writeDemoConfig adjustment.
inline void setDemoUserField(QJsonObject &config, const QString &user, const QString &field, const QJsonValue &value)
{
    QJsonArray users = config.value(QStringLiteral("users")).toArray();
    for (int i = 0; i < users.size(); ++i) {
        QJsonObject entry = users.at(i).toObject();
        if (entry.value(QStringLiteral("name")).toString() == user)
            entry.insert(field, value);
        users.replace(i, entry);
    }
    config.insert(QStringLiteral("users"), users);
}

// Starts the server on a port of its choosing and reads that port from the
// first line it prints; 0 when it did not start or printed no port.
inline quint16 startDocServer(QProcess &process, const QString &configFile, const QStringList &extraArguments = {})
{
    // A test that crashes or is killed never stops its server; left running,
    // the server would keep whatever it inherited open for good (the build
    // lock that serialises the machine's builds among it).
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(QStringLiteral(VELLUMO_DOCSERVER_EXE),
                  QStringList{QStringLiteral("--config"), configFile, QStringLiteral("--port"), QStringLiteral("0")}
                      + extraArguments);
    if (!process.waitForStarted(10000))
        return 0;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return 0;
    }
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(":(\\d+),")).match(QString::fromUtf8(process.readLine()));
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

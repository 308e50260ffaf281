#pragma once
// The launch file a portal would hand the demo reader for one document on the
// benchmark's own document server.

#include <QFile>
#include <QString>

inline QString writeReaderLaunchFile(const QString &name, quint16 port, const QString &document)
{
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("<?xml version=\"1.0\"?><vmo><LMserver_path>127.0.0.1:%1</LMserver_path>"
                                  "<container_id>%2</container_id><login>reader@main</login>"
                                  "<password>reader</password><LMMajorVersion>1</LMMajorVersion></vmo>")
                       .arg(port)
                       .arg(document)
                       .toUtf8());
    return name;
}

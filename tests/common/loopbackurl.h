#pragma once
// The address of a test server on the loopback interface, in the form the
// viewer's channel pool takes.

#include <QUrl>

inline QUrl loopbackUrl(quint16 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    return url;
}

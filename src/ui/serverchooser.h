#pragma once
// Picks the configured server a document address belongs to: the only match,
// the reader's choice among several, or a server made from the address
// itself; tells the reader when an address without a host matches nothing.

#include "config/serverconfiguration.h"

#include <QList>

class QWidget;

class ServerChooser
{
public:
    // True with *chosen set (the address merged in) when a server was chosen.
    static bool choose(const QUrl &url, const QList<ServerConfiguration> &servers, QWidget *parent,
                       ServerConfiguration *chosen);
    // The same choice where it needs no question to the reader; false
    // (nothing chosen) where choose() would ask or refuse.
    static bool chooseWithoutAsking(const QUrl &url, const QList<ServerConfiguration> &servers,
                                    ServerConfiguration *chosen);

private:
    static QList<ServerConfiguration> matchingServers(const QUrl &url, const QList<ServerConfiguration> &servers);
};

#pragma once
// Writes at a store's current position the mark that tells whose the
// credentials there are, as the current version writes it beside them.

#include "config/serverconfiguration.h"

#include <QSettings>

inline void markCredentials(QSettings &store, const ServerConfiguration &server)
{
    const ServerIdentity owner = server.identity();
    store.setValue(QStringLiteral("CredentialsFqdn"), owner.fqdn);
    store.setValue(QStringLiteral("CredentialsRoom"), owner.room);
    store.setValue(QStringLiteral("CredentialsHost"), owner.host);
    store.setValue(QStringLiteral("CredentialsPort"), owner.port);
    store.setValue(QStringLiteral("CredentialsProxy"), owner.proxyType);
}

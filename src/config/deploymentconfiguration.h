#pragma once
// Reads a deployment configuration file for this machine and logs what it
// read to the import log, which is the file this object stands for.

#include "config/serverconfiguration.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QList>
#include <QNetworkProxy>
#include <QStringList>

#include <utility>

class DeploymentConfiguration : public QFile
{
    Q_OBJECT
public:
    // What identifies a machine to the file's location sections.
    struct MachineIdentity
    {
        QStringList ipAddresses;       // all addresses of all interfaces
        QStringList hardwareAddresses; // of all interfaces
        QString hostName;

        static MachineIdentity current();
    };

    explicit DeploymentConfiguration(const QString &configurationFile, QObject *parent = nullptr);
    // For a machine other than this one (tests).
    DeploymentConfiguration(const QString &configurationFile, const MachineIdentity &machine,
                            QObject *parent = nullptr);

    // The first element of that name in this machine's location, else in the
    // default section; a null element when neither has one.
    QDomElement element(const QString &name);
    QNetworkProxy proxy();
    QString language();
    QList<ServerConfiguration> servers();

    // Whether the event-log switch is on ("true" in any case).
    bool eventLogEnabled();

    // The name of the root element a deployment configuration has.
    static QString rootName();

    // Why the whole file must be refused, each as "N: reason" with N its
    // line, in line order: a server named twice in one section (either could
    // be the one meant), or a protection (the settings password, the event
    // log, the servers) missing from a section beside a near miss of its
    // name, which the import would otherwise take for an intended removal.
    QStringList refusals() const;
    // Every element or attribute not understood, and every value that could
    // not be used as written, each as "N: <element>: what" with N its line,
    // in line order.
    QStringList warnings() const;

    // An element's value: white space around it is layout, not data, except
    // in a password, where it may be meant.
    static QString valueOf(const QDomElement &element);

    // Null when no location section applies to this machine.
    QDomElement location() const { return m_location; }

    // Empty when the file was read and is well-formed XML; otherwise why not,
    // with the line and column of a parse error. Nothing of such a file counts.
    QString readError() const { return m_readError; }

    // What the log writes for a value: secrets masked, and everything on one
    // line, so that a value can neither leak nor forge log lines.
    static QString loggedValue(const QString &name, const QString &text);
    static QString escaped(const QString &text);

    // The known name nearest to name (a different letter case, or at most
    // two letters typed wrong), or empty when none is that near.
    static QString nearMiss(const QString &name, const QStringList &known);

private:
    struct Finding
    {
        int line;
        QString text;
    };

    void read(const QString &configurationFile, const MachineIdentity &machine);
    // Opens the import log without following links or blocking on a FIFO,
    // and only a plain file of the importing user with no other name.
    void openLog(const QString &path);
    // Reports every element and attribute the import does not understand.
    void checkNames(const QDomElement &element, const QString &context);
    // Refuses a near miss of a protected name in a section that lacks it.
    void checkProtections(const QDomElement &section, const QList<std::pair<QString, QString>> &protections,
                          const QStringList &known);
    QDomElement chooseLocation(const MachineIdentity &machine);
    // Looks in primary, then in fallback, and logs the value found under the
    // given label for the fallback's section.
    QDomElement lookup(const QDomElement &primary, const QDomElement &fallback,
                       const QString &fallbackLabel, const QString &name);
    ServerConfiguration readServer(const QString &fqdn, const QDomElement &fromLocation,
                                   const QDomElement &fromDefault);
    void log(const QString &message);
    void warn(const QDomElement &element, const QString &message);
    // A port the dialogs can take (1 to 65535); -1 with a warning otherwise,
    // and -1 without one for an empty value.
    int port(const QDomElement &element, const QString &fallbackText);

    static QStringList sorted(QList<Finding> findings);

    QList<Finding> m_warnings;
    QList<Finding> m_refusals;
    QList<QDomElement> m_refused;
    QString m_readError;
    QDomDocument m_document;
    QDomElement m_default;
    QDomElement m_location;
};

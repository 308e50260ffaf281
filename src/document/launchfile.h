#pragma once
// A launch file as a web portal hands it out: plain XML, or a PDF with the XML
// after its end marker. Read into the document address and the things to do
// once the document is open. Files come from anywhere, so reading one is
// bounded in size, depth and time: entities other than XML's own are never
// expanded, and a file that declares any is refused.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include "document/openparameters.h"

#include <QVariantMap>

class LaunchFile
{
public:
    // NotAFile: a folder, a pipe or a device, which are never read.
    enum Status { Ok, CannotOpen, NoXml, TooLarge, Refused, NotAFile };
    // Why a file was refused (status Refused).
    enum Refusal { NotRefused, DocumentType, TooDeep, TooManyPrintPages };

    // A launch file is a few kilobytes, a PDF carrying one a few megabytes;
    // anything larger is refused unread. The XML, alone or after a PDF, is
    // held to what portals write, so reading it stays a matter of
    // milliseconds.
    static constexpr qint64 MaxBytes = 4 * 1024 * 1024;
    static constexpr qint64 MaxXmlBytes = 64 * 1024;
    // A launch file's elements sit two levels deep.
    static constexpr int MaxDepth = 32;
    // Larger jobs than this are no launch file's business.
    static constexpr int MaxPrintPages = 10000;

    static LaunchFile read(const QString &fileName);
    static LaunchFile fromBytes(const QByteArray &bytes);

    Status status() const { return m_status; }
    Refusal refusal() const { return m_refusal; }
    // The file as it was read, and the same bytes with the text of every
    // password element blanked out: only the latter may be logged.
    QByteArray bytes() const { return m_bytes; }
    QByteArray maskedBytes() const;
    // The XML part whose digest becomes the "source" query item.
    QByteArray xml() const { return m_xml; }

    // Server, document, login and password, "version" and "source".
    QUrl url() const { return m_url; }
    // What to do once the document is open.
    OpenParameters openParameters() const { return m_parameters; }

    // A document address as it may appear in logs: without its password.
    static QString loggable(const QUrl &url);

private:
    void parse();

    void refuse(Refusal refusal);

    Status m_status = CannotOpen;
    Refusal m_refusal = NotRefused;
    QByteArray m_bytes;
    QByteArray m_xml;
    QUrl m_url;
    OpenParameters m_parameters;
};

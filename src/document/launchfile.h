#pragma once
// A launch file as a web portal hands it out: plain XML, or a PDF with the XML
// after its end marker. Read into the document address and the things to do
// once the document is open.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class LaunchFile
{
public:
    enum Status { Ok, CannotOpen, NoXml, TooLarge };

    // A launch file is a few kilobytes, a PDF carrying one a few megabytes;
    // anything larger is refused unread.
    static constexpr qint64 MaxBytes = 16 * 1024 * 1024;

    static LaunchFile read(const QString &fileName);
    static LaunchFile fromBytes(const QByteArray &bytes);

    Status status() const { return m_status; }
    // The file as it was read, and the same bytes with the text of every
    // password element blanked out: only the latter may be logged.
    QByteArray bytes() const { return m_bytes; }
    QByteArray maskedBytes() const;
    // The XML part whose digest becomes the "source" query item.
    QByteArray xml() const { return m_xml; }

    // Server, document, login and password, "version" and "source".
    QUrl url() const { return m_url; }
    // "start_page", "search_words", "basket_pages", "print_pages".
    QVariantMap openParameters() const { return m_parameters; }

    // A document address as it may appear in logs: without its password.
    static QString loggable(const QUrl &url);

private:
    void parse();

    Status m_status = CannotOpen;
    QByteArray m_bytes;
    QByteArray m_xml;
    QUrl m_url;
    QVariantMap m_parameters;
};

#pragma once
// Writes what a newcomer needs to run the whole system on one machine: the
// demo configuration of the document server (a reader who may read, print
// and download everything, one limited to half of each document who may do
// neither, one blocked account) and launch files that open the sample book,
// in both layouts the viewer accepts (plain XML, and a PDF with the XML
// after its end marker).

#include <QString>

class DemoFiles
{
public:
    static QString host() { return QStringLiteral("127.0.0.1"); }
    static constexpr int Port = 8080;

    // folder receives demo-config.json (which refers to folder/documents)
    // and launch/*.vmo.
    static bool write(const QString &folder, QString *error);

private:
    static QByteArray config();
    static QByteArray launchXml(const QString &login, const QString &password, int startPage,
                                const QString &searchWords, const QString &basketPages);
    static QByteArray launchPdf(const QByteArray &xml);
    static bool save(const QString &fileName, const QByteArray &bytes, QString *error);
};

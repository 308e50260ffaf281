#include "demofiles.h"

#include "docserver/passworddigest.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QXmlStreamWriter>

QByteArray DemoFiles::config()
{
    const auto user = [](const QString &name, const QString &displayName, bool blocked) {
        // The demo passwords are the user names, as the README says.
        return QJsonObject{{"name", name},
                           {"displayName", displayName},
                           {"room", "main"},
                           {"password", PasswordDigest::make(name)},
                           {"blocked", blocked},
                           {"printDelegated", false}};
    };
    const QJsonObject root{
        {"listen", QJsonObject{{"address", host()}, {"port", Port}}},
        {"documents", "documents"},
        {"database", "state/docserver.sqlite"},
        {"clientVersion", 13624},
        {"rooms", QJsonArray{QJsonObject{{"name", "main"}, {"title", "Main reading room"}}}},
        {"users", QJsonArray{user("reader", "Demo Reader", false),
                             user("limited", "Limited Reader", false),
                             user("blocked", "Blocked Reader", true)}},
        {"rights",
         QJsonObject{
             {"default", QJsonObject{{"readLevel", 0}}},
             {"users",
              QJsonObject{{"reader", QJsonObject{{"readLevel", 100},
                                                 {"printRight", true},
                                                 {"printExRight", false},
                                                 {"downloadRight", true},
                                                 {"maxOrderPages", 10}}},
                          {"limited", QJsonObject{{"readLevel", 50},
                                                  {"printRight", false},
                                                  {"printExRight", false},
                                                  {"downloadRight", false},
                                                  {"maxOrderPages", 5}}}}}}},
    };
    return QJsonDocument(root).toJson();
}

QByteArray DemoFiles::launchXml(const QString &login, const QString &password, int startPage,
                                const QString &searchWords, const QString &basketPages)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("vmo"));
    writer.writeTextElement(QStringLiteral("LMserver_path"), QStringLiteral("%1:%2").arg(host()).arg(Port));
    writer.writeTextElement(QStringLiteral("container_id"), QStringLiteral("/book.pdf"));
    writer.writeTextElement(QStringLiteral("login"), login);
    writer.writeTextElement(QStringLiteral("password"), password);
    writer.writeTextElement(QStringLiteral("LMMajorVersion"), QStringLiteral("1"));
    writer.writeTextElement(QStringLiteral("start_page"), QString::number(startPage));
    if (!searchWords.isEmpty())
        writer.writeTextElement(QStringLiteral("search_words"), searchWords);
    if (!basketPages.isEmpty())
        writer.writeTextElement(QStringLiteral("basket_pages"), basketPages);
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

QByteArray DemoFiles::launchPdf(const QByteArray &xml)
{
    // A portal hands this out as a PDF that says what it is when opened with
    // an ordinary PDF reader; the viewer reads the XML after "%%EOF".
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(14);
        painter.setFont(font);
        painter.drawText(QRectF(30, 30, 360, 300), Qt::TextWordWrap,
                         QStringLiteral("This is a Vellumo launch file. Open it with Vellumo to read "
                                        "the document in the reading room."));
    }
    return buffer.data() + "\n" + xml;
}

bool DemoFiles::save(const QString &fileName, const QByteArray &bytes, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

bool DemoFiles::write(const QString &folder, QString *error)
{
    const QDir dir(folder);
    dir.mkpath(QStringLiteral("launch"));
    return save(dir.filePath(QStringLiteral("demo-config.json")), config(), error)
        && save(dir.filePath(QStringLiteral("launch/book-reader.vmo")),
                launchXml(QStringLiteral("reader@main"), QStringLiteral("reader"), 3,
                          QStringLiteral("lighthouse"), QString()),
                error)
        && save(dir.filePath(QStringLiteral("launch/book-limited.vmo")),
                launchPdf(launchXml(QStringLiteral("limited@main"), QStringLiteral("limited"), 1,
                                    QString(), QStringLiteral("2,3"))),
                error);
}

#include "samplebook.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QStringList>

#include <exception>

namespace {

const QStringList Words = {
    "archive",   "reader",    "catalogue", "folio",     "manuscript", "ledger",   "binding",
    "margin",    "library",   "harbour",   "winter",    "candle",     "letter",   "river",
    "merchant",  "garden",    "window",    "station",   "journey",    "quiet",    "morning",
    "evening",   "northern",  "silver",    "paper",     "ink",        "shelf",    "record",
    "traveller", "village",   "bridge",    "market",    "chapter",    "volume",   "clerk",
    "copper",    "lantern",   "orchard",   "weather",   "island",     "granary",  "chronicle",
    "the",       "the",       "the",       "of",        "of",         "and",      "and",
    "in",        "a",         "a",         "to",        "with",       "from",     "under",
    "between",   "old",       "small",     "careful",   "distant",    "patient",  "bright",
    "kept",      "wrote",     "carried",   "found",     "counted",    "opened",   "remembered",
    "signed",    "copied",    "sealed",    "returned",  "measured",   "mended",   "noted",
};

const char *const ChapterNames[] = {
    "The Harbour Ledger",  "Winter Letters",     "A Catalogue of Rivers", "The Silver Station",
    "Copper and Candles",  "The Northern Road",  "Orchard Records",       "The Last Folio",
};

QString sentence(QRandomGenerator &random)
{
    const int length = 7 + int(random.bounded(10));
    QStringList words;
    for (int i = 0; i < length; ++i)
        words.append(Words.at(int(random.bounded(int(Words.size())))));
    QString text = words.join(QLatin1Char(' '));
    text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}

// Sentences planted where the tests expect them.
QStringList plantedSentences(int page)
{
    if (page == 3 || page == 29)
        return {QStringLiteral("The keeper of the lighthouse wrote every ship into the ledger.")};
    if (page == 17)
        return {QStringLiteral("From the lighthouse the clerk counted the boats."),
                QStringLiteral("Later the lighthouse lamp was mended with copper.")};
    if (page == SampleBook::LandscapePage)
        return {QStringLiteral("A wide panorama of the harbour fills this page.")};
    if (page == SampleBook::RotatedPage)
        return {QStringLiteral("This page is printed sideways on purpose.")};
    return {};
}

} // namespace

void SampleBook::drawTextPage(QPainter &painter, int pageNumber, double width, double height)
{
    QRandomGenerator random(quint32(1000 + pageNumber));
    const double margin = 60;
    QFont heading(QStringLiteral("DejaVu Serif"));
    heading.setPointSizeF(18);
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPointSizeF(11);
    QFont footer(QStringLiteral("DejaVu Sans"));
    footer.setPointSizeF(9);

    double y = margin;
    if (pageNumber == 1) {
        painter.setFont(heading);
        painter.drawText(QRectF(margin, 200, width - 2 * margin, 40), Qt::AlignCenter, title());
        painter.setFont(body);
        painter.drawText(QRectF(margin, 250, width - 2 * margin, 30), Qt::AlignCenter, author());
        painter.drawText(QRectF(margin, 300, width - 2 * margin, 60), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("Sample pages generated for the Vellumo document server."));
        return;
    }
    if (pageNumber % 5 == 2) {
        painter.setFont(heading);
        const QString name = QString::fromLatin1(ChapterNames[(pageNumber / 5) % 8]);
        painter.drawText(QRectF(margin, y, width - 2 * margin, 30), Qt::AlignLeft,
                         QStringLiteral("Chapter %1: %2").arg(pageNumber / 5 + 1).arg(name));
        y += 50;
    }

    painter.setFont(body);
    const QStringList planted = plantedSentences(pageNumber);
    const double bottom = height - margin - 20;
    for (int paragraph = 0; y < bottom; ++paragraph) {
        QStringList sentences;
        if (paragraph < planted.size())
            sentences.append(planted.at(paragraph));
        const int count = 3 + int(random.bounded(4));
        for (int i = 0; i < count; ++i)
            sentences.append(sentence(random));
        const QString text = sentences.join(QLatin1Char(' '));
        const QRectF area(margin, y, width - 2 * margin, bottom - y);
        const QRectF needed = painter.boundingRect(area, Qt::TextWordWrap, text);
        if (needed.height() > area.height() && paragraph >= planted.size())
            break;
        painter.drawText(area, Qt::TextWordWrap, text);
        y += needed.height() + 10;
    }
    painter.setFont(footer);
    painter.drawText(QRectF(0, height - margin, width, 20), Qt::AlignCenter,
                     QStringLiteral("- %1 -").arg(pageNumber));
}

void SampleBook::drawScanPage(QPainter &painter, int pageNumber, double width, double height)
{
    // A grey, speckled, slightly skewed picture of a text page: what a
    // scanned book looks like, with no text to search.
    const int w = 800;
    const int h = int(w * height / width);
    QImage image(w, h, QImage::Format_Grayscale8);
    QRandomGenerator random(quint32(5000 + pageNumber));
    // Paper darkening towards the edges, with sparse grain: noise on every
    // pixel would make the picture as large as an uncompressed one.
    for (int row = 0; row < h; ++row) {
        uchar *line = image.scanLine(row);
        for (int column = 0; column < w; ++column) {
            const int edge = qMin(qMin(row, h - 1 - row), qMin(column, w - 1 - column));
            int shade = 238 - qMax(0, 30 - edge);
            if (random.bounded(40) == 0)
                shade -= 20 + int(random.bounded(40));
            line[column] = uchar(qMax(0, shade));
        }
    }
    {
        QPainter scan(&image);
        scan.setRenderHint(QPainter::Antialiasing);
        scan.translate(w / 2.0, h / 2.0);
        scan.rotate(0.8);
        scan.translate(-w / 2.0, -h / 2.0);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(18);
        scan.setFont(font);
        scan.setPen(QColor(40, 40, 40));
        QString text;
        for (int i = 0; i < 60; ++i)
            text += sentence(random) + QLatin1Char(' ');
        scan.drawText(QRectF(70, 90, w - 140, h - 180), Qt::TextWordWrap, text);
        for (int i = 0; i < 400; ++i)
            scan.fillRect(QRectF(random.bounded(w), random.bounded(h), 2, 2), QColor(90, 90, 90));
    }
    painter.drawImage(QRectF(0, 0, width, height), image);
}

bool SampleBook::write(const QString &fileName, QString *error)
{
    const QString draft = fileName + QStringLiteral(".draft");
    {
        QPdfWriter writer(draft);
        writer.setResolution(72); // painter units are points
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (int page = 1; page <= PageCount; ++page) {
            if (page > 1) {
                const bool wide = page == LandscapePage;
                writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                                 wide ? QPageLayout::Landscape : QPageLayout::Portrait,
                                                 QMarginsF()));
                writer.newPage();
            }
            const QSizeF size = writer.pageLayout().fullRectPoints().size();
            if (page >= FirstScanPage)
                drawScanPage(painter, page, size.width(), size.height());
            else
                drawTextPage(painter, page, size.width(), size.height());
        }
    }
    const bool finished = finish(draft, fileName, true, error);
    QFile::remove(draft);
    return finished;
}

bool SampleBook::writeScans(const QString &fileName, int scanCount, QString *error)
{
    const QString draft = fileName + QStringLiteral(".draft");
    {
        QPdfWriter writer(draft);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        const QSizeF size = writer.pageLayout().fullRectPoints().size();
        for (int page = 1; page <= scanCount; ++page) {
            if (page > 1)
                writer.newPage();
            drawScanPage(painter, 100 + page, size.width(), size.height());
        }
    }
    const bool finished = finish(draft, fileName, false, error);
    QFile::remove(draft);
    return finished;
}

bool SampleBook::finish(const QString &draft, const QString &fileName, bool isBook, QString *error)
{
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(draft).constData());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (isBook) {
            pages.at(RotatedPage - 1).getObjectHandle().replaceKey("/Rotate",
                                                                   QPDFObjectHandle::newInteger(90));
            pages.at(CroppedPage - 1).getObjectHandle().replaceKey(
                "/CropBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(36, 36, 559, 806)));
        }
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(
                                      (isBook ? title() : QStringLiteral("Scanned Letters")).toStdString()));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(author().toStdString()));
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
        // The writer keeps the name's pointer, not a copy, until it is done.
        const QByteArray encodedName = QFile::encodeName(fileName);
        QPDFWriter writer(pdf, encodedName.constData());
        writer.setStaticID(true); // the same bytes on every build
        writer.write();
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

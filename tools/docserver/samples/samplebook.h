#pragma once
// Writes the sample book the demo and the tests read: about forty pages of
// varied text with a few planted words to search for, a landscape page, a
// page turned by /Rotate 90, a page with a crop box inside its media box,
// and two pages that are mostly a raster image, like scans. The facts the
// tests rely on are constants here.

#include <QList>
#include <QString>

class QPainter;
class QPdfWriter;

class SampleBook
{
public:
    static constexpr int PageCount = 40;
    static constexpr int CroppedPage = 5;     // crop box 36 pt inside an A4 media box
    static constexpr int LandscapePage = 20;  // A4 landscape media box
    static constexpr int RotatedPage = 21;    // portrait A4 turned by /Rotate 90
    static constexpr int FirstScanPage = 39;  // pages 39 and 40 are raster images

    static QString title() { return QStringLiteral("The Reading Room Sampler"); }
    static QString author() { return QStringLiteral("Vellumo Project"); }
    // "lighthouse" occurs once on each of these pages, twice on the second.
    static QList<int> lighthousePages() { return {3, 17, 29}; }
    static QString landscapeWord() { return QStringLiteral("panorama"); }
    static QString rotatedWord() { return QStringLiteral("sideways"); }

    // Writes a file of scanCount raster pages only (the "collection" sample).
    static bool writeScans(const QString &fileName, int scanCount, QString *error);
    static bool write(const QString &fileName, QString *error);

private:
    static void drawTextPage(QPainter &painter, int pageNumber, double width, double height);
    static void drawScanPage(QPainter &painter, int pageNumber, double width, double height);
    // Turns, crops and names the pages Qt's PDF writer cannot: with qpdf.
    static bool finish(const QString &draft, const QString &fileName, bool isBook, QString *error);
};

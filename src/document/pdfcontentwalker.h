#pragma once
// Walks what a page's content stream draws, with qpdf: the images it
// places and where, and whether anything else shows. A form drawn by the
// page is looked into for visible content (an OCR text layer is often
// one). Anything it does not understand counts as visible content, which
// only ever sends the page to the rasterizer; so does a page whose content
// decodes to more than MaxContentBytes or holds more than MaxObjects
// operands and operators, which the walk then stops reading at once: a
// page is what a server controls completely, and its content may be a
// compression bomb.

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QRectF>
#include <QTransform>

#include <vector>

class PdfContentWalker
{
public:
    // Decoded content of a page and its forms taken together. A scan's
    // content is a few hundred bytes, an OCR layer some tens of KB.
    static constexpr size_t MaxContentBytes = 16 * 1024 * 1024;
    // Operands and operators read, in all; enough for an OCR layer of
    // several thousand words.
    static constexpr qint64 MaxObjects = 200'000;

    // One image drawn by the content, with where it lands.
    struct Placement {
        QPDFObjectHandle image;
        QTransform ctm; // the unit square to user space
        bool clipped = false;
        bool transparent = false;
    };

    // A finite number, or fallback.
    static double number(QPDFObjectHandle object, double fallback = 0);

    // page shows as shown (its crop box turned, origin top left) through
    // toPage from its user space.
    PdfContentWalker(QPDFPageObjectHelper page, const QRectF &shown, const QTransform &toPage);

    // Reads the page's content; qpdf's exceptions about broken objects
    // pass through.
    void walk();

    const std::vector<Placement> &placements() const { return m_placements; }
    bool otherContent() const { return m_otherContent; }
    // The walk stopped at one of the limits.
    bool overLimit() const { return m_overLimit; }

private:
    class Callbacks;
    // Decoded, at most the bytes left of MaxContentBytes; false when the
    // stream holds more or cannot be decoded.
    bool decoded(QPDFObjectHandle streams, std::string *out);
    void walkStream(QPDFObjectHandle streams, QPDFObjectHandle resources, const QTransform &ctm, bool inForm);

    QPDFPageObjectHelper m_page;
    QRectF m_shown;
    QTransform m_toPage;
    std::vector<Placement> m_placements;
    bool m_otherContent = false;
    bool m_overLimit = false;
    size_t m_bytesLeft = MaxContentBytes;
    qint64 m_objectsLeft = MaxObjects;
};

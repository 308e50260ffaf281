#pragma once
// Pages that take the rasterizer long, made on the fly: one of many small
// content operators (forms nested in forms), which a render can stop
// between, and one whose time is all in a single image (a few KB of data,
// compressed twice, that decode to hundreds of megabytes), which nothing
// can stop once it has begun.

#include "testpdf.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>

#include <vector>

namespace SlowPage {

namespace detail {

inline QByteArray written(QPDF &document)
{
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // The image's data stays as small as it was made.
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

// Page slow (1-based) of a pages-long document of ordinary pages draws what
// content says with the XObjects given.
inline QByteArray withSlowPage(int pages, int slow, const std::string &content,
                               const std::map<std::string, QPDFObjectHandle> &xobjects, QPDF &document)
{
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(document).getAllPages().at(size_t(slow - 1));
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
    for (const auto &[name, object] : xobjects)
        names.replaceKey(name, object);
    resources.replaceKey("/XObject", names);
    page.getObjectHandle().replaceKey("/Contents", QPDFObjectHandle::newStream(&document, content));
    Q_UNUSED(pages);
    return written(document);
}

} // namespace detail

// pages A4 pages; page slow draws a form nested levels deep, each level
// drawing the one below fanout times: fanout^levels tiny squares.
inline QByteArray nestedForms(int pages, int slow, int levels, int fanout)
{
    const QByteArray base = TestPdf::make(595, 842, pages);
    QPDF document;
    document.processMemoryFile("nested", base.constData(), size_t(base.size()));
    auto form = [&](const std::string &content, const std::map<std::string, QPDFObjectHandle> &inner) {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&document, content);
        QPDFObjectHandle dict = stream.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 595 842]"));
        QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
        for (const auto &[name, object] : inner)
            names.replaceKey(name, object);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", names);
        dict.replaceKey("/Resources", resources);
        return document.makeIndirectObject(stream);
    };
    QPDFObjectHandle level = form("0.5 g 10 10 2 2 re f\n", {});
    for (int i = 1; i <= levels; ++i) {
        std::string content;
        for (int k = 0; k < fanout; ++k)
            content += "q 1 0 0 1 " + std::to_string(k % 7) + " " + std::to_string(k % 5) + " cm /F Do Q\n";
        level = form(content, {{"/F", level}});
    }
    return detail::withSlowPage(pages, slow, "q /F Do Q\n", {{"/F", level}}, document);
}

// pages A4 pages; page slow shows one white grey image side x side pixels
// covering the page, its data flate-compressed twice.
inline QByteArray oneHugeImage(int pages, int slow, int side)
{
    const QByteArray base = TestPdf::make(595, 842, pages);
    QPDF document;
    document.processMemoryFile("image", base.constData(), size_t(base.size()));
    Pl_Buffer out("out");
    Pl_Flate outer("outer", &out, Pl_Flate::a_deflate);
    Pl_Flate inner("inner", &outer, Pl_Flate::a_deflate);
    const std::vector<unsigned char> row(size_t(side), 0xf0);
    for (int y = 0; y < side; ++y)
        inner.write(row.data(), row.size());
    inner.finish();
    std::unique_ptr<Buffer> data(out.getBuffer());
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&document);
    image.replaceStreamData(std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize()),
                            QPDFObjectHandle::parse("[/FlateDecode /FlateDecode]"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(side));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(side));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return detail::withSlowPage(pages, slow, "q 595 0 0 842 0 0 cm /I Do Q\n",
                                {{"/I", document.makeIndirectObject(image)}}, document);
}

} // namespace SlowPage

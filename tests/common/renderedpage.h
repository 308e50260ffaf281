#pragma once
// Tells a page image that has arrived from the plain white placeholder the
// viewer shows while the page is on its way.

#include <QImage>

// True once the image holds something dark, as every sample page does.
inline bool isRenderedPage(const QImage &image)
{
    if (image.isNull())
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 3) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qGray(line[x]) < 128)
                return true;
        }
    }
    return false;
}

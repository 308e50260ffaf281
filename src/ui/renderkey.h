#pragma once
// What the pixels of one render depend on: the page, the resolution it is
// rasterized at, how many of them make a logical pixel on screen, the
// colours, and the part of the page. The view turns the page itself, so
// rotation changes which tiles are wanted, never their pixels, and is not
// part of the key: a turn renders nothing again.

#include <QRect>

struct RenderKey {
    int page = 0;
    // scale × logical dpi × device pixel ratio, or less for a scan whose
    // own resolution is less
    double dpi = 0;
    // Image pixels per logical pixel: the device pixel ratio, or less when
    // dpi was held to a scan's resolution.
    double ratio = 1;
    bool inverted = false;
    // In pixels of the whole page at dpi; null for the whole page.
    QRect area;

    bool isValid() const { return page > 0 && dpi > 0; }
    // The same pixels, perhaps drawn at another size on screen.
    bool samePixels(const RenderKey &o) const
    {
        return page == o.page && dpi == o.dpi && inverted == o.inverted && area == o.area;
    }
    bool operator==(const RenderKey &o) const { return samePixels(o) && ratio == o.ratio; }
    bool operator!=(const RenderKey &o) const { return !(*this == o); }
};

#include "document/rendercap.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool positive(double side)
{
    return std::isfinite(side) && side > 0;
}

} // namespace

QSizeF RenderCap::saneSize(const QSizeF &points)
{
    const auto sane = [](double side) { return positive(side) && side <= RenderCap::MaxPageSide; };
    if (!sane(points.width()) || !sane(points.height()))
        return QSizeF(-1, -1);
    return points;
}

QSize RenderCap::pixelSize(const QSizeF &points, double dpi)
{
    if (!positive(points.width()) || !positive(points.height()) || !positive(dpi))
        return QSize();
    // Large enough to tell "too large" apart, small enough for any int sum.
    constexpr double Largest = INT_MAX / 4;
    const auto side = [&](double pts) { return int(std::max(1.0, std::min(std::ceil(pts * dpi / 72), Largest))); };
    return QSize(side(points.width()), side(points.height()));
}

bool RenderCap::allows(const QSize &pixels, qint64 maxPixels)
{
    return pixels.width() > 0 && pixels.height() > 0 && qint64(pixels.width()) * pixels.height() <= maxPixels;
}

double RenderCap::boundedDpi(const QSizeF &points, double dpi, qint64 maxPixels)
{
    const QSize pixels = pixelSize(points, dpi);
    if (pixels.isEmpty())
        return 0;
    if (allows(pixels, maxPixels))
        return dpi;
    // Pixels grow with the square of the resolution; the small margin keeps
    // rounding up of each side inside the cap.
    const double area = points.width() * points.height() / (72.0 * 72.0);
    double bounded = std::sqrt(double(maxPixels) / area) * 0.999;
    if (!positive(bounded))
        return 0;
    while (bounded > 0 && !allows(pixelSize(points, bounded), maxPixels))
        bounded *= 0.99;
    return bounded;
}

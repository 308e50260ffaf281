#include "document/boxfilter.h"

#include <algorithm>

BoxFilter::BoxFilter(int samples, int pixels, int first, int last, int denominator)
    : m_first(first)
{
    m_spans.reserve(size_t(std::max(0, last - first + 1)));
    for (int p = first; p <= last; ++p) {
        qint64 from, to;
        if (pixels <= samples) {
            const qint64 step = samples / pixels, rest = samples % pixels;
            from = p * step + (qint64(p) * rest) / pixels;
            to = std::max(from + 1, (p + 1) * step + (qint64(p + 1) * rest) / pixels);
        } else {
            // The image pixel whose run of scaled pixels holds p.
            const qint64 step = pixels / samples, rest = pixels % samples;
            qint64 low = 0, high = samples - 1;
            while (low < high) {
                const qint64 mid = (low + high + 1) / 2;
                if (mid * step + (mid * rest) / samples <= p)
                    low = mid;
                else
                    high = mid - 1;
            }
            from = low;
            to = low + 1;
        }
        m_spans.push_back({int(m_weights.size()), 0});
        for (qint64 k = from / denominator; k * denominator < to; ++k) {
            const qint64 overlap = std::min(to, (k + 1) * denominator) - std::max(from, k * denominator);
            m_weights.push_back({int(k), int(overlap)});
            ++m_spans.back().count;
        }
    }
}

quint64 BoxFilter::total(int index) const
{
    quint64 sum = 0;
    for (const Weight *w = begin(index); w != end(index); ++w)
        sum += quint64(w->weight);
    return sum;
}

bool BoxFilter::scale(const BoxFilter &columns, const BoxFilter &rows, int channels, int left, int width,
                      const std::function<const uchar *(int)> &sampleRow, const std::function<bool()> &stop,
                      std::vector<quint32> *scaled)
{
    const int scaledColumns = columns.count();
    const int scaledRows = rows.count();
    scaled->assign(size_t(scaledColumns) * size_t(scaledRows), 0);
    // A row's sums stay within 32 bits: their weights add up to the image
    // rows the scaled row spans, at most the 65,535 an image taken can
    // have, times 255.
    std::vector<quint32> sums(size_t(width) * size_t(channels));
    // Each mean as the rasterizer takes it: the sum times 2^23 divided by
    // the pixels it spans, in whole numbers, then shifted back; which can
    // come out a unit below the exact mean.
    std::vector<quint64> columnTotals(static_cast<size_t>(scaledColumns));
    for (int c = 0; c < scaledColumns; ++c)
        columnTotals[size_t(c)] = std::max<quint64>(1, columns.total(c));
    const auto mean = [](quint64 value, quint64 factor) { return quint32((value * factor) >> 23); };
    for (int r = 0; r < scaledRows; ++r) {
        if ((r & 15) == 0 && stop())
            return false;
        std::fill(sums.begin(), sums.end(), 0);
        quint64 height = 0;
        for (const Weight *w = rows.begin(r); w != rows.end(r); ++w) {
            height += quint64(w->weight);
            const uchar *line = sampleRow(w->sample);
            if (!line)
                return false;
            const quint32 weight = quint32(w->weight);
            quint32 *sum = sums.data();
            if (channels == 1) {
                for (int x = 0; x < width; ++x)
                    sum[x] += weight * line[x];
            } else {
                for (int x = 0; x < width; ++x) {
                    // BGRA in memory.
                    sum[3 * x] += weight * line[4 * x + 2];
                    sum[3 * x + 1] += weight * line[4 * x + 1];
                    sum[3 * x + 2] += weight * line[4 * x];
                }
            }
        }
        height = std::max<quint64>(1, height);
        // Spans differ by a pixel at most: the last division is mostly
        // the one needed again.
        quint64 lastTotal = 0, reciprocal = 0;
        quint32 *out = scaled->data() + size_t(r) * size_t(scaledColumns);
        for (int c = 0; c < scaledColumns; ++c) {
            quint64 value[3] = {0, 0, 0};
            for (const Weight *w = columns.begin(c); w != columns.end(c); ++w)
                for (int k = 0; k < channels; ++k)
                    value[k] += quint64(w->weight) * sums[size_t((w->sample - left) * channels + k)];
            const quint64 total = columnTotals[size_t(c)] * height;
            if (total != lastTotal) {
                lastTotal = total;
                reciprocal = (quint64(1) << 23) / total;
            }
            if (channels == 1) {
                const quint32 v = mean(value[0], reciprocal);
                out[c] = 0xff000000u | (v << 16) | (v << 8) | v;
            } else {
                out[c] = 0xff000000u | mean(value[0], reciprocal) << 16 | mean(value[1], reciprocal) << 8
                    | mean(value[2], reciprocal);
            }
        }
    }
    return true;
}

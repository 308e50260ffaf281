#pragma once
// Scales an image's samples to whole pixels as the rasterizer does when it
// draws an image: along each axis in even steps, each scaled pixel the mean
// of the image pixels it spans, or one image pixel repeated where the image
// is enlarged. The samples may come from a decode shrunk by a power of two,
// each sample then weighted by how many image pixels of the span it stands
// for. Rows of samples are read in order, one at a time, so that no image
// is held whole.

#include <QtGlobal>

#include <functional>
#include <vector>

class BoxFilter
{
public:
    // One sample of a shrunk decode, weighted by the image pixels it
    // stands for within a scaled pixel.
    struct Weight {
        int sample;
        int weight;
    };

    // One axis: an image of samples pixels drawn as pixels scaled ones,
    // for the scaled pixels first to last, read from a decode shrunk by
    // denominator (1, 2, 4 or 8).
    BoxFilter(int samples, int pixels, int first, int last, int denominator);

    int first() const { return m_first; }
    int count() const { return int(m_spans.size()); }
    // The shrunk samples the scaled pixels first to last read.
    int firstSample() const { return m_weights.front().sample; }
    int lastSample() const { return m_weights.back().sample; }
    // Scaled pixel first() + index: its weights, and their sum.
    const Weight *begin(int index) const { return m_weights.data() + m_spans[size_t(index)].first; }
    const Weight *end(int index) const { return begin(index) + m_spans[size_t(index)].count; }
    quint64 total(int index) const;

    // The scaled pixels of rows x columns, row by row, as 0xffRRGGBB: each
    // the weighted mean of its samples, half a unit up. sampleRow(y) gives
    // shrunk row y from column left, channels (1 grey, 3 as BGRA) of width
    // columns, rows asked for in order. False when a row is missing (null)
    // or stop() says so, checked every few rows.
    static bool scale(const BoxFilter &columns, const BoxFilter &rows, int channels, int left, int width,
                      const std::function<const uchar *(int)> &sampleRow, const std::function<bool()> &stop,
                      std::vector<quint32> *scaled);

private:
    struct Span {
        int first; // index into m_weights
        int count;
    };
    int m_first;
    std::vector<Span> m_spans;
    std::vector<Weight> m_weights;
};

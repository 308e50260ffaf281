#pragma once
// The picture of the page the reader will most likely turn to next,
// rendered in the background while the page on screen is being read, at
// the resolution it would be shown at: turning the page then shows it
// without waiting for a render (decoding a scanned page takes tens of
// milliseconds). One page at a time; GUI thread, the render itself on the
// global pool behind the page view's own renders.

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>

class NextPageRenderer : public QObject
{
    Q_OBJECT
public:
    // Behind the page on screen and its tiles in the pool, ahead of the
    // thumbnails.
    static constexpr int Priority = 1;

    // What the picture's pixels depend on.
    struct Key {
        int page = 0;
        double dpi = 0;
        bool inverted = false;
        bool operator==(const Key &o) const { return page == o.page && dpi == o.dpi && inverted == o.inverted; }
        bool operator!=(const Key &o) const { return !(*this == o); }
    };

    explicit NextPageRenderer(QObject *parent = nullptr);
    ~NextPageRenderer() override;

    // Renders pdf as key says; a render for key already made or on its way
    // is kept, any other dropped.
    void prepare(const Key &key, const QByteArray &pdf);
    // The render for key, finished or still on its way, handed over; an
    // invalid future when none was prepared for key. Nothing stays behind.
    QFuture<QImage> take(const Key &key);
    // Drops the render, started or not.
    void clear();
    // A finished render for key is waiting to be taken.
    bool isReady(const Key &key) const;
    Key key() const { return m_key; }

private:
    Key m_key;
    QFuture<QImage> m_render;
};

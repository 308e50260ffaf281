#pragma once
// The picture of the page the reader will most likely turn to next,
// rendered in the background while the page on screen is being read, at
// the resolution it would be shown at: turning the page then shows it
// without waiting for a render (decoding a scanned page takes tens of
// milliseconds). One page at a time; GUI thread, the render itself on a
// thread of its own at idle priority, so that it never holds up the page
// view's renders or the thumbnails, on the pool or on the cores.

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QThreadPool>

class NextPageRenderer : public QObject
{
    Q_OBJECT
public:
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
    // The finished render for key, handed over; a null image when none was
    // prepared for key or it is not done yet (the page view then renders
    // the page itself, at normal priority). Nothing for key stays behind.
    QImage take(const Key &key);
    // Drops the render, started or not.
    void clear();
    // A finished render for key is waiting to be taken.
    bool isReady(const Key &key) const;
    Key key() const { return m_key; }

private:
    QThreadPool m_pool;
    Key m_key;
    QFuture<QImage> m_render;
};

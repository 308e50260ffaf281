#pragma once
// The picture of the page the reader will most likely turn to next,
// rendered in the background while the page on screen is being read, at
// the resolution it would be shown at: turning the page then shows it
// without waiting for a render (decoding a scanned page takes tens of
// milliseconds). One page at a time; GUI thread, the render itself on a
// thread of its own at idle priority, so that it never holds up the page
// view's renders or the thumbnails, on the pool or on the cores.

#include "document/rendercontrol.h"
#include "ui/renderkey.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>

class NextPageRenderer : public QObject
{
    Q_OBJECT
public:
    explicit NextPageRenderer(QObject *parent = nullptr);
    ~NextPageRenderer() override;

    // Renders pdf as key says; a render for key already made or on its way
    // is kept, any other dropped.
    void prepare(const RenderKey &key, const QByteArray &pdf);
    // The finished render for key, handed over; a null image when none was
    // prepared for key or it is not done yet (the page view then renders
    // the page itself, at normal priority). Nothing for key stays behind.
    QImage take(const RenderKey &key);
    // Drops the render, started or not; one running is told to stop.
    void clear();
    // A finished render for key is waiting to be taken.
    bool isReady(const RenderKey &key) const;
    RenderKey key() const { return m_key; }

private:
    RenderKey m_key;
    QFuture<QImage> m_render;
    RenderControlPtr m_control;
};

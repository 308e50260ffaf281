#pragma once
// Where the page view's renders run. The view has a pool of its own with a
// thread per core, first in line for the machine; a render nobody wants any
// more is told to stop, and one that cannot stop (a page whose time is in
// one image) or that has run past its budget is set aside: its thread goes
// to idle scheduling and the pool grows by a thread for as long as it runs,
// so it never holds a thread the view needs. The pools are never joined:
// quitting does not wait for a render. GUI thread.

#include "document/rendercontrol.h"
#include "ui/renderkey.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>

class QThreadPool;
class QTimer;

class RenderLanes : public QObject
{
    Q_OBJECT
public:
    // Renders set aside at once beyond which the pool grows no further.
    static constexpr int MaxSetAside = 3;

    // The one instance, made on first use on the GUI thread and kept for
    // the whole run.
    static RenderLanes *instance();

    // The page view's pool.
    QThreadPool *viewPool() const { return m_viewPool; }
    // One thread for the page rendered ahead; its renders run at idle
    // priority.
    QThreadPool *aheadPool() const { return m_aheadPool; }

    // Renders key's part of pdf in the view's pool, inverted and in the
    // screen's format; higher priorities start first.
    QFuture<QImage> render(const QByteArray &pdf, const RenderKey &key, const RenderControlPtr &control,
                           int priority);

    // The render is no longer wanted: told to stop, and set aside should it
    // go on.
    void abandon(const RenderControlPtr &control);
    // The render is still wanted but slow: it goes on at idle priority
    // without holding a thread of the view's.
    void setAside(const RenderControlPtr &control);
    // Renders set aside that still run.
    int setAsideCount() const { return int(m_setAside.size()); }

    // The same in the pool of the page ahead, at idle priority.
    QFuture<QImage> renderAhead(const QByteArray &pdf, const RenderKey &key, const RenderControlPtr &control);

    // Whether any render the lanes started is still running; a program
    // ending with one running need not (and must not) wait for it.
    static bool isBusy();

private:
    RenderLanes();
    void collect();

    QThreadPool *m_viewPool;
    QThreadPool *m_aheadPool;
    int m_baseThreads;
    QList<RenderControlPtr> m_setAside;
    QTimer *m_collector;
};

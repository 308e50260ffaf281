#include "ui/nextpagerenderer.h"

#include "ui/renderlanes.h"

NextPageRenderer::NextPageRenderer(QObject *parent)
    : QObject(parent)
{
}

NextPageRenderer::~NextPageRenderer()
{
    // Never waited for: a render under way is told to stop and ends unseen.
    clear();
}

void NextPageRenderer::prepare(const RenderKey &key, const QByteArray &pdf)
{
    if (key == m_key && m_render.isValid())
        return;
    clear();
    m_key = key;
    m_control = std::make_shared<RenderControl>();
    // The worker gets its own shared copy of the bytes: the document may
    // drop the page from its cache before the render ends.
    m_render = RenderLanes::instance()->renderAhead(pdf, key, m_control);
}

QImage NextPageRenderer::take(const RenderKey &key)
{
    if (key != m_key)
        return QImage();
    const QImage image = isReady(key) ? m_render.result() : QImage();
    clear();
    return image;
}

void NextPageRenderer::clear()
{
    // One still queued never runs; one running stops at its next chance.
    if (m_control)
        m_control->cancel();
    if (m_render.isValid())
        m_render.cancel();
    m_render = {};
    m_control.reset();
    m_key = {};
}

bool NextPageRenderer::isReady(const RenderKey &key) const
{
    return key == m_key && m_render.isValid() && m_render.isFinished() && !m_render.isCanceled();
}

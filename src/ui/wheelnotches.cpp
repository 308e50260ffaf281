#include "ui/wheelnotches.h"

#include <QWheelEvent>

int WheelNotches::add(const QWheelEvent *event)
{
    constexpr int Notch = QWheelEvent::DefaultDeltasPerStep;
    const int delta = event->angleDelta().y();
    if ((delta > 0 && m_delta < 0) || (delta < 0 && m_delta > 0))
        m_delta = 0;
    m_delta += delta;
    const int notches = m_delta / Notch;
    m_delta -= notches * Notch;
    return notches;
}

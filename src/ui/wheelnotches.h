#pragma once
// Sums wheel and touchpad deltas into whole notches of a wheel: a touchpad
// swipe sends dozens of small deltas, and each should not page or zoom.

#include <QPoint>

class QWheelEvent;

class WheelNotches
{
public:
    // Adds the event's vertical movement; returns the whole notches it
    // completes (positive forward, negative backward), usually 0 or ±1.
    // Sideways movement never counts, so a sideways swipe with Ctrl held
    // does not zoom; a turn the other way starts a new count.
    int add(const QWheelEvent *event);
    void reset() { m_delta = 0; }

private:
    int m_delta = 0;
};

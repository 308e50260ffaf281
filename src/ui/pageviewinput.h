#pragma once
// The mouse and the zoom field on the page view: Ctrl+wheel zooms a step a
// notch, the wheel at the top or bottom of a page turns to the previous or
// next one, Enter in the zoom field applies what was typed; a resized view
// is announced. Active only while a document is open.

#include "ui/wheelnotches.h"

#include <QObject>

class Navigator;
class QComboBox;
class QGraphicsView;
class Scaler;
class QWidget;

class PageViewInput : public QObject
{
    Q_OBJECT
public:
    // None is owned.
    PageViewInput(QGraphicsView *view, QComboBox *zoomEdit, Navigator *navigator, Scaler *scaler,
                  QObject *parent = nullptr);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    // A new page: the notches count from nothing.
    void resetWheel() { m_notches.reset(); }

Q_SIGNALS:
    void viewResized();
    // A zoom was typed and applied; the keys go back to the page.
    void zoomEntered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool wheel(QEvent *event);
    void scrollEnd();

    QGraphicsView *m_view;
    QComboBox *m_zoomEdit;
    Navigator *m_navigator;
    Scaler *m_scaler;
    QWidget *m_viewport;
    WheelNotches m_notches;
    bool m_enabled = false;
};

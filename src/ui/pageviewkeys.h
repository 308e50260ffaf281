#pragma once
// The page view's keys, for a reader who uses only the keyboard: Space and
// Shift+Space read on a screen at a time and turn the page at its end,
// Home and End go to the top and bottom of the page, "+" and "-" zoom; the
// view shows a focus frame that the style draws while it has the focus.

#include <QObject>

class Navigator;
class QAbstractScrollArea;
class QFocusFrame;
class Scaler;

class PageViewKeys : public QObject
{
    Q_OBJECT

public:
    PageViewKeys(QAbstractScrollArea *view, Navigator *navigator, Scaler *scaler, QObject *parent);

    // Off while no document is open: the keys then do nothing.
    void setEnabled(bool enabled) { m_enabled = enabled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(int key, Qt::KeyboardModifiers modifiers);
    void scrollToEnd();

    QAbstractScrollArea *m_view;
    Navigator *m_navigator;
    Scaler *m_scaler;
    QFocusFrame *m_focusFrame;
    bool m_enabled = false;
};

#include "ui/pageviewinput.h"

#include "ui/navigator.h"
#include "ui/scaler.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

PageViewInput::PageViewInput(QGraphicsView *view, QComboBox *zoomEdit, Navigator *navigator, Scaler *scaler,
                             QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_zoomEdit(zoomEdit)
    , m_navigator(navigator)
    , m_scaler(scaler)
    , m_viewport(view->viewport())
{
    m_viewport->installEventFilter(this);
    zoomEdit->installEventFilter(this);
}

bool PageViewInput::eventFilter(QObject *watched, QEvent *event)
{
    // Compared, never called: while the view is torn down its viewport
    // still sends events here.
    if (!m_enabled)
        return false;
    if (watched == m_viewport) {
        if (event->type() == QEvent::Resize) {
            Q_EMIT viewResized();
            return false;
        }
        return event->type() == QEvent::Wheel && wheel(event);
    }
    // Enter on the keypad confirms like Return.
    if (watched == m_zoomEdit && event->type() == QEvent::KeyPress
        && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
            || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter)) {
        bool ok = false;
        const double percent = m_zoomEdit->currentText().trimmed().remove(QLatin1Char('%')).toDouble(&ok);
        if (ok && std::isfinite(percent) && percent > 0)
            m_scaler->setValue(percent / 100, false);
        Q_EMIT zoomEntered();
    }
    return false;
}

// True when the event was used up here.
bool PageViewInput::wheel(QEvent *event)
{
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QScrollBar *bar = m_view->verticalScrollBar();
    if (wheel->modifiers() & Qt::ControlModifier) {
        // One zoom step per notch, however many events a swipe sends.
        const int notches = m_notches.add(wheel);
        for (int i = 0; i < std::abs(notches); ++i)
            QTimer::singleShot(0, m_scaler, notches > 0 ? &Scaler::increase : &Scaler::decrease);
        return true;
    }
    const int delta = wheel->angleDelta().y();
    const bool atTop = delta > 0 && bar->value() == bar->minimum() && !m_navigator->isFirst();
    const bool atBottom = delta < 0 && bar->value() == bar->maximum();
    if (!atTop && !atBottom) {
        // Scrolling within the page starts the count afresh.
        m_notches.reset();
        return false;
    }
    const int notches = m_notches.add(wheel);
    if (notches == 0)
        return true;
    if (notches > 0) {
        m_navigator->movePrev();
        // Once now and once after the new page's layout has settled, so the
        // previous page opens at its bottom.
        scrollEnd();
        QTimer::singleShot(0, this, &PageViewInput::scrollEnd);
    } else {
        m_navigator->moveNext();
    }
    return true;
}

void PageViewInput::scrollEnd()
{
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

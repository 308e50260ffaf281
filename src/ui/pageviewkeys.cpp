#include "ui/pageviewkeys.h"

#include "ui/navigator.h"
#include "ui/scaler.h"

#include <QAbstractScrollArea>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

PageViewKeys::PageViewKeys(QAbstractScrollArea *view, Navigator *navigator, Scaler *scaler, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_navigator(navigator)
    , m_scaler(scaler)
    , m_focusFrame(new QFocusFrame(view))
{
    setObjectName(QStringLiteral("pageViewKeys"));
    m_focusFrame->setObjectName(QStringLiteral("pageFocusFrame"));
    m_focusFrame->hide();
    // Clicking the page gives it the focus too, so its keys work at once.
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->installEventFilter(this);
}

bool PageViewKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        m_focusFrame->setWidget(m_view);
        m_focusFrame->show();
        break;
    case QEvent::FocusOut:
        m_focusFrame->setWidget(nullptr);
        m_focusFrame->hide();
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (m_enabled && keyPress(key->key(), key->modifiers() & ~Qt::KeypadModifier)) {
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

bool PageViewKeys::keyPress(int key, Qt::KeyboardModifiers modifiers)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    const bool plain = modifiers == Qt::NoModifier;
    switch (key) {
    case Qt::Key_Space:
        if (plain) {
            if (bar->value() < bar->maximum())
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            else
                m_navigator->moveNext(); // opens at its top
            return true;
        }
        if (modifiers == Qt::ShiftModifier) {
            if (bar->value() > bar->minimum()) {
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            } else if (!m_navigator->isFirst()) {
                m_navigator->movePrev();
                scrollToEnd();
            }
            return true;
        }
        return false;
    case Qt::Key_Home:
        if (!plain)
            return false;
        bar->setValue(bar->minimum());
        return true;
    case Qt::Key_End:
        if (!plain)
            return false;
        bar->setValue(bar->maximum());
        return true;
    case Qt::Key_Plus:
        // "+" needs Shift on many keyboards.
        if (modifiers & ~Qt::ShiftModifier)
            return false;
        m_scaler->increase();
        return true;
    case Qt::Key_Minus:
        if (!plain)
            return false;
        m_scaler->decrease();
        return true;
    default:
        return false;
    }
}

void PageViewKeys::scrollToEnd()
{
    // Once now and once after the previous page's layout has settled, so it
    // opens at its bottom, as the wheel does.
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTimer::singleShot(0, bar, [bar] { bar->setValue(bar->maximum()); });
}

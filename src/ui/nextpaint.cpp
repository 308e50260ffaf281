#include "ui/nextpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

NextPaint::NextPaint(QWidget *widget, std::function<void()> function)
    : QObject(widget)
    , m_function(std::move(function))
{
    widget->installEventFilter(this);
}

void NextPaint::call(QWidget *widget, std::function<void()> function)
{
    new NextPaint(widget, std::move(function));
}

bool NextPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // The paint is flushed to the window in the same pass, before the
        // event loop takes its next event.
        QTimer::singleShot(0, this, [this] {
            const std::function<void()> function = std::move(m_function);
            deleteLater();
            function();
        });
    }
    return false;
}

#include "ui/pagenumberfield.h"

#include "diagnostics/eventlog.h"
#include "ui/navigator.h"

#include <QEvent>
#include <QIntValidator>
#include <QLineEdit>

PageNumberField::PageNumberField(QLineEdit *page, QLineEdit *count, Navigator *navigator, QWidget *view,
                                 QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_navigator(navigator)
    , m_view(view)
{
    page->setValidator(new QIntValidator(page));
    // QLineEdit has no signal of its own for losing the focus.
    page->installEventFilter(this);
    connect(navigator, qOverload<const QString &>(&Navigator::changed), page, &QLineEdit::setText);
    connect(navigator, &Navigator::leftUnchanged, page, &QLineEdit::setText);
    connect(page, &QLineEdit::returnPressed, this, &PageNumberField::navigate);
    // Read only, yet a screen reader's user reaches the page count with Tab
    // to hear it.
    count->setFocusPolicy(Qt::StrongFocus);
}

bool PageNumberField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::FocusOut) {
        m_page->undo();
        m_page->deselect();
    }
    return false;
}

void PageNumberField::navigate()
{
    if (m_eventLog)
        m_eventLog->report(QStringLiteral("Navigating through edit to %1 page").arg(m_page->text()),
                           Diagnostics::EventLog::Information, 2, 2);
    m_navigator->setCurrent(int(m_page->text().toUInt()));
    // The page number is typed to read that page: the keys go back to it.
    m_view->setFocus(Qt::OtherFocusReason);
}

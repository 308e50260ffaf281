#pragma once
// The page number field of the navigation bar: only whole numbers can be
// typed, Return goes to the page and hands the keys back to the page view,
// and leaving the field puts back the page the navigator confirmed last.

#include <QObject>

class Navigator;
class QLineEdit;
class QWidget;
namespace Diagnostics {
class EventLog;
}

class PageNumberField : public QObject
{
    Q_OBJECT
public:
    // page is the field, count the read-only field with the page count,
    // view the page view that gets the keys back. None is owned.
    PageNumberField(QLineEdit *page, QLineEdit *count, Navigator *navigator, QWidget *view, QObject *parent);

    void setEventLog(Diagnostics::EventLog *eventLog) { m_eventLog = eventLog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void navigate();

    QLineEdit *m_page;
    Navigator *m_navigator;
    QWidget *m_view;
    Diagnostics::EventLog *m_eventLog = nullptr;
};

#pragma once
// Calls a function once a widget's next paint has been handed to the
// screen: the moment a reader can see what was set before. Deletes itself
// then, or with the widget.

#include <QObject>

#include <functional>

class QWidget;

class NextPaint : public QObject
{
    Q_OBJECT

public:
    static void call(QWidget *widget, std::function<void()> function);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NextPaint(QWidget *widget, std::function<void()> function);

    std::function<void()> m_function;
};

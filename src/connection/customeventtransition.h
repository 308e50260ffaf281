#pragma once
// A state-machine transition taken when the machine receives a posted event
// of one given type.

#include <QtStateMachine/QAbstractTransition>
#include <QEvent>

class CustomEventTransition : public QAbstractTransition
{
    Q_OBJECT
public:
    explicit CustomEventTransition(QEvent::Type type, QState *source = nullptr);

    QEvent::Type eventType() const { return m_type; }

    // Registers a new event type once per name, so every user of a name
    // shares one number.
    static QEvent::Type registeredType(const char *name);

protected:
    bool eventTest(QEvent *event) override;
    void onTransition(QEvent *event) override;

private:
    QEvent::Type m_type;
};

#include "connection/customeventtransition.h"

#include <QHash>
#include <QByteArray>

CustomEventTransition::CustomEventTransition(QEvent::Type type, QState *source)
    : QAbstractTransition(source)
    , m_type(type)
{
}

QEvent::Type CustomEventTransition::registeredType(const char *name)
{
    static QHash<QByteArray, QEvent::Type> types;
    const QByteArray key(name);
    auto it = types.find(key);
    if (it == types.end())
        it = types.insert(key, QEvent::Type(QEvent::registerEventType()));
    return it.value();
}

bool CustomEventTransition::eventTest(QEvent *event)
{
    return event && event->type() == m_type;
}

void CustomEventTransition::onTransition(QEvent *)
{
}

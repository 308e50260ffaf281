#include "ui/navigator.h"

Navigator::Navigator(QObject *parent)
    : QObject(parent)
{
}

void Navigator::setMax(int max)
{
    if (max == m_max)
        return;
    m_max = max;
    m_first = 1;
    Q_EMIT isLastChanged(m_current == m_max);
}

void Navigator::moveFirst() { setCurrent(m_first); }
void Navigator::movePrev() { setCurrent(m_current - 1); }
void Navigator::moveNext() { setCurrent(m_current + 1); }
void Navigator::moveLast() { setCurrent(m_max); }

void Navigator::setCurrent(int current)
{
    int value = current < m_max ? current : m_max;
    if (value < m_first)
        value = m_first;
    if (value == m_current) {
        Q_EMIT leftUnchanged(QString::number(m_current));
        return;
    }
    if (m_current > 0) {
        if (m_current == m_first)
            Q_EMIT isFirstChanged(false);
        if (m_current == m_max)
            Q_EMIT isLastChanged(false);
    }
    m_current = value;
    if (m_current == m_first)
        Q_EMIT isFirstChanged(true);
    if (m_current == m_max)
        Q_EMIT isLastChanged(true);
    Q_EMIT changed();
    Q_EMIT changed(m_current);
    Q_EMIT changed(QString::number(m_current));
}

void Navigator::reset()
{
    m_max = -1;
    m_first = -1;
    m_current = -1;
    Q_EMIT changed(QString());
}

#pragma once
// Holds the page view's zoom factor: the fixed list of base scales with their
// labels and actions, steps between them, limits, and the free-scale action
// that shares an exclusive group with the viewer's fit actions.

#include "diagnostics/eventlog.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;
class QStringListModel;

class Scaler : public QObject
{
    Q_OBJECT
public:
    explicit Scaler(QObject *parent = nullptr);

    qreal value() const { return m_value; }
    QStringListModel *labelsModel() const { return m_labelsModel; }
    QActionGroup *baseScaleActions() const { return m_baseScaleActions; }
    QActionGroup *fitGroup() const { return m_fitGroup; }
    QAction *freeScaleAction() const { return m_freeScaleAction; }

    static QList<qreal> baseScales();
    static qreal lowest();
    static qreal highest();
    static QString label(qreal scale);

    // Where "Zoomed to" entries go; none without one.
    void setEventLog(Diagnostics::EventLog *eventLog) { m_eventLog = eventLog; }

Q_SIGNALS:
    void scaleChanged(qreal currentValue);
    void scaleChanged(const QString &currentValue);
    void increaseEnabledChanged(bool enabled);
    void decreaseEnabledChanged(bool enabled);

public Q_SLOTS:
    // fixed: set by a fit, which keeps its own fit action checked.
    void setValue(qreal newValue, bool fixed);
    void setValue(qreal newValue);
    void activateBaseScale(int index);
    void increase();
    void decrease();

private:
    qreal m_value = -1;
    QStringListModel *m_labelsModel;
    QActionGroup *m_baseScaleActions;
    QActionGroup *m_fitGroup;
    QAction *m_freeScaleAction;
    QPointer<Diagnostics::EventLog> m_eventLog;
};

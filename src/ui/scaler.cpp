#include "ui/scaler.h"

#include "diagnostics/eventlog.h"

#include <QAction>
#include <QActionGroup>
#include <QStringListModel>

#include <algorithm>
#include <cmath>

namespace {
const QList<qreal> BaseScales{0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3};
}

Scaler::Scaler(QObject *parent)
    : QObject(parent)
    , m_labelsModel(new QStringListModel(this))
    , m_baseScaleActions(new QActionGroup(this))
    , m_fitGroup(new QActionGroup(this))
    , m_freeScaleAction(new QAction(this))
{
    m_baseScaleActions->setExclusive(false);
    QStringList labels;
    for (qreal scale : BaseScales) {
        labels << label(scale);
        auto *action = new QAction(label(scale), m_baseScaleActions);
        const int index = int(BaseScales.indexOf(scale));
        connect(action, &QAction::triggered, this, [this, index] { activateBaseScale(index); });
    }
    m_labelsModel->setStringList(labels);
    m_freeScaleAction->setCheckable(true);
    m_fitGroup->setExclusive(true);
    m_fitGroup->addAction(m_freeScaleAction);
}

QList<qreal> Scaler::baseScales() { return BaseScales; }
qreal Scaler::lowest() { return BaseScales.first() * 0.5; }
qreal Scaler::highest() { return BaseScales.last() * 2; }

QString Scaler::label(qreal scale)
{
    return QStringLiteral("%1%").arg(scale * 100);
}

void Scaler::setValue(qreal newValue, bool fixed)
{
    // Not a scale at all ("nan", "inf" typed, a page without a size): the
    // limits below would turn it into the largest scale.
    if (!std::isfinite(newValue))
        return;
    if (m_eventLog)
        m_eventLog->report(QStringLiteral("Zoomed to %1%").arg(newValue * 100),
                           Diagnostics::EventLog::Information, 12, 2);
    if (!fixed)
        m_freeScaleAction->setChecked(true);
    qreal v = std::min(std::max(newValue, lowest()), highest());
    // Cut to four decimals; the small allowance keeps a typed 57 % from
    // landing on 56.99 % because 0.57 is stored a hair below itself.
    v = std::floor(v * 10000 + 1e-7) / 10000;
    if (v != m_value) {
        m_value = v;
        Q_EMIT increaseEnabledChanged(BaseScales.last() > m_value);
        Q_EMIT decreaseEnabledChanged(BaseScales.first() < m_value);
        Q_EMIT scaleChanged(m_value);
    }
    Q_EMIT scaleChanged(label(m_value));
}

void Scaler::setValue(qreal newValue)
{
    setValue(newValue, false);
}

void Scaler::activateBaseScale(int index)
{
    if (index >= 0 && index < BaseScales.size())
        setValue(BaseScales.at(index), false);
    else
        setValue(0);
}

void Scaler::increase()
{
    m_freeScaleAction->setChecked(true);
    const auto b = std::find_if(BaseScales.cbegin(), BaseScales.cend(), [this](qreal s) { return s > m_value; });
    if (b == BaseScales.cend())
        return;
    if (b == BaseScales.cbegin()) {
        setValue(*b);
        return;
    }
    const qreal middle = (*(b - 1) + *b) / 2;
    setValue(middle > m_value ? middle : *b);
}

void Scaler::decrease()
{
    m_freeScaleAction->setChecked(true);
    const auto b = std::find_if(BaseScales.cbegin(), BaseScales.cend(), [this](qreal s) { return s >= m_value; });
    if (b == BaseScales.cend()) {
        setValue(BaseScales.last());
        return;
    }
    if (b == BaseScales.cbegin()) {
        setValue(std::max(m_value * 0.5, 0.12));
        return;
    }
    const qreal middle = (*(b - 1) + *b) / 2;
    setValue(middle < m_value ? middle : *(b - 1));
}

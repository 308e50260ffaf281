#pragma once
// Keeps the viewer's current page within the document's range and tells the
// page view, the page number edit and the navigation actions when it moves.

#include <QObject>
#include <QString>

class Navigator : public QObject
{
    Q_OBJECT
public:
    explicit Navigator(QObject *parent = nullptr);

    int current() const { return m_current; }
    bool isFirst() const { return m_current == m_first; }
    int max() const { return m_max; }

Q_SIGNALS:
    void isLastChanged(bool islast);
    void isFirstChanged(bool isfirst);
    void changed();
    void changed(int current);
    void changed(const QString &current);
    // Asked for the page it is already on (also after clamping): lets the
    // page number edit show the real page again.
    void leftUnchanged(const QString &current);

public Q_SLOTS:
    void setMax(int max);
    void moveFirst();
    void movePrev();
    void moveNext();
    void moveLast();
    void setCurrent(int current);
    void reset();

private:
    int m_max = -1;
    int m_first = -1;
    int m_current = -1;
};

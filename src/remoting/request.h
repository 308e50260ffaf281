#pragma once
// One call to a server as the program sees it: service, method and arguments,
// then a result or faults once the channel pool has finished it. Its creator
// owns it and deletes it (deferred) on finished or cancelled.

#include "remoting/fault.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>

namespace Remoting {

class Request : public QObject
{
    Q_OBJECT
    // Declared, so that a property set by name still lands in the typed
    // fields below.
    Q_PROPERTY(bool urgent READ isUrgent WRITE setUrgent)
    Q_PROPERTY(bool foreground READ isForeground WRITE setForeground)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)

public:
    explicit Request(QObject *parent = nullptr);

    QString service() const { return m_service; }
    void setService(const QString &service) { m_service = service; }

    QString method() const { return m_method; }
    void setMethod(const QString &method) { m_method = method; }

    QVariantList parameters() const { return m_parameters; }
    void addParameter(const QVariant &parameter) { m_parameters.append(parameter); }

    QVariant result() const { return m_result; }
    void setResult(const QVariant &result) { m_result = result; }

    QVariantList faults() const { return m_faults; }
    void setFaults(const QVariantList &faults) { m_faults = faults; }
    void addFault(const Fault &fault) { m_faults.append(QVariant::fromValue(fault)); }
    // The first fault, or code 0 with an empty message when there is none.
    Fault fault() const;

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }

    bool isFinished() const { return m_finished; }

    // Goes before ordinary requests in the channel pool's queue.
    bool isUrgent() const { return m_urgent; }
    void setUrgent(bool urgent) { m_urgent = urgent; }
    // The reader waits for it: its failure is shown, not just logged.
    bool isForeground() const { return m_foreground; }
    void setForeground(bool foreground) { m_foreground = foreground; }
    // Milliseconds without a byte of the answer after which the request
    // fails as timed out; 0 leaves it to the channel pool's own limit.
    int timeout() const { return m_timeout; }
    void setTimeout(int msecs) { m_timeout = msecs; }
    // Whether its answer may be longer than the channel pool's limit: a
    // whole document asked for by the reader may be, a page may not.
    bool isLargeAnswerExpected() const { return m_largeAnswer; }
    void setLargeAnswerExpected(bool large) { m_largeAnswer = large; }

    // Ends the request once: succeeded or failed, then finished. Called by
    // the channel pool.
    void finish();

signals:
    void progress(int read, int total);
    void failed(Remoting::Request *request);
    void failed();
    void succeeded(Remoting::Request *request);
    void succeeded();
    void finished(Remoting::Request *request);
    void finished();
    void cancelled(Remoting::Request *request);
    void cancelled();

public slots:
    // Withdraws the request; it is not finished and emits nothing else.
    void cancel();
    void setProgress(int read, int total);

private:
    bool m_largeAnswer = false;
    QString m_service;
    QString m_method;
    QVariantList m_parameters;
    bool m_finished = false;
    QVariant m_result;
    QVariantList m_faults;
    int m_id = 0;
    bool m_urgent = false;
    bool m_foreground = false;
    int m_timeout = 0;
};

} // namespace Remoting

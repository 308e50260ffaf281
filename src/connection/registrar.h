#pragma once
// Keeps the access registrations of one connection (document opened or
// printed, page viewed or printed) until the server has answered each one:
// sends them one at a time, in the order they were made, ahead of ordinary
// traffic, holds them across a lost connection and sends them again when the
// link is back. What it still holds when the connection goes is handed out
// as undelivered, so that the application can write it down.

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

#include <functional>

namespace Remoting {
class Request;
}

struct Registration
{
    QString method;          // "registerPageAccess" or "registerDocumentAccess"
    QVariantList parameters; // as they go on the wire
    QUrl document;           // the document URL, without the action
    QString action;          // "open", "view" or "print"
    int page = 0;            // 0: the whole document
    bool succeeded = true;
    QDateTime time;          // when the reader did it

    // One line for the logs: document, page, action and time.
    QString describe() const;
};
Q_DECLARE_METATYPE(Registration)

class Registrar : public QObject
{
    Q_OBJECT
public:
    // Hands a registration's request over when the link can carry it now
    // (true); false leaves it waiting for resume().
    using Sender = std::function<bool(Remoting::Request *)>;

    explicit Registrar(Sender sender, QObject *parent = nullptr);
    ~Registrar() override;

    void add(const Registration &registration);
    // Not yet answered, in the order they were made; the first may be on
    // its way.
    QList<Registration> pending() const { return m_pending; }
    bool isEmpty() const { return m_pending.isEmpty(); }

public Q_SLOTS:
    // The link is (again) ready: sends the first waiting registration.
    void resume();
    // Gives up every registration still held: each leaves by undelivered().
    void abandon();

Q_SIGNALS:
    void undelivered(const Registration &registration);
    // The server answered with a fault: not tried again.
    void refused(const Registration &registration, int code, const QString &message);
    // Nothing is left to register.
    void drained();
    // The server said the login is gone: the registration waits for
    // resume() after the next login.
    void loginLost();

private:
    void sendFirst();
    void process(Remoting::Request *request);

    Sender m_sender;
    QList<Registration> m_pending;
    QPointer<Remoting::Request> m_inFlight;
    bool m_sendQueued = false;
};

#pragma once
// One client session as the server knows it: the id the client introduced
// its channels with, and who logged in on it. All channels of a session
// share one of these.

#include <QHostAddress>
#include <QString>

class ClientSession
{
public:
    explicit ClientSession(const QString &id = QString())
        : m_id(id)
    {
    }

    QString id() const { return m_id; }

    // Where the call being answered came from.
    QHostAddress address() const { return m_address; }
    void setAddress(const QHostAddress &address) { m_address = address; }

    bool isLoggedIn() const { return !m_userName.isEmpty(); }
    QString userName() const { return m_userName; }
    QString room() const { return m_room; }
    // The login name as readers type it: "user@room".
    QString login() const { return m_userName + QLatin1Char('@') + m_room; }

    void logIn(const QString &userName, const QString &room)
    {
        m_userName = userName;
        m_room = room;
    }
    void logOut()
    {
        m_userName.clear();
        m_room.clear();
    }

private:
    QString m_id;
    QHostAddress m_address;
    QString m_userName;
    QString m_room;
};

#pragma once
// One error of a server call: a numeric code and its text, as servers send it
// in a response's fault list and as the channel pool makes it for lost
// connections and time limits.

#include <QMetaType>
#include <QString>

namespace Remoting {

class Fault
{
public:
    Fault() = default;
    Fault(qint32 code, const QString &message);

    qint32 code() const { return m_code; }
    void setCode(qint32 code) { m_code = code; }

    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }

    bool operator==(const Fault &other) const;
    bool operator!=(const Fault &other) const { return !(*this == other); }

private:
    qint32 m_code = 0;
    QString m_message;
};

} // namespace Remoting

Q_DECLARE_METATYPE(Remoting::Fault)

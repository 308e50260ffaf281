#pragma once
// Catches every debug, warning, critical and fatal message of the process and
// appends it to a daily log file, writing only on the thread it lives on.

#include <QObject>
#include <QTime>
#include <QtGlobal>

namespace Logging {

class DebugListener : public QObject
{
    Q_OBJECT
public:
    enum Flag { TimeStamp = 1, ThreadId = 2 };

    static DebugListener *instance();

    void setName(const QString &name);
    QString name() const { return m_name; }
    void setFlags(int flags);
    int flags() const { return m_flags; }

    // Installs the listener as the process's message handler; the handler that
    // was there before still gets every message.
    void install();
    void uninstall();

    // Folder of the daily files: next to the program when that folder can be
    // written, otherwise the user's application data folder (an installed
    // program in /usr/bin cannot write beside itself).
    QString directory() const;
    void setDirectory(const QString &directory); // empty: the automatic choice
    QString fileName(const QDate &date) const;

    // One line as written to the file, without the line end.
    QString line(const QString &message, const QTime &time, const QString &thread) const;

public Q_SLOTS:
    void saveToFile(const QString &message);

private:
    explicit DebugListener(QObject *parent = nullptr);
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous = nullptr;
    int m_flags = TimeStamp | ThreadId;
    QString m_name;
    QString m_directory;
    mutable QString m_chosenDirectory;
};

} // namespace Logging

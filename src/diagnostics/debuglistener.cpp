#include "diagnostics/debuglistener.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace Logging {

DebugListener *DebugListener::instance()
{
    // Never deleted: messages may arrive until the very end of the process.
    static DebugListener *listener = new DebugListener;
    return listener;
}

DebugListener::DebugListener(QObject *parent)
    : QObject(parent)
    , m_name(QCoreApplication::applicationName())
{
}

void DebugListener::setName(const QString &name)
{
    m_name = name;
}

void DebugListener::setFlags(int flags)
{
    m_flags = flags;
}

void DebugListener::setDirectory(const QString &directory)
{
    m_directory = directory;
    m_chosenDirectory.clear();
}

void DebugListener::install()
{
    QtMessageHandler previous = qInstallMessageHandler(&DebugListener::handler);
    if (previous != &DebugListener::handler)
        m_previous = previous;
}

void DebugListener::uninstall()
{
    qInstallMessageHandler(m_previous);
    m_previous = nullptr;
}

QString DebugListener::directory() const
{
    if (!m_directory.isEmpty())
        return m_directory;
    // Chosen once, not for every line written.
    if (m_chosenDirectory.isEmpty()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        if (QFileInfo(programDir).isWritable()) {
            m_chosenDirectory = programDir;
        } else {
            m_chosenDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
            QDir().mkpath(m_chosenDirectory);
        }
    }
    return m_chosenDirectory;
}

QString DebugListener::fileName(const QDate &date) const
{
    return QStringLiteral("%1/%2-%3.log").arg(directory(), m_name, date.toString(QStringLiteral("yyyyMMdd")));
}

QString DebugListener::line(const QString &message, const QTime &time, const QString &thread) const
{
    QString text;
    if (m_flags & TimeStamp)
        text += time.toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ');
    if (m_flags & ThreadId)
        text += thread + QLatin1Char(' ');
    return text + message;
}

void DebugListener::saveToFile(const QString &message)
{
    // Opened per line so that a line after midnight lands in the next day's file.
    QFile file(fileName(QDate::currentDate()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return; // reporting this would come straight back through the handler
    file.write(QStringLiteral("%1\r\n").arg(message).toLocal8Bit());
}

void DebugListener::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DebugListener *self = instance();
    switch (type) {
    case QtDebugMsg:
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg: {
        QString thread;
        if (self->m_flags & ThreadId)
            thread = QStringLiteral("QThread(0x%1)").arg(quintptr(QThread::currentThread()), 0, 16);
        const QString text = self->line(message, QTime::currentTime(), thread);
        // Queued even on the listener's own thread: the file is written in one
        // place, in the order the messages were posted.
        QMetaObject::invokeMethod(self, "saveToFile", Qt::QueuedConnection, Q_ARG(QString, text));
        break;
    }
    default:
        break;
    }
    if (self->m_previous)
        self->m_previous(type, context, message);
}

} // namespace Logging

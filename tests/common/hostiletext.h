#pragma once
// Texts a hostile server or launch file may send, and a probe for whether
// showing one made the process read a file. Qt reads the files that rich
// text names (images, style sheets) before any resource provider is asked,
// so each markup sample points at a large sparse file: had it been read,
// /proc/self/io would show its size as bytes read.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace HostileText {

// Bigger than anything showing a widget reads otherwise (fonts, icons).
constexpr qint64 BigFileBytes = 64 * 1024 * 1024;
constexpr qint64 ReadAllowance = BigFileBytes / 4;

inline QString bigFile()
{
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.png"));
    if (!QFile::exists(name)) {
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.resize(BigFileBytes); // sparse: costs no disk
    }
    return name;
}

// Bytes this process has read through system calls so far (rchar).
inline qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

// One column "text": markup that would load a file or an address, and
// text that only looks like markup.
inline void addRows()
{
    const QString file = bigFile();
    QTest::addColumn<QString>("text");
    QTest::newRow("image") << QStringLiteral("<img src=\"%1\"> fault").arg(file);
    QTest::newRow("link") << QStringLiteral("<a href=\"file://%1\">open</a>").arg(file);
    QTest::newRow("style")
        << QStringLiteral("<style>body { background-image: url(%1) }</style><p style=\"background-image: url(%1)\">x")
               .arg(file);
    QTest::newRow("escaped text") << QStringLiteral("1 &lt; 2 &amp;&amp; <b>3</b>");
}

// Shows the widget until it has been painted; the bytes read meanwhile.
// (A template, so that tests without widgets can use the rest.)
template<typename Widget>
qint64 bytesReadWhileShowing(Widget *widget)
{
    const qint64 before = bytesRead();
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return -1;
    (void)widget->grab();
    QCoreApplication::processEvents();
    return bytesRead() - before;
}

} // namespace HostileText

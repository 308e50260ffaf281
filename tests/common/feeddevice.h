#pragma once
// A sequential device that hands out the bytes pushed into it the way a socket
// hands out packets: each push is one ready-read notification. What is written
// to it is kept for inspection. Used by the protocol tests, the benchmark and
// the fuzz target to control exactly how a stream is split.

#include <QByteArray>
#include <QIODevice>

#include <cstring>

class FeedDevice : public QIODevice
{
public:
    explicit FeedDevice(QObject *parent = nullptr)
        : QIODevice(parent)
    {
        open(QIODevice::ReadWrite);
    }

    bool isSequential() const override { return true; }

    qint64 bytesAvailable() const override
    {
        if (!isOpen())
            return 0;
        return QIODevice::bytesAvailable() + (m_pending.size() - m_offset);
    }

    // One packet arrives.
    void push(const char *data, qint64 size)
    {
        if (!isOpen())
            return;
        m_pending.append(data, size);
        emit readyRead();
    }
    void push(const QByteArray &bytes) { push(bytes.constData(), bytes.size()); }

    // The bytes arrive in pieces of at most pieceSize, one notification each.
    void pushInPieces(const QByteArray &bytes, qsizetype pieceSize)
    {
        for (qsizetype at = 0; at < bytes.size() && isOpen(); at += pieceSize)
            push(bytes.constData() + at, qMin(pieceSize, bytes.size() - at));
    }

    QByteArray written() const { return m_written; }
    void clearWritten() { m_written.clear(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, m_pending.size() - m_offset);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_pending.constData() + m_offset, size_t(n));
        m_offset += n;
        if (m_offset == m_pending.size()) {
            m_pending.clear();
            m_offset = 0;
        } else if (m_offset > (1 << 20) && m_offset > m_pending.size() / 2) {
            m_pending.remove(0, m_offset);
            m_offset = 0;
        }
        return n;
    }

    qint64 writeData(const char *data, qint64 size) override
    {
        m_written.append(data, size);
        return size;
    }

private:
    QByteArray m_pending;
    qsizetype m_offset = 0;
    QByteArray m_written;
};

#pragma once
// "Read aloud": speaks the words of the page shown and goes on to the next
// page when one is read to its end; a page the reader turns, or Escape,
// stops it. Disabled, with the reason in its tips, while the speech engine
// cannot speak.

#include <QObject>
#include <QPointer>

class Navigator;
class PageReadout;
class QAction;
class SpeechEngine;

class ReadAloud : public QObject
{
    Q_OBJECT

public:
    ReadAloud(QAction *action, PageReadout *readout, Navigator *navigator, QObject *parent);

    // Replaces the engine (tests hand in their own); the old one is not
    // deleted when it has another parent.
    void setEngine(SpeechEngine *engine);
    SpeechEngine *engine() const { return m_engine; }
    bool isReading() const { return m_reading; }
    // With a document shown that can be read.
    void setDocumentOpen(bool open);

Q_SIGNALS:
    // The engine cannot speak (any more); the reason in the reader's words.
    void unavailable(const QString &reason);

public Q_SLOTS:
    void start();
    // True when it was reading.
    bool stop();

private:
    void updateAction();
    void readPage();
    void pageFinished();
    void pageChanged();

    QAction *m_action;
    PageReadout *m_readout;
    Navigator *m_navigator;
    QPointer<SpeechEngine> m_engine;
    bool m_documentOpen = false;
    bool m_reading = false;
    // The page turned by reading on, not by the reader.
    bool m_turning = false;
    // Waiting for the words of the page turned to.
    bool m_waiting = false;
};

#pragma once
// A voice that reads text aloud, as reading aloud uses it: the system's
// text-to-speech where Qt has one, a stand-in in tests. One text at a time.

#include <QLocale>
#include <QObject>
#include <QString>

class SpeechEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False when no engine is installed or the engine reported an error;
    // unavailableReason() then says why, in the reader's words.
    virtual bool isAvailable() const = 0;
    virtual QString unavailableReason() const = 0;
    // A voice for this language, where the engine has one.
    virtual void setLocale(const QLocale &locale) = 0;
    virtual void say(const QString &text) = 0;
    // Stops at once; finished() is not emitted for the text cut short.
    virtual void stop() = 0;

    // The engine made for this system: Qt's text-to-speech when the program
    // was built with it, otherwise one that is never available.
    static SpeechEngine *createSystemEngine(QObject *parent);

Q_SIGNALS:
    // The text given to say() has been read to its end.
    void finished();
    // The engine can no longer speak; availability changed with it.
    void availabilityChanged();
};

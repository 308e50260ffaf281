#include "ui/speechengine.h"

#include "ui/viewertext.h"

#ifdef VELLUMO_HAVE_SPEECH
#include <QTextToSpeech>
#endif

namespace {

class NoSpeechEngine : public SpeechEngine
{
public:
    using SpeechEngine::SpeechEngine;
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override
    {
        return ViewerText::tr("Reading aloud needs a speech engine; none is installed on this computer.");
    }
    void setLocale(const QLocale &) override {}
    void say(const QString &) override {}
    void stop() override {}
};

#ifdef VELLUMO_HAVE_SPEECH
// Qt's text-to-speech with the first engine the system offers (speech
// dispatcher or flite). The engine is loaded on the first text only: most
// readers never ask for it, and loading one starts its audio output.
class QtSpeechEngine : public SpeechEngine
{
public:
    explicit QtSpeechEngine(QObject *parent)
        : SpeechEngine(parent)
        , m_installed(!QTextToSpeech::availableEngines().isEmpty())
    {
    }

    bool isAvailable() const override
    {
        return m_installed && !m_failed;
    }
    QString unavailableReason() const override
    {
        if (!m_installed)
            return ViewerText::tr("Reading aloud needs a speech engine; none is installed on this computer.");
        // The engine's own words say what is missing, such as an audio device.
        return m_error.isEmpty()
                   ? ViewerText::tr("The speech engine reported an error; reading aloud is not possible.")
                   : ViewerText::tr("The speech engine cannot speak: %1").arg(m_error);
    }
    void setLocale(const QLocale &locale) override
    {
        m_locale = locale;
        if (m_speech)
            applyLocale();
    }
    void say(const QString &text) override
    {
        if (!isAvailable() || !load())
            return;
        m_speaking = true;
        m_started = false;
        m_speech->say(text);
    }
    void stop() override
    {
        m_speaking = false;
        if (m_speech)
            m_speech->stop();
    }

private:
    bool load()
    {
        if (m_speech)
            return isAvailable();
        m_speech = new QTextToSpeech(this);
        m_speech->setObjectName(QStringLiteral("textToSpeech"));
        connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            if (state == QTextToSpeech::Speaking) {
                m_started = true;
            } else if (state == QTextToSpeech::Error && m_speaking && !m_started) {
                // Failing before a word is heard (no audio device) means
                // this engine cannot speak here.
                m_failed = true;
                m_error = m_speech->errorString();
                m_speaking = false;
                Q_EMIT availabilityChanged();
            } else if (m_speaking && (state == QTextToSpeech::Ready || state == QTextToSpeech::Error)) {
                // Qt 6.4's flite engine can report an error while draining
                // its audio at the end of a longer text that was played; the
                // reading goes on. Errors after a stop are the stop's.
                m_speaking = false;
                Q_EMIT finished();
            }
        });
        applyLocale();
        // An engine without an audio output fails as it starts.
        if (m_speech->state() == QTextToSpeech::Error) {
            m_failed = true;
            m_error = m_speech->errorString();
            Q_EMIT availabilityChanged();
            return false;
        }
        return true;
    }

    void applyLocale()
    {
        // The interface language names a language, the voices a country too.
        const QList<QLocale> locales = m_speech->availableLocales();
        for (const QLocale &candidate : locales) {
            if (candidate.language() == m_locale.language()) {
                m_speech->setLocale(candidate);
                return;
            }
        }
    }

    const bool m_installed;
    QTextToSpeech *m_speech = nullptr;
    QLocale m_locale;
    QString m_error;
    bool m_failed = false;
    bool m_speaking = false;
    // The text given last has been heard, at least in part.
    bool m_started = false;
};
#endif

} // namespace

SpeechEngine *SpeechEngine::createSystemEngine(QObject *parent)
{
#ifdef VELLUMO_HAVE_SPEECH
    return new QtSpeechEngine(parent);
#else
    return new NoSpeechEngine(parent);
#endif
}

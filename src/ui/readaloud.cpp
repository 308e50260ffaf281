#include "ui/readaloud.h"

#include "ui/navigator.h"
#include "ui/pagereadout.h"
#include "ui/speechengine.h"
#include "ui/viewertext.h"

#include <QAction>

ReadAloud::ReadAloud(QAction *action, PageReadout *readout, Navigator *navigator, QObject *parent)
    : QObject(parent)
    , m_action(action)
    , m_readout(readout)
    , m_navigator(navigator)
{
    setObjectName(QStringLiteral("readAloud"));
    m_action->setCheckable(true);
    connect(m_action, &QAction::triggered, this, [this](bool checked) {
        if (checked)
            start();
        else
            stop();
    });
    connect(m_navigator, qOverload<>(&Navigator::changed), this, &ReadAloud::pageChanged);
    connect(m_readout, &PageReadout::textChanged, this, [this] {
        if (m_waiting && m_readout->page() > 0)
            readPage();
    });
    updateAction();
}

void ReadAloud::setEngine(SpeechEngine *engine)
{
    if (m_engine) {
        stop();
        m_engine->disconnect(this);
    }
    m_engine = engine;
    if (m_engine) {
        m_engine->setLocale(QLocale());
        connect(m_engine, &SpeechEngine::finished, this, &ReadAloud::pageFinished);
        connect(m_engine, &SpeechEngine::availabilityChanged, this, [this] {
            if (!m_engine->isAvailable())
                stop();
            updateAction();
            // The reader who asked learns why nothing is read.
            if (!m_engine->isAvailable())
                Q_EMIT unavailable(m_engine->unavailableReason());
        });
    }
    updateAction();
}

void ReadAloud::setDocumentOpen(bool open)
{
    m_documentOpen = open;
    if (!open)
        stop();
    updateAction();
}

void ReadAloud::updateAction()
{
    const bool available = m_engine && m_engine->isAvailable();
    m_action->setEnabled(available && m_documentOpen);
    // A menu shows no tool tip: the status bar shows the status tip, and
    // assistive technology reads the description of the item.
    const QString tip = available || !m_engine ? ViewerText::tr("Read the page aloud") : m_engine->unavailableReason();
    m_action->setToolTip(tip);
    m_action->setStatusTip(tip);
    m_action->setWhatsThis(tip);
    m_action->setChecked(m_reading);
}

void ReadAloud::start()
{
    if (!m_engine || !m_engine->isAvailable() || !m_documentOpen) {
        updateAction();
        return;
    }
    m_reading = true;
    updateAction();
    readPage();
}

bool ReadAloud::stop()
{
    const bool wasReading = m_reading;
    m_reading = false;
    m_waiting = false;
    m_turning = false;
    if (wasReading && m_engine)
        m_engine->stop();
    updateAction();
    return wasReading;
}

void ReadAloud::readPage()
{
    if (!m_reading)
        return;
    // A page still loading is read once its words are there.
    if (m_readout->page() <= 0) {
        m_waiting = true;
        return;
    }
    m_waiting = false;
    const QString text = m_readout->text();
    if (text.isEmpty()) {
        // A page without words (a scan) is passed over.
        pageFinished();
        return;
    }
    m_engine->say(text);
}

void ReadAloud::pageFinished()
{
    if (!m_reading)
        return;
    if (m_navigator->current() >= 0 && m_readout->page() > 0 && m_navigator->current() < m_navigator->max()) {
        m_turning = true;
        m_navigator->moveNext();
        m_turning = false;
        // A page that may not be read ends the reading.
        if (m_readout->page() <= 0 && !m_readout->isLoading()) {
            stop();
            return;
        }
        m_waiting = m_readout->page() <= 0;
        if (!m_waiting)
            readPage();
        return;
    }
    stop();
}

void ReadAloud::pageChanged()
{
    if (m_reading && !m_turning)
        stop();
}

#pragma once
// Marks the installed browsers' user-agent settings with the product token, so
// that a reading-room portal can tell that the viewer is installed.

#include <QString>
#include <QStringList>

class BrowserIntegration
{
public:
    struct Places {
        // Internet Explorer and Opera exist only on Windows; elsewhere their
        // steps must not create Windows-shaped files or folders.
        bool windowsBrowsers = false;
        QString systemRoot; // folder that holds "system32"
    };

    static Places defaultPlaces();
    // Text of the first environment entry holding "SYSTEMROOT=" (any case),
    // between its first and second "=".
    static QString systemRoot(const QStringList &environment);

    static const QString &token();
    static const QString &firefoxPreference();

    explicit BrowserIntegration(const Places &places = defaultPlaces());

    void registerIntegration() const;
    void unregisterIntegration() const;

private:
    QString operaFile() const;
    QStringList firefoxPreferenceFiles() const;

    Places m_places;
};

void registerBrowserIntegration();
void unregisterBrowserIntegration();

#pragma once
// Marks the installed browsers' user-agent settings with the product token, so
// that a reading-room portal can tell that the viewer is installed.

#include <QString>
#include <QStringList>

class BrowserIntegration
{
public:
    struct Places {
        // The browsers marked here (Internet Explorer, Opera, Firefox through
        // its install folders) are found only on Windows; elsewhere nothing
        // is marked and no Windows-shaped file or folder is created.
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

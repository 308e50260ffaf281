#include "config/translationmodel.h"

#include "config/datalocation.h"
#include "config/vellumosettings.h"

#include <QDir>
#include <QLocale>

TranslationModel::TranslationModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    // The translators are installed before any window builds this model, so
    // the automatic choice reads in the interface language.
    m_languages.append({tr("Auto"), QString()});
    const QStringList filter{VellumoSettings::applicationName() + QLatin1String("_*.qm")};
    const QStringList folders = DataLocation::directories();
    for (const QString &folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(filter, QDir::Files);
        for (const QFileInfo &file : files) {
            const QString code = file.completeBaseName().right(2);
            // A file installed in both places is one language.
            if (indexOfCode(code) != -1)
                continue;
            m_languages.append({QLocale::languageToString(QLocale(code).language()), code});
        }
    }
}

int TranslationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_languages.size());
}

int TranslationModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TranslationModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_languages.size())
        return QVariant();
    const auto &language = m_languages.at(index.row());
    switch (index.column()) {
    case 0:
        return language.first;
    case 1:
        return language.second;
    default:
        return QVariant();
    }
}

int TranslationModel::indexOfCode(const QString &code) const
{
    for (int row = 0; row < m_languages.size(); ++row) {
        if (m_languages.at(row).second == code)
            return row;
    }
    return -1;
}

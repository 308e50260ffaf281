#pragma once
// Lists the interface languages for which a translation file is installed,
// plus the automatic choice, for the language box of the settings.

#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QString>

class TranslationModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TranslationModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The first row with exactly this code, or -1.
    int indexOfCode(const QString &code) const;

private:
    // (display name, language code)
    QList<QPair<QString, QString>> m_languages;
};

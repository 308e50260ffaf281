#pragma once
// The program's only top-level window. For now it announces a launch file it
// was handed; the reading view takes its place as the viewer arrives.

#include <QMainWindow>

class QLabel;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    QString lastOpenedFile() const { return m_lastOpenedFile; }

public Q_SLOTS:
    void openFile(const QString &fileName);

private:
    QLabel *m_label;
    QString m_lastOpenedFile;
};

#include "ui/mainwindow.h"

#include <QLabel>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("MainWindowClass"));
    setWindowTitle(QStringLiteral("Vellumo"));
    setWindowIcon(QIcon(QStringLiteral(":/Stackroom/Stackroom.png")));
    resize(800, 600);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setText(tr("Open a launch file from your library's portal to start reading."));
    setCentralWidget(m_label);
}

void MainWindow::openFile(const QString &fileName)
{
    m_lastOpenedFile = fileName;
    m_label->setText(tr("Launch file: %1").arg(fileName));
}

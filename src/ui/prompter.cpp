#include "ui/prompter.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
Prompter *current = nullptr;
}

int Prompter::exec(QMessageBox &box)
{
    box.exec();
    // exec() returns an opaque value for custom buttons; the standard button
    // of the clicked one is what callers compare against.
    return box.standardButton(box.clickedButton());
}

int Prompter::exec(QDialog &dialog)
{
    return dialog.exec();
}

bool Prompter::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QString Prompter::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString Prompter::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

Prompter *Prompter::instance()
{
    static Prompter real;
    return current ? current : &real;
}

void Prompter::setInstance(Prompter *prompter)
{
    current = prompter;
}

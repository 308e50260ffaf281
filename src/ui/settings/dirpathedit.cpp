#include "ui/settings/dirpathedit.h"

#include "ui/prompter.h"
#include "ui_dirpathedit.h"

#include <QDir>

DirPathEdit::DirPathEdit(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::DirPathEditClass)
{
    ui->setupUi(this);
    // Typing into the cell goes straight to the path.
    setFocusProxy(ui->lineEdit);
    connect(ui->toolButton, &QToolButton::clicked, this, &DirPathEdit::select);
}

DirPathEdit::~DirPathEdit() = default;

QString DirPathEdit::path() const
{
    return ui->lineEdit->text();
}

void DirPathEdit::setPath(const QString &path)
{
    ui->lineEdit->setText(QDir::toNativeSeparators(path));
}

void DirPathEdit::select()
{
    const QString folder = Prompter::instance()->existingDirectory(this, QString(), path());
    if (!folder.isEmpty())
        setPath(folder);
}

#include "ui/setofpagesdialog.h"

#include "document/document.h"
#include "ui/prompter.h"
#include "ui_setofpagesdialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>

const QString &SetOfPagesDialog::pattern()
{
    static const QString value =
        QStringLiteral("((((?![0])\\d{1,4}\\-(?![0])\\d{1,4}\\,)|((?![0])\\d{1,4}\\,))+)");
    return value;
}

SetOfPagesDialog::SetOfPagesDialog(const Document *document, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SetOfPagesDialogClass)
    , m_document(document)
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SetOfPagesDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &SetOfPagesDialog::reject);
    connect(ui->m_editPages, &QLineEdit::textEdited, this, &SetOfPagesDialog::validateInput);
    ui->m_editPages->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern()), ui->m_editPages));
    validateInput();
}

SetOfPagesDialog::~SetOfPagesDialog() = default;

void SetOfPagesDialog::validateInput()
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!ui->m_editPages->text().isEmpty());
}

void SetOfPagesDialog::accept()
{
    m_pages.clear();
    const int readable = m_document ? m_document->readablePagesCount() : 0;
    const QStringList parts = ui->m_editPages->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int dash = int(part.indexOf(QLatin1Char('-')));
        const uint first = (dash < 0 ? part : part.left(dash)).toUInt();
        const uint last = (dash < 0 ? part : part.mid(dash + 1)).toUInt();
        const uint high = qMax(first, last);
        const uint low = qMin(first, last);
        // A range still waiting for its end ("5-") reads its end as 0; page 0
        // does not exist, so it is out of range like a page past the end.
        if (low < 1 || !m_document || !m_document->isPageReadable(int(high))) {
            QMessageBox box(QMessageBox::Critical, QString(),
                            tr("You should choose pages in range 1-%2.").arg(readable), QMessageBox::Ok, this);
            Prompter::instance()->exec(box);
            return;
        }
        if (first <= last) {
            for (uint page = low; page <= high; ++page)
                m_pages.append(int(page));
        } else {
            for (uint page = high; page >= low; --page)
                m_pages.append(int(page));
        }
    }
    QDialog::accept();
}

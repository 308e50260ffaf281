#pragma once
// Asks the reader for pages of the open document, typed as ranges and single
// pages separated by commas, and returns them in the order typed once every
// item lies within the part of the document the reader may read.

#include <QDialog>
#include <QList>

#include <memory>

class Document;
namespace Ui {
class SetOfPagesDialogClass;
}

class SetOfPagesDialog : public QDialog
{
    Q_OBJECT

public:
    // Ranges ("2-5,") and single pages ("8,"), each closed by a comma; one to
    // four digits, never a leading 0. A text on its way to such a sequence
    // (an item without its comma) is kept as Intermediate.
    static const QString &pattern();

    SetOfPagesDialog(const Document *document, QWidget *parent = nullptr);
    ~SetOfPagesDialog() override;

    // The pages of the last parse: ranges run in the direction typed (5-2
    // gives 5, 4, 3, 2) and repeats stay.
    QList<int> pages() const { return m_pages; }

public Q_SLOTS:
    void accept() override;

protected Q_SLOTS:
    void validateInput();

private:
    std::unique_ptr<Ui::SetOfPagesDialogClass> ui;
    QList<int> m_pages;
    const Document *m_document;
};

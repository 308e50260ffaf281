#include "ui/accessiblenames.h"

#include "ui/viewertext.h"
#include "ui_documentwidget.h"

#include <QLineEdit>

void nameViewerControls(Ui::DocumentWidgetClass *ui)
{
    // A screen reader names each control by these; the tool tips say what
    // they do.
    ui->toolButtonLeftExpander->setAccessibleName(ViewerText::tr("Side panel"));
    ui->toolButtonLeftExpander->setToolTip(ui->actionExpandLeft->toolTip());
    ui->tabWidget->setAccessibleName(ViewerText::tr("Side panel"));
    ui->editCurrentPage->setAccessibleName(ViewerText::tr("Page number"));
    ui->labelNavigatorSeparator->setAccessibleName(ViewerText::tr("of"));
    ui->editPagesCount->setAccessibleName(ViewerText::tr("Page count"));
    ui->editZoom->setAccessibleName(ViewerText::tr("Zoom"));
    // The box's edit field is what has the focus; without a name of its own
    // a screen reader reads out only the number in it.
    if (ui->editZoom->lineEdit())
        ui->editZoom->lineEdit()->setAccessibleName(ViewerText::tr("Zoom"));
    ui->graphicsView->viewport()->setAccessibleName(ViewerText::tr("Page area"));
    ui->lineEditSearch->setAccessibleName(ViewerText::tr("Search text"));
    ui->treeViewSearchResult->setAccessibleName(ViewerText::tr("Search results"));
    ui->listViewThumbnails->setAccessibleName(ViewerText::tr("Page thumbnails"));
    ui->treeViewBasket->setAccessibleName(ViewerText::tr("Basket"));
    ui->printScroll->setAccessibleName(ViewerText::tr("Print queue"));
}

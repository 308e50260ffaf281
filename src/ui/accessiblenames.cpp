#include "ui/accessiblenames.h"

#include "ui/viewertext.h"
#include "ui_documentwidget.h"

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
    ui->lineEditSearch->setAccessibleName(ViewerText::tr("Search text"));
    ui->treeViewSearchResult->setAccessibleName(ViewerText::tr("Search results"));
    ui->listViewThumbnails->setAccessibleName(ViewerText::tr("Page thumbnails"));
    ui->treeViewBasket->setAccessibleName(ViewerText::tr("Basket"));
    ui->labelCheckedPages->setAccessibleName(ViewerText::tr("Selected pages"));
    ui->printScroll->setAccessibleName(ViewerText::tr("Print queue"));
}

#pragma once
// Names for the viewer's controls that a screen reader announces; the tool
// tips say what each one does.

namespace Ui {
class DocumentWidgetClass;
}

void nameViewerControls(Ui::DocumentWidgetClass *ui);

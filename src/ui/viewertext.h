#pragma once
// Translates the document viewer's texts written outside its widget class in
// the widget's own translation context, where lupdate collects them too.

#include <QCoreApplication>

class ViewerText
{
    Q_DECLARE_TR_FUNCTIONS(DocumentWidget)
};

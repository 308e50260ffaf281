#pragma once
// What a DocumentWidget needs around it in a benchmark, as the main window
// gives it: settings, a silent event log, an error handler, the connections.
//
//     ViewerServices services;
//     DocumentWidget widget;
//     services.attach(widget);

#include "diagnostics/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connectionmanager.h"
#include "ui/documentwidget.h"

#include <QObject>

struct ViewerServices {
    VellumoSettings settings;
    Diagnostics::EventLog log;
    QObject handler;
    ConnectionManager connections{&handler};
    ViewerServices() { log.setEnabled(false); }
    void attach(DocumentWidget &widget)
    {
        widget.setServices(&connections, &settings, &log, &handler);
    }
};

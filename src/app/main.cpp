#include "app/commandline.h"
#include "app/vellumoapplication.h"
#include "config/vellumosettings.h"
#include "document/pagerenderer.h"
#include "document/rendercontrol.h"
#include "diagnostics/starttrace.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    Diagnostics::StartTrace::mark("main");
    CommandLine::applySettingsLocation();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The administrator's modes run over ssh and from package scripts: no
    // window, so no display and no GUI platform may be needed.
    const CommandLine::Mode mode = CommandLine::mode(arguments);
    if (CommandLine::isHeadless(mode)) {
        QCoreApplication application(argc, argv);
        CommandLine::setApplicationIdentity();
        VellumoSettings settings;
        return CommandLine::run(mode, QCoreApplication::arguments(), &settings);
    }

    // Before any page is rendered: large page images reuse warm memory.
    PageRenderer::keepImageBuffersWarm();
    VellumoApplication application(argc, argv);
    const int status = application.run();
    // A page render that cannot stop (its time all in one image) may still
    // be running on a thread nobody joins: quitting does not wait for it.
    RenderControl::leaveWithoutWaiting(status);
    return status;
}

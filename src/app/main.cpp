#include "app/vellumoapplication.h"
#include "document/pagerenderer.h"

int main(int argc, char *argv[])
{
    // Before any page is rendered: large page images reuse warm memory.
    PageRenderer::keepImageBuffersWarm();
    VellumoApplication application(argc, argv);
    return application.run();
}

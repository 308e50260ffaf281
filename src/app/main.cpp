#include "app/vellumoapplication.h"

int main(int argc, char *argv[])
{
    VellumoApplication application(argc, argv);
    return application.run();
}

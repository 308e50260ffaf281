#include "config/freeflowprofile.h"

bool FreeFlowProfile::operator==(const FreeFlowProfile &other) const
{
    return name == other.name && path == other.path && serverPath == other.serverPath;
}

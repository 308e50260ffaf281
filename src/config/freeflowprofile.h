#pragma once
// One FreeFlow print target: its name, the hot folder jobs are written to,
// and that folder as the print server sees it.

#include <QString>

struct FreeFlowProfile
{
    QString name;
    QString path;
    QString serverPath;

    bool operator==(const FreeFlowProfile &other) const;
    bool operator!=(const FreeFlowProfile &other) const { return !(*this == other); }
};

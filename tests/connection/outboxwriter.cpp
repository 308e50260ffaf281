// The miniature viewer of the kill test (see outboxwriter.h).

#include "outboxwriter.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runOutboxWriter(app.arguments().mid(1));
}

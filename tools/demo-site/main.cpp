#include "DemoSite.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DemoSite site;
    return site.start() ? app.exec() : 1;
}

#include "kit/AppServices.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<QPointer<QObject>>& services()
{
    static std::vector<QPointer<QObject>> adopted;
    return adopted;
}

bool g_routineAdded = false;

// Qt runs the post routines first thing in the application's destructor, while its event dispatcher,
// its instance and its windows are all still there.
void endServices()
{
    g_routineAdded = false;
    // A service may adopt another while it ends: the list is taken whole first.
    std::vector<QPointer<QObject>> ending = std::exchange(services(), {});
    for (auto it = ending.rbegin(); it != ending.rend(); ++it)
        delete it->data();
}

} // namespace

namespace AppServices {

void adopt(QObject* service)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!service || !app)
        return;
    service->setParent(app);
    std::vector<QPointer<QObject>>& adopted = services();
    adopted.erase(std::remove_if(adopted.begin(), adopted.end(), [](const QPointer<QObject>& p) { return p.isNull(); }),
        adopted.end());
    adopted.emplace_back(service);
    if (!g_routineAdded) {
        qAddPostRoutine(endServices);
        g_routineAdded = true;
    }
}

} // namespace AppServices

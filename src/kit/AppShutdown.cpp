#include "kit/AppShutdown.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
bool g_closing = false;
struct ClosingAction
{
    QPointer<QObject> context;
    std::function<void()> action;
};
struct LastWork
{
    QPointer<QObject> source;
    std::function<bool()> done;
    int boundMs = 0;
};
std::vector<LastWork>& lastWorks()
{
    static std::vector<LastWork> works;
    return works;
}
std::vector<ClosingAction>& closingActions()
{
    static std::vector<ClosingAction> actions;
    return actions;
}
std::vector<std::function<void()>>& lastSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}
} // namespace

namespace AppShutdown {

bool isClosing()
{
    return g_closing;
}

void markClosing()
{
    if (g_closing)
        return;
    // Set before the actions run, so an action that calls markClosing() again returns at once and
    // isClosing() already reads true.
    g_closing = true;
    // An action may wait and let another register: the list is taken whole first.
    const std::vector<ClosingAction> actions = std::exchange(closingActions(), {});
    for (const ClosingAction& closing : actions) {
        if (closing.context)
            closing.action();
    }
}

void onClosing(QObject* context, std::function<void()> action)
{
    std::vector<ClosingAction>& actions = closingActions();
    // Entries whose context was destroyed are dropped at each registration, so short-lived objects
    // do not make the list pile up.
    actions.erase(
        std::remove_if(actions.begin(), actions.end(), [](const ClosingAction& closing) { return !closing.context; }),
        actions.end());
    actions.push_back({context, std::move(action)});
}

void resetForTests()
{
    g_closing = false;
}

void addLastStep(std::function<void()> step)
{
    lastSteps().push_back(std::move(step));
}

void runLastSteps()
{
    for (const auto& step : lastSteps())
        step();
}

void addLastWork(QObject* source, std::function<bool()> done, int boundMs)
{
    lastWorks().push_back({source, std::move(done), boundMs});
}

bool finishLastWork(int boundMs)
{
    std::vector<LastWork>& works = lastWorks();
    works.erase(
        std::remove_if(works.begin(), works.end(), [](const LastWork& work) { return !work.source; }), works.end());
    const auto allDone = [&works] {
        return std::all_of(
            works.cbegin(), works.cend(), [](const LastWork& work) { return !work.source || work.done(); });
    };
    if (allDone())
        return true;
    int bound = boundMs;
    if (bound < 0) {
        for (const LastWork& work : works)
            bound = std::max(bound, work.boundMs);
    }
    // The only event loop left: the main one is over, and this one ends with the work or its bound.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (allDone() || clock.elapsed() >= bound)
            loop.quit();
    });
    tick.start(10);
    loop.exec();
    return allDone();
}

} // namespace AppShutdown

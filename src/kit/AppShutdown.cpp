/*
 * Keeps a process-wide closing flag and two callback lists. Actions tied to an object's life run
 * once, at the first markClosing(); last steps stay listed and run in the order added at each
 * runLastSteps() call.
 */
#include "kit/AppShutdown.h"

#include <QObject>
#include <QPointer>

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

} // namespace AppShutdown

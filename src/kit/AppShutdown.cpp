#include "kit/AppShutdown.h"

#include <vector>

namespace {
bool g_closing = false;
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
    g_closing = true;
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

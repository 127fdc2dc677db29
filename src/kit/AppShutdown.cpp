#include "kit/AppShutdown.h"

namespace {
bool g_closing = false;
}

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

} // namespace AppShutdown

#pragma once

// Set when the main window closes; running grab loops test it and end, so the process can exit.
namespace AppShutdown {

bool isClosing();
void markClosing();
void resetForTests();

} // namespace AppShutdown

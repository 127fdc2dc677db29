#pragma once

#include <functional>

// Set when the main window closes; running grab loops test it and end, so the process can exit.
namespace AppShutdown {

bool isClosing();
void markClosing();
void resetForTests();

// Steps that must run however the process ends (queued writes); Platform::exitNow runs them too.
void addLastStep(std::function<void()> step);
void runLastSteps();

} // namespace AppShutdown

#pragma once

#include <functional>

class QObject;

// Set when the main window closes; running grab loops test it and end, so the process can exit.
namespace AppShutdown {

bool isClosing();
void markClosing();
void resetForTests();
// Runs `action` once when the window closes, unless `context` is gone by then.
void onClosing(QObject* context, std::function<void()> action);

// Steps that must run however the process ends (queued writes); Platform::exitNow runs them too.
void addLastStep(std::function<void()> step);
void runLastSteps();

} // namespace AppShutdown

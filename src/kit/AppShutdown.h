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

// Work that may still be under way when the program ends (a notice on its way): `done` tells when it
// is over; the end waits for it at most `boundMs`, while `source` lives.
void addLastWork(QObject* source, std::function<bool()> done, int boundMs);
// The program's end, once its main event loop is over (Platform::exitNow too): turns events until
// every last work is done, at most `boundMs` (-1: the longest bound registered). True when all is done.
bool finishLastWork(int boundMs = -1);

} // namespace AppShutdown

#pragma once

#include <functional>

class QObject;

// Runs `step` on the next turn of the event loop, from a zero timer of its own, unless `context`
// is gone by then. Not a queued call: the web engine does its own work through posted events, and
// a script call waited for inside a posted event never gets its answer (the engine's posted work
// does not run in a loop nested there). So every step of the driver that may read or click a page
// starts from here, or from a timer, never from a queued call or inside the engine's own signals.
void nextTurn(QObject* context, std::function<void()> step);

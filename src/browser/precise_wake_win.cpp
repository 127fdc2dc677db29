#include "browser/PreciseWake.h"

// Precise timers of the Windows event dispatcher already run on the multimedia timer.
PreciseWake::PreciseWake(int ms, std::function<void()> fire, QObject* parent) : QObject(parent), m_fire(std::move(fire))
{
    startFallbackTimer(ms > 0 ? ms : 0);
}

PreciseWake::~PreciseWake() = default;

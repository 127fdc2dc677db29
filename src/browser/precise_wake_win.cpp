#include "browser/PreciseWake.h"

#include <QTimer>

// Precise timers of the Windows event dispatcher already run on the multimedia timer.
PreciseWake::PreciseWake(int ms, std::function<void()> fire, QObject* parent) : QObject(parent), m_fire(std::move(fire))
{
    startFallbackTimer(ms > 0 ? ms : 0);
}

PreciseWake::~PreciseWake() = default;

void PreciseWake::startFallbackTimer(int ms)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PreciseWake::ring);
    m_timer->start(ms);
}

void PreciseWake::ring()
{
    if (m_rung)
        return;
    m_rung = true;
    if (m_fire)
        m_fire();
}

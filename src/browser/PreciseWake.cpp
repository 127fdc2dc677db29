#include "browser/PreciseWake.h"

#include <QTimer>

// The parts every platform shares; the constructor and destructor live in precise_wake_<platform>.cpp.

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

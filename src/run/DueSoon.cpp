#include "run/DueSoon.h"

#include "kit/Clock.h"

#include <QTimer>

DueSoon::DueSoon(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_machineMs == 0 || m_told)
            return;
        m_told = true;
        emit due();
    });
}

void DueSoon::aim(qint64 machineMs)
{
    // Another start (the next day, a new time) is told again; the same one measured anew is not.
    if (m_machineMs == 0 || qAbs(machineMs - m_machineMs) > kLeadMs)
        m_told = false;
    m_machineMs = machineMs;
    if (m_told)
        return;
    // From the event loop, also when it is due now: never inside the caller's own step.
    m_timer->start(int(qBound<qint64>(0, machineMs - kLeadMs - Clock::nowMs(), 24LL * 3600 * 1000)));
}

void DueSoon::clear()
{
    m_timer->stop();
    m_machineMs = 0;
    m_told = false;
}

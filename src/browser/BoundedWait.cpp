#include "browser/BoundedWait.h"
#include "browser/NextTurn.h"

#include <utility>

BoundedWait::BoundedWait(QObject* parent)
    : QObject(parent)
{
    m_bound.setSingleShot(true);
    m_bound.setTimerType(Qt::PreciseTimer);
    connect(&m_bound, &QTimer::timeout, this, [this] { end(false); });
}

void BoundedWait::start(int boundMs, std::function<bool()> done, std::function<void(bool)> then)
{
    ++m_round;
    m_done = std::move(done);
    m_then = std::move(then);
    m_waiting = true;
    m_bound.start(qMax(0, boundMs));
    // Asked at once, answered from the event loop.
    const quint64 round = m_round;
    nextTurn(this, [this, round] {
        if (round == m_round)
            wake();
    });
}

void BoundedWait::cancel()
{
    ++m_round;
    m_waiting = false;
    m_bound.stop();
    m_done = nullptr;
    m_then = nullptr;
}

void BoundedWait::wake()
{
    if (m_waiting && m_done && m_done())
        end(true);
}

void BoundedWait::end(bool done)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_bound.stop();
    m_done = nullptr;
    const quint64 round = ++m_round;
    nextTurn(this, [this, round, done] {
        if (round != m_round || !m_then)
            return;
        // Taken first: the call back may start the next wait.
        const std::function<void(bool)> then = std::exchange(m_then, nullptr);
        then(done);
    });
}

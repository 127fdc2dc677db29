#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how long the GUI thread's event loop goes without turning: a 10 ms timer notes the gap
// between its ticks, and the longest gap beyond the interval is the longest stall. Start it before
// the work of a benchmark, read it after; only the time the event loop runs counts.
class StallMeter : public QObject
{
public:
    explicit StallMeter(QObject* parent = nullptr) : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        m_longestGapMs = 0;
        m_clock.start();
        m_timer.start();
    }

    void stop()
    {
        if (m_timer.isActive())
            tick();
        m_timer.stop();
    }

    // The longest gap between two ticks less the timer's own interval, in milliseconds.
    double longestStallMs() const { return m_longestGapMs > kIntervalMs ? m_longestGapMs - kIntervalMs : 0.0; }

private:
    static constexpr int kIntervalMs = 10;

    void tick()
    {
        const double gap = m_clock.nsecsElapsed() / 1e6;
        m_clock.restart();
        if (gap > m_longestGapMs)
            m_longestGapMs = gap;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longestGapMs = 0;
};

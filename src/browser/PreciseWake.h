#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;
class QTimer;

// Calls `fire` once, `ms` milliseconds after construction, from the event loop of this thread. The
// event dispatcher's own timers count in whole milliseconds and end up to one late; this one ends
// within a small fraction of one (the constructor and destructor: one file per platform).
class PreciseWake : public QObject
{
    Q_OBJECT

public:
    PreciseWake(int ms, std::function<void()> fire, QObject* parent = nullptr);
    ~PreciseWake() override;

private:
    void ring();
    void startFallbackTimer(int ms);

    std::function<void()> m_fire;
    bool m_rung = false;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_timer = nullptr;
};

#pragma once

// Helpers for tests that act while a grab run waits inside a slot.

#include <QObject>
#include <QTimer>
#include <functional>

// Runs `action` once, the first time `condition` holds; checked every 10 ms while the run waits.
class RunTrigger : public QObject
{
public:
    RunTrigger(std::function<bool()> condition, std::function<void()> action)
        : m_condition(std::move(condition)), m_action(std::move(action))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_condition()) {
                m_timer.stop();
                m_fired = true;
                m_action();
            }
        });
        m_timer.start(10);
    }
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    std::function<bool()> m_condition;
    std::function<void()> m_action;
    bool m_fired = false;
};

// Runs `stop` after `ms` unless destroyed first, so a run a test failed to end never hangs it.
class RunWatchdog : public QObject
{
public:
    explicit RunWatchdog(std::function<void()> stop, int ms = 120000) : m_stop(std::move(stop))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_stop(); });
        m_timer.start(ms);
    }

private:
    QTimer m_timer;
    std::function<void()> m_stop;
};

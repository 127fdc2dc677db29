#pragma once

// Helpers for tests that act while a grab run goes on.

#include "run/GrabRunEngine.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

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

// Waits, with the event loop running, until the run has ended (or was destroyed); at once when no
// run goes or waits for a login. The wait ends with the run's end, before anything else that is
// due, as a run inside the grab button's click used to return. False when it still goes after `ms`.
inline bool waitForRunEnd(GrabRunEngine* run, int ms = 300000)
{
    QPointer<GrabRunEngine> engine(run);
    if (!engine || (!engine->isRunning() && !engine->isWaitingForLogin()))
        return true;
    QEventLoop loop;
    QObject::connect(engine, &GrabRunEngine::runEnded, &loop, &QEventLoop::quit);
    QObject::connect(engine, &GrabRunEngine::startFailed, &loop, &QEventLoop::quit);
    QObject::connect(engine, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !engine || (!engine->isRunning() && !engine->isWaitingForLogin());
}

// Starts the run and waits until it has ended; its end reason (Refused when it did not start).
inline GrabRunEngine::EndReason runToEnd(GrabRunEngine* run, int ms = 300000)
{
    auto reason = std::make_shared<GrabRunEngine::EndReason>(GrabRunEngine::Refused);
    const QMetaObject::Connection ended = QObject::connect(
        run, &GrabRunEngine::runEnded, run, [reason](GrabRunEngine::EndReason end) { *reason = end; });
    if (run->start() != GrabRunEngine::Start::Refused)
        waitForRunEnd(run, ms);
    QObject::disconnect(ended);
    return *reason;
}

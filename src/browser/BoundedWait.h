#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <functional>

// A wait that leaves the event loop free: it ends once `done` holds (asked at once and after each
// wake-up signal) or once its bound has passed, whichever comes first, and then calls back from
// the event loop: never inside start(), never inside the signal that ended it. Nothing is called
// back after cancel() or once the wait is gone.
class BoundedWait : public QObject
{
    Q_OBJECT

public:
    explicit BoundedWait(QObject* parent = nullptr);

    // Signals after which `done` is asked again. Kept for every later start.
    template <typename Sender, typename Signal> void wakeOn(const Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &BoundedWait::wake);
    }

    // `then` gets true when `done` held, false when the bound passed first. A wait under way is
    // replaced.
    void start(int boundMs, std::function<bool()> done, std::function<void(bool done)> then);
    void cancel();
    bool isWaiting() const { return m_waiting; }

private:
    void wake();
    void end(bool done);

    QTimer m_bound;
    std::function<bool()> m_done;
    std::function<void(bool)> m_then;
    bool m_waiting = false;
    quint64 m_round = 0; // a call back posted by an earlier round does nothing
};

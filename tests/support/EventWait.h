#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

// Test waits on the GUI thread that keep the window alive: events are processed, no core spins.
namespace EventWait {

enum class End { TimedOut, Done, Interrupted };

// Processes events for `ms` milliseconds. Returns false when the wait ended early because the
// application is leaving its event loops.
bool sleep(int ms);

// Waits at most `ms` milliseconds. Each time the wake-up installed by `connectWake` fires, `done`
// is asked and the wait ends early when it answers true.
End waitFor(int ms, const std::function<QMetaObject::Connection(std::function<void()>)>& connectWake,
    const std::function<bool()>& done);

template <typename Sender, typename Signal>
End until(int ms, const Sender* sender, Signal signal, const std::function<bool()>& done)
{
    return waitFor(
        ms, [sender, signal](std::function<void()> wake) { return QObject::connect(sender, signal, wake); }, done);
}

} // namespace EventWait

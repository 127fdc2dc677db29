#pragma once

#include <QObject>
#include <QPointer>

class GrabRunEngine;

// The one grab run that may drive the logged-in browsers. Both grab pages share the drivers of the
// login panel, so a second run started beside the first would load other pages under its feet.
// A run takes the lock before its first pass and gives it back when it ends (or is destroyed).
class GrabRunLock : public QObject
{
    Q_OBJECT

public:
    static GrabRunLock* instance();

    // False when another run holds the lock.
    bool tryAcquire(GrabRunEngine* run);
    // Does nothing unless `run` holds the lock.
    void release(GrabRunEngine* run);

    // The run holding the lock, or null.
    GrabRunEngine* activeRun() const { return m_active.data(); }
    // A run other than `run` holds the lock.
    bool heldByOther(const GrabRunEngine* run) const;

signals:
    // A run took the lock (`run`) or gave it back (null). Pages disable their grab button while a run
    // of the other page is active; observers of all runs connect to the new run's signals here.
    void activeRunChanged(GrabRunEngine* run);

private:
    GrabRunLock() = default;

    QPointer<GrabRunEngine> m_active;
};

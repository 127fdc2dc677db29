/*
 * Lets one grab run at a time be active in the process; the holder is kept in a QPointer, so a run
 * destroyed while holding reads as null and the next tryAcquire() succeeds.
 */
#include "run/GrabRunLock.h"

#include "run/GrabRunEngine.h"

GrabRunLock* GrabRunLock::instance()
{
    static GrabRunLock* lock = new GrabRunLock; // lives to the end of the process
    return lock;
}

bool GrabRunLock::tryAcquire(GrabRunEngine* run)
{
    if (m_active && m_active != run)
        return false;
    if (m_active == run)
        return true;
    m_active = run;
    emit activeRunChanged(run);
    return true;
}

void GrabRunLock::release(GrabRunEngine* run)
{
    if (!run || m_active != run)
        return;
    m_active = nullptr;
    emit activeRunChanged(nullptr);
}

bool GrabRunLock::heldByOther(const GrabRunEngine* run) const
{
    return m_active && m_active.data() != run;
}

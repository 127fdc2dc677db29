#include "kit/Clock.h"

#include <atomic>
#include <chrono>

#ifdef Q_OS_LINUX
#include <time.h>
#endif

namespace {
QDateTime g_fixedNow;
std::atomic<qint64> g_advancedMs {0};
std::atomic<qint64> g_sleptMs {0};

qint64 systemSteadyMs()
{
#ifdef Q_OS_LINUX
    // Unlike the monotonic clock, the boot-time clock counts a suspended machine's sleep.
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#else
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}
} // namespace

namespace Clock {

QDateTime now()
{
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::fromMSecsSinceEpoch(nowMs());
}

QDate today()
{
    return now().date();
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch() + g_advancedMs.load() + g_sleptMs.load();
}

qint64 steadyMs()
{
    return systemSteadyMs() + g_sleptMs.load();
}

qint64 machineMinusSteadyMs()
{
    qint64 best = 0;
    qint64 bestSpan = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const qint64 before = steadyMs();
        const qint64 machine = nowMs();
        const qint64 after = steadyMs();
        const qint64 span = after - before;
        if (bestSpan < 0 || span < bestSpan) {
            bestSpan = span;
            best = machine - (before + after) / 2;
        }
        if (span <= 1)
            break;
    }
    return best;
}

void setNowForTests(const QDateTime& fixed)
{
    g_fixedNow = fixed;
}

void advanceForTests(qint64 ms)
{
    g_advancedMs += ms;
}

void sleepForTests(qint64 ms)
{
    g_sleptMs += ms;
}

void resetForTests()
{
    g_fixedNow = QDateTime();
    g_advancedMs = 0;
    g_sleptMs = 0;
}

} // namespace Clock

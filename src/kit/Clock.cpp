#include "kit/Clock.h"

#include <atomic>

namespace {
QDateTime g_fixedNow;
std::atomic<qint64> g_advancedMs {0};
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
    return QDateTime::currentMSecsSinceEpoch() + g_advancedMs.load();
}

void setNowForTests(const QDateTime& fixed)
{
    g_fixedNow = fixed;
}

void advanceForTests(qint64 ms)
{
    g_advancedMs += ms;
}

void resetForTests()
{
    g_fixedNow = QDateTime();
    g_advancedMs = 0;
}

} // namespace Clock

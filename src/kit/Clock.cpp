/*
 * An override replaces the system clock while it is valid; today() follows it through now().
 */
#include "kit/Clock.h"

namespace {
QDateTime g_fixedNow;
}

namespace Clock {

QDateTime now()
{
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setNowForTests(const QDateTime& fixed)
{
    g_fixedNow = fixed;
}

} // namespace Clock

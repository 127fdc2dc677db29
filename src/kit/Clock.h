#pragma once

#include <QDate>
#include <QDateTime>

// One place for "now", so tests can set the day and the time.
namespace Clock {

QDateTime now();
QDate today();
void setNowForTests(const QDateTime& fixed); // an invalid value goes back to the system clock

} // namespace Clock

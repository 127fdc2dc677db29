#pragma once

#include <QDate>
#include <QDateTime>

// One place for "now", so tests can set the day and the time, or move the machine's clock on.
namespace Clock {

QDateTime now();
QDate today();
// The machine's clock in ms since the epoch: the system clock moved by advanceForTests().
qint64 nowMs();
void setNowForTests(const QDateTime& fixed); // an invalid value goes back to the system clock
// Moves the machine's clock by ms (as a jump of the system clock or a wake from sleep would) and
// keeps it running; resetForTests() takes it back.
void advanceForTests(qint64 ms);
void resetForTests();

} // namespace Clock

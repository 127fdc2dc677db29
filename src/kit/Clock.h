#pragma once

#include <QDate>
#include <QDateTime>

// One place for "now", so tests can set the day and the time, or move the machine's clock on.
namespace Clock {

QDateTime now();
QDate today();
// The machine's clock in ms since the epoch: the system clock moved by advanceForTests().
qint64 nowMs();
// A clock nobody sets, in ms from an arbitrary origin, that goes on while the machine sleeps: a jump
// of the machine's clock shows as a change of nowMs() - steadyMs().
qint64 steadyMs();
// The machine's clock minus the steady one, both read at one moment (a reading interrupted between
// the two is read again).
qint64 machineMinusSteadyMs();
void setNowForTests(const QDateTime& fixed); // an invalid value goes back to the system clock
// Moves the machine's clock by ms (as a jump of the system clock would) and keeps it running;
// resetForTests() takes it back.
void advanceForTests(qint64 ms);
// Moves both clocks by ms, as a sleep of the machine that long would.
void sleepForTests(qint64 ms);
void resetForTests();

} // namespace Clock

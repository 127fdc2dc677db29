#pragma once

#include <QtGlobal>

// BENCH_SHORT=1: the short case that scripts/bench-short runs once, the same steps in fewer rounds
// or over less data, with the same bounds.
inline bool benchShortCase()
{
    return qEnvironmentVariableIntValue("BENCH_SHORT") == 1;
}

#pragma once

#include "app/StartupSteps.h"
#include "kit/CommonKor.h"

// A main window built again in the same test process stands for the next start of the program.
// The program makes the process-wide kit once per start and keeps it to the end, so the kit of the
// previous start is let go first (otherwise the sanitizer build reports it as leaked).
inline void dropKitOfPreviousStart()
{
    delete G_COMMON;
    G_COMMON = nullptr;
}

// What a start does before its main window is built (kit, configuration, database, history).
inline bool runStartupSteps()
{
    dropKitOfPreviousStart();
    return StartupSteps().run();
}

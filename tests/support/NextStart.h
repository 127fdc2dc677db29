#pragma once

#include "app/StartupSteps.h"
#include "kit/CommonKor.h"

// A main window built again in the same test process stands for the next start of the program.
// The program makes the process-wide kit once per start and keeps it as long as its application
// object, so the kit of the previous start is let go first.
inline void dropKitOfPreviousStart()
{
    delete G_COMMON;
}

// What a start does before its main window is built (kit, configuration, database, history).
inline bool runStartupSteps()
{
    dropKitOfPreviousStart();
    return StartupSteps().run();
}

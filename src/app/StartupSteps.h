#pragma once

// The work of a start, in order, before any window: the kit object, the configuration, the program
// folder's access rights and the stored links' database. A step that fails has told the user why;
// the program then ends with exitCode(). The main window is built only after run() returned true.
class StartupSteps
{
public:
    bool run();
    int exitCode() const { return m_exitCode; }

private:
    bool openDatabase();

    int m_exitCode = 0;
};

#pragma once

// The work of a start, in order, before the main window: the kit object, the configuration, the
// program folder's access rights, the stored links' database and the run history (with a progress
// window while records of older versions move into it). A step that fails has told the user why;
// the program then ends with exitCode(). The main window is built only after run() returned true.
class StartupSteps
{
public:
    bool run();
    int exitCode() const { return m_exitCode; }

private:
    bool openDatabase();
    void openHistory();

    int m_exitCode = 0;
};

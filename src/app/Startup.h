#pragma once

// Process entry: application object, log handler, single instance, style sheet, main window.
int runKorvel(int argc, char** argv);

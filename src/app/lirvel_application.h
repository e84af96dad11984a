#pragma once

// The start-up: the splash window, then the main window, the settings dialog and the three data
// modules in that order, each stored in its global before its creation handler runs; the load
// runs in the creation of the last one.
void StartApplication();
// The end: the configuration file is written while the main window and the book list still
// exist, then everything is released in the reverse order of creation. False when the file could
// not be written (the failure has been reported).
bool FinishApplication();
// Start-up, event loop, end; a termination signal ends the run like a close of the main window.
// The exit status: 0, or 1 when the configuration could not be saved at the end.
int RunApplication();

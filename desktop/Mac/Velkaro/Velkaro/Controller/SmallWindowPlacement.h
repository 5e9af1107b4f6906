#pragma once
// Where the program's small windows open: centred on the main window.
#include "velkaro_ui/appkit/alert.h"

// Moves window so that its centre is the main window's centre (a missing main window counts as a zero
// rectangle) and makes it the main window's own. Null does nothing.
void CenterOnMainWindow(appkit::Window* window);
// Closes the settings, Yelt server and About windows other than keep: the menus open one of them at a time,
// so that none is left half covered behind another.
void CloseOtherSmallWindows(appkit::Window* keep);
// Registers the classes the settings and About interface files name (once per process).
void RegisterSmallWindowClasses();

// The crash reporter: started by the crash-report plug-in with "-START_BY_PLUGIN -MsgWndId:<handle>", it runs
// hidden until the plug-in's window is gone and its reports are done.
#include "UIApp.h"

int main(int argc, char** argv) { return RunReporter(argc, argv); }

// The crash reporter: started by the crash-report plug-in with "-START_BY_PLUGIN -MsgWndId:<handle>", it runs
// hidden until the plug-in's window is gone and its reports are done. Its end ends the UI layer's application too, so
// that no thread of Qt's outlives main.
#include "UIApp.h"
#include "velkaro_ui/window.h"

int main(int argc, char** argv) {
    const int code = RunReporter(argc, argv);
    ui::EndApplication();
    return code;
}

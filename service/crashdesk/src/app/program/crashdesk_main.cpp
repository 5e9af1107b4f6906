// The crash reporter: started by the crash-report plug-in with "-START_BY_PLUGIN -MsgWndId:<handle>", it runs
// hidden until the plug-in's window is gone and its reports are done.
#include <cstdlib>
#include <string>

#include "SysInfoLinux.h"
#include "UIApp.h"
#include "Vexalo/FString.h"
#include "velkaro_ui/window.h"

int main(int argc, char** argv) {
    // Without a display the reporter still runs (its dialogs then cannot be seen).
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland) && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!ui::EnsureApplication()) return 1;
    InstallLinuxSysInfo();
    // The command line as one text, program path included.
    std::string line;
    for (int i = 0; i < argc; ++i) line += (i ? " " : "") + std::string(argv[i]);
    int code = 1;
    if (theApp.InitInstance(Vexalo::FString::Utf8ToWide(line))) {
        code = ui::RunMessageLoop();
        theApp.ExitInstance();
    }
    theApp.Shutdown();
    return code;
}

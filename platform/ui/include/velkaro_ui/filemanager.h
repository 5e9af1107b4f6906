#pragma once
// Shows a file to the user in the desktop's file manager, the file selected.
#include <string>

#include "velkaro_ui/win_types.h"

namespace ui {

// How ShowInFileManager reached the desktop.
enum class ShownBy {
    None,         // neither way could be started
    FileManager,  // org.freedesktop.FileManager1 ShowItems on the session bus: the file is selected
    FolderOpen,   // "xdg-open <folder>" started: the folder opens, nothing is selected
};

// Asks the session bus's file manager to show path (an absolute file path) selected; without a bus or
// without that service, starts xdg-open (found on PATH) on the file's folder as an argument vector, never
// through a shell, and does not wait for it. The bus call waits at most two seconds.
// Threads: any thread.
VELKARO_UI_API ShownBy ShowInFileManager(const std::string& path);

}  // namespace ui

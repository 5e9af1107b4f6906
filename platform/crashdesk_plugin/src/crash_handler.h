#pragma once
// The plug-in's handler of fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). It only makes
// async-signal-safe calls: it writes crashstack1.exc, process.txt, system.txt and dump1.dmp into the crash
// folder, sends the reporter the crash message prepared beforehand, and lets the signal end the process.
#include <string>

#include "velkaro_ui/remote.h"

namespace crashdesk_plugin {

// Installs the handler (on an alternate stack) for the crash folder (ending with "/"; it and the folders above it
// are made when needed, 0700, the files 0600). False when the folder name is too long or a handler cannot be
// installed.
bool InstallCrashHandler(const std::string& folder);
// The message the handler sends the reporter; replaces an earlier one.
void SetCrashMessage(const ui::PreparedCopyData& message);
// Restores the handlers found at installation.
void RemoveCrashHandler();

}  // namespace crashdesk_plugin

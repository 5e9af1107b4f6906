#pragma once
// STAND-IN for the settings window until it lands: its opening, counted. The window's owner replaces this
// file.
class SettingWindowController {
public:
    static void openSettingWindowController() { ++openedCount(); }
    static int& openedCount() {
        static int count = 0;
        return count;
    }
};

#pragma once
// STAND-IN for the About window until it lands: its opening, counted. The window's owner replaces this file.
class AboutWindowController {
public:
    static void openAboutWindow() { ++openedCount(); }
    static int& openedCount() {
        static int count = 0;
        return count;
    }
};

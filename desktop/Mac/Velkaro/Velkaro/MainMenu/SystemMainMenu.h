#pragma once
// STAND-IN for the system menu until it lands: the shared object and its build, counted. The menu's owner
// replaces this file.
class SystemMainMenu {
public:
    static SystemMainMenu* shareInstance() {
        static SystemMainMenu menu;
        return &menu;
    }
    void createMenu() { ++built_; }
    int built() const { return built_; }

private:
    int built_ = 0;
};

#pragma once
// The program's view, cell and formatter classes that its interface files name.

// Registers them by class name; call once at start, before the first interface file is loaded.
void RegisterCommonUIKIT();

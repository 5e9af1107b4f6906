#pragma once
// The macOS release the program behaves as.
class VKSystemInfo {
public:
    // The minor number of macOS 10 kept between 6 and 13: a major release below 10 gives 6, above 10
    // gives 13.
    static int systemVersion();
    // The same rule for a given release.
    static int systemVersion(int major, int minor);
};

/*
 * Checks how the app_bundle calls report paths: the length on success, and -1 with an emptied
 * buffer on failure. The support folder test changes the process's environment and puts it back,
 * as later tests share it.
 */
#include "app_bundle/app_bundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

TEST(AppBundle, ResourcePathAndNameSplitTheExecutablePath) {
    char exe[4096] = {0};
    // One byte is held back because readlink adds no terminating zero; the zeroed array supplies
    // it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    char dir[4096];
    char name[256];
    ASSERT_GT(app_bundle_resource_path(dir, sizeof dir), 0);
    ASSERT_GT(app_bundle_name(name, sizeof name), 0);
    EXPECT_EQ(std::string(dir) + "/" + name, std::string(exe));
    EXPECT_EQ(std::string(name), "app_bundle_test");
}

TEST(AppBundle, SupportDirFollowsXdgThenHome) {
    const char* savedXdg = getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string keepXdg = savedXdg ? savedXdg : "";
    const char* savedHome = getenv("HOME");
    const std::string keepHome = savedHome ? savedHome : "";
    char out[512];
    setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(app_bundle_user_support_dir(out, sizeof out), 7);
    EXPECT_STREQ(out, "/data/x");
    // A relative XDG folder is ignored, as the XDG rules say.
    setenv("XDG_DATA_HOME", "rel", 1);
    setenv("HOME", "/home/u/", 1);
    app_bundle_user_support_dir(out, sizeof out);
    // The slash ending HOME is not doubled.
    EXPECT_STREQ(out, "/home/u/.local/share");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(app_bundle_user_support_dir(out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    // A variable that was unset at the start stays unset.
    if (savedXdg) setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
    if (savedHome) setenv("HOME", keepHome.c_str(), 1);
}

TEST(AppBundle, TooSmallBufferFails) {
    // Filled with x so that the zero found below must come from the call.
    char out[2] = {'x', 'x'};
    EXPECT_EQ(app_bundle_resource_path(out, sizeof out), -1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(app_bundle_resource_path(nullptr, 10), -1);
}

}  // namespace

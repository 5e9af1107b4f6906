// Lays out the temporary program folder and points the program's own path into it.
#include "program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QString>

#include "brinx/base/base_func.h"
#include "velkaro_ui/system.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace velkaro_win_test {

namespace fs = std::filesystem;

namespace {
std::string g_dir;

class ProgramFolderEnv : public ::testing::Environment {
public:
    void SetUp() override {
        const char* tmp = std::getenv("VELKARO_TEST_TMP");
        const char* build = std::getenv("VELKARO_BUILD_DIR");
        ASSERT_TRUE(tmp && build) << "run through ctest";
        // One folder per process: ctest runs the tests of this program side by side.
        fs::path dir = fs::path(tmp) / ("prog folder \xE4\xB8\xAD\xE6\x96\x87 " + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::path out = fs::path(build) / "out";
        for (const char* sub : {"Themes", "Image", "language"}) {
            fs::copy(out / sub, dir / sub, fs::copy_options::recursive);
        }
        // Named events live in the runtime folder: one of this process's own keeps them from other tests'.
        fs::path runtime = fs::path(tmp) / ("runtime " + std::to_string(getpid()));
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        g_dir = dir.string() + "/";
        ui::SetModuleFileNameOverride(QString::fromStdString(g_dir + "velkaro-win").toStdWString().c_str());
        // The program runs in its own folder ("./log_config.ini").
        ASSERT_EQ(chdir(g_dir.c_str()), 0);
        ui::testing::App();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
        fs::remove_all(std::getenv("XDG_RUNTIME_DIR"), ec);
    }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new ProgramFolderEnv);
}  // namespace

const std::string& ProgramDir() { return g_dir; }

std::string SettingsFile(const std::string& name) {
    const std::string support = brinx::getApplicationSupportPath().str();
    std::error_code ec;
    fs::create_directories(support, ec);
    return support + "/" + name;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace velkaro_win_test

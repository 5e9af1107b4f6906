// Inputs the folder-archiving fuzz target found, replayed through the target itself: each builds its report
// folder, packs it and reads the archive back; a broken promise ends the program.
#include <gtest/gtest.h>

#include <string>

#define LLVMFuzzerTestOneInput ZipFolderFuzzOne
#include "../fuzz/zip_folder_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

TEST(ZipFolderFuzz, FoundInputs) {
    const struct {
        const char* what;
        std::string input;
    } cases[] = {
        // A named pipe in the folder: opening it for reading waited for a writer that never came.
        {"timeout-6213fc86cfe674f730c4bb430338c34fd303fc47, minimised", "\\AA"},
        // A file made where a named pipe of the same name already was: its writing waited for a reader.
        {"timeout-8869e7312e4e5c54940161edd1d4b93277af9612, minimised",
         std::string("a\\;b\\;zeros.bin\\;prog\\;\x7f""ELF\\;newest\\;missina\\;b\\;zeros.bin\\;pa\\;b\\(;rog\\g\\;"
                     "\x02\x03\x00\x03""a;zerod\x7f""ELF\\;\\;bu",
                     96)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZipFolderFuzzOne(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()), 0);
    }
}

}  // namespace

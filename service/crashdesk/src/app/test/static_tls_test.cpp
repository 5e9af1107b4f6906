// Under AddressSanitizer the leak checker scans each thread's dynamic TLS blocks at exit, and the runtime guesses a
// block's extent wrongly now and then (see the link of libjpeg in CMakeLists.txt): the library with thread-local
// data that the dialogs' pictures bring in is loaded with the program, before any dialog, so its block is static.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(StaticTls, TheJpegLibraryIsLoadedWithTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
    void* jpeg = dlopen("libjpeg.so.62", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(jpeg, nullptr) << "libjpeg would be loaded later, by Qt's image plug-in, with a dynamic TLS block";
    if (jpeg != nullptr) dlclose(jpeg);
#else
    GTEST_SKIP() << "only AddressSanitizer builds link it";
#endif
}

}  // namespace

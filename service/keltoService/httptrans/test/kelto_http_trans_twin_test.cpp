// The generic entry points exist in several libraries of one process: each library binds its own copy.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

using RecvFn = int (*)(const char*, int);
using SendFn = int (*)(char**);
using StartFn = int (*)(void);
using CmdFn = void (*)(char*);

TEST(HttpTransTwin, EachLibraryAnswersThroughItsOwnNames) {
    // The other library first and global, so that its names would win any lookup by name alone.
    void* twin = dlopen(KELTO_SERVICE_TWIN_PATH, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(twin, nullptr) << dlerror();
    const std::string transportPath = KELTO_HTTPTRANS_PATH;
    void* transport = dlopen(transportPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(transport, nullptr) << dlerror();

    auto twinRecv = reinterpret_cast<RecvFn>(dlsym(twin, "RecvMsgImport"));
    auto recv = reinterpret_cast<RecvFn>(dlsym(transport, "RecvMsgImport"));
    auto send = reinterpret_cast<SendFn>(dlsym(transport, "SendMsgExport"));
    auto start = reinterpret_cast<StartFn>(dlsym(transport, "ServiceStartup"));
    auto command = reinterpret_cast<CmdFn>(dlsym(transport, "HttpTransSendCmd"));
    ASSERT_TRUE(twinRecv && recv && send && start && command);
    EXPECT_NE(reinterpret_cast<void*>(recv), reinterpret_cast<void*>(twinRecv));
    EXPECT_EQ(twinRecv("{}", 2), 42);
    // The transport has no service yet: its own copies answer 0.
    EXPECT_EQ(recv("{}", 2), 0);
    char* out = nullptr;
    EXPECT_EQ(send(&out), 0);
    // A command run on this thread creates the service (no thread): now the transport's ring takes texts.
    char text[] = R"({"cmd":5,"param":{"handle":1}})";
    command(text);
    EXPECT_EQ(send(&out), 1);
    delete[] out;
    EXPECT_EQ(recv("{}", 2), 1);
    dlclose(twin);
}

}  // namespace

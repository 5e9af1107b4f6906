#pragma once
// The outside host of a JSON command front end in tests: loads the library from the build's output folder, binds
// its four entry points, hands in command texts and takes replies and events out as parsed JSON.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <json/reader.h>
#include <json/value.h>

namespace fronttest {

class FrontHost {
public:
    explicit FrontHost(const std::string& path)
    {
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
            return;
        }
        startup = reinterpret_cast<int (*)()>(dlsym(library_, "ServiceStartup"));
        shutdown = reinterpret_cast<void (*)()>(dlsym(library_, "ServiceShutDown"));
        import = reinterpret_cast<int (*)(const char*, int)>(dlsym(library_, "RecvMsgImport"));
        exportText = reinterpret_cast<int (*)(char**)>(dlsym(library_, "SendMsgExport"));
        EXPECT_TRUE(startup != nullptr && shutdown != nullptr && import != nullptr && exportText != nullptr);
    }
    // The library stays loaded: its service thread may still run at the end of a test.
    template <typename F>
    F Symbol(const char* name)
    {
        return reinterpret_cast<F>(dlsym(library_, name));
    }
    bool Loaded() const { return library_ != nullptr && startup != nullptr; }

    // Starts the service and takes its start event.
    bool Start()
    {
        if (startup() != 0) {
            return false;
        }
        Json::Value event = Next();
        return event["description"].asString() == "ENTER service main process";
    }
    // Hands in a command, retrying while the service is not taking commands yet.
    int Put(const std::string& text) { return import(text.c_str(), static_cast<int>(text.size())); }
    // The next outbound text parsed, or null after ms without one.
    Json::Value Next(int ms = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            char* text = nullptr;
            if (exportText(&text) == 1 && text != nullptr) {
                last = text;
                delete[] text;
                Json::CharReaderBuilder builder;
                std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                Json::Value value;
                std::string errors;
                EXPECT_TRUE(reader->parse(last.data(), last.data() + last.size(), &value, &errors)) << last;
                return value;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return Json::Value();
    }
    // The next outbound value that is not a notify event.
    Json::Value NextReply(int ms = 20000)
    {
        for (;;) {
            Json::Value value = Next(ms);
            if (value.isNull() || !value.isMember("notify")) {
                return value;
            }
        }
    }

    int (*startup)() = nullptr;
    void (*shutdown)() = nullptr;
    int (*import)(const char*, int) = nullptr;
    int (*exportText)(char**) = nullptr;
    // The last outbound text as it came.
    std::string last;

private:
    void* library_ = nullptr;
};

} // namespace fronttest

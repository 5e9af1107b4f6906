#pragma once
// Helpers of the exception library's tests: record texts with their time blanked, the log's record lines, and a
// private copy of the library loaded with dlopen so each test starts with its own sender thread and queue.
#include <dlfcn.h>

#include <list>
#include <regex>
#include <string>
#include <vector>

#include "kelto_exception.h"
#include "testkit/tempdir.h"

namespace exception_test {

// The text with the value of its "time" member replaced by "@".
inline std::string blankTime(const std::string& text) {
    static const std::regex time("\"time\":\"[^\"]*\"");
    return std::regex_replace(text, time, "\"time\":\"@\"");
}

// Why the listener's fixed port cannot be this run's (empty when it can): the tests that listen there then skip.
const std::string& listenerPortUnavailable();

// The record texts logged in a Pennor log (what follows the line prefix), in order.
std::vector<std::string> loggedRecords(const std::string& logFile);

// The ten functions of one loaded copy of the library.
struct Api {
    decltype(&kelto_exception_raise_param_null_ptr) raiseNull;
    decltype(&kelto_exception_raise_param_out_range) raiseRange;
    decltype(&kelto_exception_raise_server_reason_code) raiseServer;
    decltype(&kelto_exception_raise_component_err) raiseComponent;
    decltype(&kelto_exception_raise_interface_err) raiseInterface;
    decltype(&kelto_exception_raise_return_err) raiseReturn;
    decltype(&kelto_exception_catch_exception) catchException;
    decltype(&kelto_exception_fill_exceptions) fillExceptions;
    decltype(&kelto_exception_set_log_path) setLogPath;
    decltype(&kelto_exception_uninit) uninit;
};

// A copy of the built library under a fresh name in a temporary folder, loaded with its own state: process-wide
// values of the library (the queue, the sender thread) belong to the copy.
class LibraryCopy {
public:
    LibraryCopy();
    ~LibraryCopy();
    LibraryCopy(const LibraryCopy&) = delete;
    LibraryCopy& operator=(const LibraryCopy&) = delete;

    const Api& api() const { return api_; }
    const std::string& folder() const { return dir_.path(); }
    bool loaded() const { return handle_ != nullptr; }
    // Unloads the copy now; true when dlclose succeeded.
    bool unload();

private:
    velkaro::testkit::TempDir dir_;
    void* handle_ = nullptr;
    Api api_{};
};

}  // namespace exception_test

/*
 * Gives tests a library copy with state of its own and settles, once per process, whether the
 * listener's fixed port may be used. The global environment is registered during static
 * initialization and gtest runs its SetUp before the first test, leaving any refusal in
 * g_portUnavailable for fixtures to read. LibraryCopy copies the built library to a temporary
 * folder, opens it and looks up its functions by name; those pointers hold only until unload.
 * Record texts are read back from the log by their line prefix.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/loopback.h"

namespace exception_test {

namespace {

// Why the listener's port is not this run's, or empty when it is.
std::string g_portUnavailable;

// Tests reach the listener's fixed port on a loopback of their own, or else one process at a time.
class LoopbackEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (velkaro::testkit::privateLoopback()) return;
        lock_ = std::make_unique<velkaro::testkit::PortLock>(7681);
        // A failed lock is no test failure: the reason is stored and the tests that need the port
        // skip.
        if (!lock_->held()) g_portUnavailable = "no loopback of this run's own, and " + lock_->error();
    }
    void TearDown() override { lock_.reset(); }

private:
    std::unique_ptr<velkaro::testkit::PortLock> lock_;
};

// gtest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new LoopbackEnvironment);

template <class F>
void bind(void* handle, const char* name, F& out) {
    // A missing symbol is reported but leaves a null pointer, and the remaining lookups still run.
    out = reinterpret_cast<F>(dlsym(handle, name));
    EXPECT_NE(out, nullptr) << name;
}

}  // namespace

const std::string& listenerPortUnavailable() { return g_portUnavailable; }

std::vector<std::string> loggedRecords(const std::string& logFile) {
    const std::string text = velkaro::testkit::readFile(logFile);
    const std::string mark = "[KeltoException][:0 ]";
    std::vector<std::string> out;
    for (size_t pos = text.find(mark); pos != std::string::npos; pos = text.find(mark, pos)) {
        pos += mark.size();
        // A last record without a line end is taken up to the end of the text.
        const size_t end = text.find("\r\n", pos);
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    }
    return out;
}

LibraryCopy::LibraryCopy() {
    static int serial = 0;
    // dlopen hands back the library already loaded when it is given the same file again, so each
    // copy needs a file of its own.
    const std::string copy = dir_.file("libkelto_exception_copy" + std::to_string(++serial) + ".so");
    std::filesystem::copy_file(KELTO_EXCEPTION_LIBRARY, copy);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle_, nullptr) << dlerror();
    if (!handle_) return;
    bind(handle_, "kelto_exception_raise_param_null_ptr", api_.raiseNull);
    bind(handle_, "kelto_exception_raise_param_out_range", api_.raiseRange);
    bind(handle_, "kelto_exception_raise_server_reason_code", api_.raiseServer);
    bind(handle_, "kelto_exception_raise_component_err", api_.raiseComponent);
    bind(handle_, "kelto_exception_raise_interface_err", api_.raiseInterface);
    bind(handle_, "kelto_exception_raise_return_err", api_.raiseReturn);
    bind(handle_, "kelto_exception_catch_exception", api_.catchException);
    bind(handle_, "kelto_exception_fill_exceptions", api_.fillExceptions);
    bind(handle_, "kelto_exception_set_log_path", api_.setLogPath);
    bind(handle_, "kelto_exception_uninit", api_.uninit);
}

LibraryCopy::~LibraryCopy() { unload(); }

bool LibraryCopy::unload() {
    if (!handle_) return false;
    const bool ok = dlclose(handle_) == 0;
    // Clearing the handle makes a second unload, such as the destructor's, return false without
    // another dlclose. The pointers in api_ are not cleared.
    handle_ = nullptr;
    return ok;
}

}  // namespace exception_test

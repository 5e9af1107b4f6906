#pragma once
// A started manager with one allocated handle and the transport log in a TempDir, for the send tests.
#include <gtest/gtest.h>

#include <string>

#include "http_manager_internal.h"
#include "httptrans/http_log.h"
#include "httptrans/http_manager.h"
#include "testkit/tempdir.h"

// The two shutdowns, and the transport state each leaves when it returns while a transfer still runs (the
// ordinary one returns at once, the forced one once the transfer has ended).
struct ShutdownKind {
    const char* name;
    uint32_t (*stop)();
    uint32_t stateAfterStop;
};
inline const ShutdownKind kShutdownKinds[] = {{"ordinary", &HTTP_ManagerUnInit, HTTP_SDK_STATE_STOPPING},
                                              {"forced", &HTTP_ManagerForcedUnInit, HTTP_SDK_STATE_IDLE}};

class ManagerFixture : public testing::Test {
protected:
    explicit ManagerFixture(uint32_t logLevel) : logLevel_(logLevel) {}
    void SetUp() override {
        ASSERT_EQ(HTTP_LogInit(logLevel_, 5, logDir.path().c_str()), 0U);
        startManager();
    }
    // Starts the manager with one allocated handle unless it runs (again after a shutdown case).
    void startManager() {
        if (g_mutex == nullptr) {
            ASSERT_EQ(HTTP_ManagerInit(4, 0), 0U);
            ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 20, 0, &handle), 0U);
        }
    }
    void TearDown() override {
        if (g_mutex != nullptr) {
            HTTP_ManagerForcedUnInit();
        }
        HTTP_LogExit();
    }
    tagHTTP_SESSION_CB& block() { return g_pstHttpSessionCBHead[handle]; }
    std::string log() {
        HTTP_Flushlog();
        return velkaro::testkit::readFile(logDir.file("kelto_http.log"));
    }
    // Sets the method and URL of the next request; the first failing code.
    uint32_t prepare(const std::string& url, const char* method = "GET") {
        const uint32_t rc = HTTP_SessionCBSetMethod(handle, method);
        return rc != 0 ? rc : HTTP_SessionCBDupUrl(handle, url.c_str());
    }

    velkaro::testkit::TempDir logDir;
    uint32_t handle = 0;

private:
    uint32_t logLevel_;
};

#pragma once
// A connection manager for the main window's tests that keeps every projection-code look-up, access-server
// probe and connect it is asked for, and answers them as the test sets.
#include <string>
#include <vector>

#include "pump_fixture.h"

namespace velkaro_win_test {

class RecordingConnection : public pumptest::Connection {
public:
    bool SearchProjectCode(const tagSEARCH_PROJECTION_CODE_PARAM* p) override {
        lookups.push_back(*p);
        return acceptLookup;
    }
    bool ClinetTestYeltHttpDetect(const tagSARVO_HTTP_DETECT_PARAM* p) override {
        probes.push_back(*p);
        return acceptProbe;
    }
    bool ConnectTerminal(uc::model::Terminal t) override {
        connects.push_back(t.ipAddress);
        return true;
    }
    // Every input stands for itself.
    std::string ParserInputInfo(std::string input) override { return input; }

    bool acceptLookup = true;
    bool acceptProbe = true;
    std::vector<tagSEARCH_PROJECTION_CODE_PARAM> lookups;
    std::vector<tagSARVO_HTTP_DETECT_PARAM> probes;
    std::vector<std::string> connects;
};

}  // namespace velkaro_win_test

#pragma once
// What a projection-code search or a reachability test of the Yelt server is made with: the code, and the
// server's address and port as typed (empty texts: use the stored settings).
#include <string>

struct YeltCodeParem {
    std::string projectionCode;
    std::string serverIp;
    std::string serverPort;

    // The code is wiped when the parameter goes.
    ~YeltCodeParem();
};

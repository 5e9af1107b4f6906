// Runs the fake terminal for trying the client by hand:
//   fake_terminal [--listen ADDRESS] [--port PORT] ADDRESS=NAME[:STATUS] ...
// answers every search on ADDRESS:PORT (default 127.0.0.1:13333) from each terminal's loopback address, until
// interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testkit/fake_terminal.h"

namespace {
// Reads the options, opens the terminal on the listening address, adds one terminal for each
// remaining argument, then sleeps until a signal sets the flag. Bad arguments end it with status
// 2, a failed bind with 1.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1";
    int port = 13333;
    int first = 1;
    for (; first < argc; ++first) {
        std::string arg = argv[first];
        // An option with no value after it ends the loop, is then read as a terminal and fails for
        // want of an equals sign.
        if (arg == "--listen" && first + 1 < argc) {
            listen = argv[++first];
        } else if (arg == "--port" && first + 1 < argc) {
            port = std::atoi(argv[++first]);
        } else {
            break;
        }
    }
    // Text that is no number becomes 0 in atoi and is refused here too.
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "bad port\n");
        return 2;
    }
    velkaro::testkit::FakeTerminal terminal(listen, static_cast<uint16_t>(port));
    if (!terminal.ok()) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", listen.c_str(), port);
        return 1;
    }
    for (int i = first; i < argc; ++i) {
        std::string spec = argv[i];
        size_t eq = spec.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "terminal must be ADDRESS=NAME[:STATUS]: %s\n", spec.c_str());
            return 2;
        }
        std::string name = spec.substr(eq + 1);
        uint8_t status = 1;
        // The last colon splits off the status, so "Room:A:2" gives the name "Room:A" and status
        // 2; without a colon the status stays 1.
        size_t colon = name.rfind(':');
        if (colon != std::string::npos) {
            status = static_cast<uint8_t>(std::atoi(name.c_str() + colon + 1));
            name.resize(colon);
        }
        if (!terminal.addTerminal(spec.substr(0, eq), name, status)) {
            std::fprintf(stderr, "cannot bind %s\n", spec.substr(0, eq).c_str());
            return 1;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("fake terminal on %s:%u\n", listen.c_str(), terminal.port());
    // Output to a pipe is buffered, so without the flush a reader would not see this line while
    // the loop runs.
    std::fflush(stdout);
    while (g_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}

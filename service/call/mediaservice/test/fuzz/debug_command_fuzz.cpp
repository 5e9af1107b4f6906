// Runs the debug commands with arbitrary argument strings and buffer sizes: the first byte picks the command, the
// next two the buffer's size, the rest is split at NUL bytes into the argument strings. The buffer is allocated at
// exactly its size, so any write past it is caught.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "kelto_call_mediaservice.h"

namespace {

// Two sessions, so that index arguments can find one.
bool Setup() {
    CMediaService* service = GetMediaServiceGlobal()->m_pMediaService;
    uint32_t id = 0;
    return service != nullptr && service->CreateSession(1, 3, 0, &id) == 0 &&
           service->CreateSession(2, 0, 1, &id) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    if (!ready || size < 3) return 0;
    static const uint32_t kCommands[] = {0x30000, 0x30001, 0x30002, 0};
    const uint32_t cmd = kCommands[data[0] % 4];
    const uint32_t bufferSize = static_cast<uint32_t>(data[1] | (data[2] << 8)) % 8192;
    std::vector<std::string> strings;
    std::string current;
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == 0) {
            strings.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty()) strings.push_back(current);
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    std::vector<char> buffer(bufferSize == 0 ? 1 : bufferSize);
    uint32_t length = bufferSize;
    const int32_t rc = MEDIA_ExecDebugCommand(static_cast<KELTO_DEBUG_COMMAND>(cmd), static_cast<int32_t>(argv.size()),
                                              argv.empty() ? nullptr : argv.data(), buffer.data(), &length);
    if (rc == 0 && (length == 0 || length >= bufferSize || strlen(buffer.data()) != length)) __builtin_trap();
    return 0;
}

// Arbitrary command texts into the JSON front end, with no client running: every command is parsed, its record
// filled by bounded copies and its function called (which then fails quickly). Commands that would start the
// client or write log files are left out. Replies are drained so that the ring never fills.
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sarvo_internal.h"
#include "sarvo_json_internal.h"
#include "sarvoclient/sarvo_json_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = SarvoClientServiceStartup() == 0;
    if (!started) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value command;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &command, nullptr) && command.isObject() &&
            command["cmd"].isUInt()) {
            unsigned number = command["cmd"].asUInt() & 0x4FFFFu;
            if (number == 1 || number == 4 || number == 5 || number == 6 || number == 7) return 0;
        }
    } catch (const std::exception&) {
    }
    SarvoJsonProcessText(text.data());
    char* out = nullptr;
    while (SarvoClientSendMsgExport(&out) == 1) delete[] out;
    SarvoCipherListFree();
    return 0;
}

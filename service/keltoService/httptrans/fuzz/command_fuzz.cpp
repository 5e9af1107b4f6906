// Arbitrary texts through the command intake and dispatch, with the transport stopped. The start command and
// the log settings are skipped: one would start real transfers, the other would write files at any path.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <json/reader.h>

#include "keltoService/keltoHttpTransCmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) && parsed.isObject()) {
        unsigned n = keltoService::CommandNumber(parsed) & 0xFFFF;
        if (n == 1 || n == 6) {
            return 0;
        }
    }
    HttpTransSendCmd(text.data());
    RecvMsgImport(text.data(), static_cast<int>(text.size()));
    char* out = nullptr;
    while (SendMsgExport(&out) == 1) {
        delete[] out;
    }
    return 0;
}

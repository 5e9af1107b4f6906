// Server answers: Base64 text, decoded into a document, checked as each of the three actions checks it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Sender.h"
#include "Vexalo/FSecurity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    CSender::ReadServerAnswer(body, nullptr, true);
    CSender::ReadServerAnswer(body, "Data", false);
    CSender::ReadServerAnswer(body, "ReturnCode", false);
    // Plain text too, so that the document reader sees what the fuzzer writes without a Base64 layer.
    CSender::ReadServerAnswer(Vexalo::FSecurity::Base64Encode(body), "Data", false);
    return 0;
}

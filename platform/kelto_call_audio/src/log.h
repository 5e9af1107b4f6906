// The engine's own log file, kelto_call_audio.log in the folder the host names, with a size limit (one older
// file kept as .1). Addresses are masked by the callers before they reach a line (MaskedAddr).
#pragma once

#include <stdint.h>

#include <string>

namespace callaudio {

enum LogLevel { kLogError = 0, kLogWarn = 1, kLogInfo = 2, kLogDebug = 3 };

void LogSetFolder(const std::string& folder);
void LogSetLevel(uint32_t level);
void LogSetSizeKB(uint32_t sizeKB);
void LogEnable(bool on);
void LogFlush();
void LogClose();
void LogWrite(LogLevel level, const char* function, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The masked form of an address text for a log line ("a.**.**.d").
std::string MaskedAddr(const char* addr);

#define CA_LOG(level, ...) ::callaudio::LogWrite(level, __func__, __VA_ARGS__)

} // namespace callaudio

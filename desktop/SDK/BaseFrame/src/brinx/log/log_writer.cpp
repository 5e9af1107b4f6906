// The report writers; their layout comes with the configurable logger.
#include "brinx/log/log_writer.h"

namespace brinx {

void writeInfoLog(logger&, const char*, unsigned, const char*, const char*, const char*) {}
void writeEntryLog(logger&, const char*, const char*, const char*, char) {}
void writeLog(logger&, const char*, const char*, const char*, const char*, const char*) {}
void writeErrorLog(logger&, const char*, unsigned, const char*, const char*, const char*) {}
void writeExcptLog(logger&, const char*, unsigned, const char*, const char*) {}
void assertFailure(logger&, const char*, const char*, unsigned, const char*, const char*) {}
void ensureFailure(logger&, const char*, const char*, unsigned, const char*, const char*) {}
void exceptionThrown(logger&, const char*, unsigned, const char*, const char*) {}

}  // namespace brinx

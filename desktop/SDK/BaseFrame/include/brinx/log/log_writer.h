#pragma once
// Log lines and framed reports (118 columns) written to a logger.
#include "brinx/log/logger.h"

namespace brinx {

// One line: line head, " ", message; then flush.
BRINX_API void writeInfoLog(logger& log, const char* file, unsigned line, const char* function, const char* message,
                            const char* type);
// One line padded with fill to 118 columns when it fits; no flush.
BRINX_API void writeEntryLog(logger& log, const char* prefix, const char* text, const char* suffix, char fill);
// A framed report; then flush.
BRINX_API void writeLog(logger& log, const char* title, const char* label, const char* body, const char* sublabel,
                        const char* footer);
// Report labelled with type ("<ERROR>", "<WARNING>").
BRINX_API void writeErrorLog(logger& log, const char* file, unsigned line, const char* function, const char* message,
                             const char* type);
// Report labelled "EXCEPTION" for an exception caught and swallowed.
BRINX_API void writeExcptLog(logger& log, const char* file, unsigned line, const char* function, const char* message);

// Reports labelled "ASSERT FAILURE" and "ENSURE FAILURE" for a condition that did not hold, with the action taken.
BRINX_API void assertFailure(logger& log, const char* condition, const char* file, unsigned line,
                             const char* function, const char* action);
BRINX_API void ensureFailure(logger& log, const char* condition, const char* file, unsigned line,
                             const char* function, const char* action);
// Report labelled "THROWING", written just before a framework exception is thrown.
BRINX_API void exceptionThrown(logger& log, const char* file, unsigned line, const char* function,
                               const char* message);

}  // namespace brinx

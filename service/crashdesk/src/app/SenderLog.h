#pragma once
// Trace lines of the sender, under the operation that writes them.
#include "Vexalo/TraceLog.h"

#define SENDER_SCOPE(op) TraceScope senderScope_(op, __FILE__, __LINE__)
#define SENDER_LOG(op, message) WriteTraceLog(message, op, __FILE__, __LINE__)
#define SENDER_LOGF(op, ...) CrashdeskTraceFormat(op, __FILE__, __LINE__, __VA_ARGS__)

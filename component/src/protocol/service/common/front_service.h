#ifndef KELTO_FRONT_SERVICE_H
#define KELTO_FRONT_SERVICE_H
// The JSON command front end shared by the HTTPS and DNS libraries (compiled into each, one hidden copy per
// library): the four entry points, the one service thread with its 5 ms poll, the message rings, and the rules
// for reading command values and writing replies. Each library supplies its commands through FrontConfig().
#include <stddef.h>
#include <stdint.h>

#include <json/value.h>

namespace front {

// What a library's front end supplies.
struct Config {
    // The service number in the upper 16 bits of "cmd".
    uint32_t service;
    // The command numbers handled (lower 16 bits), first to last.
    uint32_t firstCommand;
    uint32_t lastCommand;
    // Runs one command (root is an object whose "cmd" named it).
    void (*handle)(uint32_t command, const Json::Value& root);
    // Called on the service thread after the end event is queued.
    void (*atExit)();
};

// Defined by the library's front end.
const Config& FrontConfig();

// Parses and runs one command text on the calling thread (what the service thread does with each text); texts
// that are no command are dropped. The parsed copy's texts are wiped afterwards.
void HandleText(const char* text);

// Queues a value (jsoncpp's styled form) on the outbound ring; false when it was dropped.
bool Queue(const Json::Value& value);
// The reply to command: description name, rsp = the command's cmd, result, sno when it is an unsigned 32-bit
// number, and param when given.
void Reply(const Json::Value& root, const char* name, int64_t result, const Json::Value* param = nullptr);

// The "param" object of a command: null when missing; *bad becomes true when present but not an object.
const Json::Value* Member(const Json::Value& parent, const char* key, bool* bad);
// Copies a text value into field (limit bytes with its terminator); a missing or non-text value gives "". The
// copy's code (0 = fine): a text of limit characters or more does not fit. A trailing broken UTF-8 sequence is
// cut off.
int ReadText(const Json::Value* object, const char* key, char* field, size_t limit);
// An unsigned 32-bit integral number, else 0.
uint32_t ReadNumber(const Json::Value* object, const char* key);
// Whether the value is present and an unsigned 32-bit integral number.
bool IsNumber(const Json::Value* object, const char* key);

} // namespace front

#endif

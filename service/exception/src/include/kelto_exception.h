#ifndef KELTO_EXCEPTION_H
#define KELTO_EXCEPTION_H
/*
 * The exception reporting library: a host raises typed errors that become one-line JSON records. Each raised
 * record is written to the log "<folder>kelto_exception.log" and queued for the local listener
 * (ws://127.0.0.1:7681/, sub-protocol "kelto_exception_protocol"), which one sender thread per process feeds.
 * Records that arrive from elsewhere as JSON texts can be caught into a store and fetched back.
 *
 * Record texts: a compact JSON object, members sorted by name, pure ASCII (other characters as lower-case \u
 * escapes, texts read as UTF-8), followed by one line feed.
 *
 * Every function returns nothing and lets no error out. A null text argument counts as an empty text. The first
 * raise, catch or fill call starts the log and the sender thread.
 *
 * Threads: the raise functions may be called from any thread. catch, fill and uninit are called from one thread
 * at a time, and no other call may overlap kelto_exception_uninit.
 */
#ifdef __cplusplus
#include <list>
#include <string>
#endif

#ifndef KELTO_EXCEPTION_API
#define KELTO_EXCEPTION_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
/* The caller's list that kelto_exception_fill_exceptions appends to. */
typedef std::list<std::string> KeltoExceptionTextList;
extern "C" {
#else
typedef struct KeltoExceptionTextList KeltoExceptionTextList;
#endif

/* ---- Raising: each builds a record stamped with the local time, logs it and queues it for the listener ---- */

/* Kind 0: a null pointer was passed for param. */
KELTO_EXCEPTION_API void kelto_exception_raise_param_null_ptr(const char* param, const char* function,
                                                              const char* module);
/* Kind 1: param was outside its range; range is the value met. */
KELTO_EXCEPTION_API void kelto_exception_raise_param_out_range(const char* param, int range, const char* function,
                                                               const char* module);
/* Kind 2: a server answered reason at stage. The record has no module or function. */
KELTO_EXCEPTION_API void kelto_exception_raise_server_reason_code(const char* stage, int reason);
/* Kind 3: the component module failed with code. The record has no function. */
KELTO_EXCEPTION_API void kelto_exception_raise_component_err(const char* module, int code);
/* Kind 4: an interface call failed with code on param. */
KELTO_EXCEPTION_API void kelto_exception_raise_interface_err(const char* param, int code, const char* function,
                                                             const char* module);
/* Kind 5: function in module returned code. */
KELTO_EXCEPTION_API void kelto_exception_raise_return_err(int code, const char* function, const char* module);

/* ---- The store of caught records ---- */

/* Parses a record's JSON text (strict: one object, no comments, no trailing commas or duplicate members, nesting
 * at most 1,000) and stores the record; its "type" member (0 to 5, 0 when missing) picks the kind. A text that does
 * not parse, has another type, or has a member of the wrong kind (texts must be strings, integers 32-bit integers)
 * is dropped without a trace. Null is ignored. The store keeps the newest 501 records. */
KELTO_EXCEPTION_API void kelto_exception_catch_exception(const char* json);
/* Appends the JSON text of every stored record, oldest first, to the end of *texts; the store keeps them, so
 * every call appends all of them again. Null is ignored. */
KELTO_EXCEPTION_API void kelto_exception_fill_exceptions(KeltoExceptionTextList* texts);

/* ---- Set-up and end ---- */

/* Sets the log folder (initially "./"); the log file is the folder text followed directly by
 * "kelto_exception.log", so the folder should end in "/". WARNING: takes effect only before the first raise,
 * catch or fill call (or the first after kelto_exception_uninit); it takes no lock. */
KELTO_EXCEPTION_API void kelto_exception_set_log_path(const char* folder);
/* Closes the log, deletes the stored records and stops the sender thread, waiting for it to end (within about
 * 250 ms), so the library may be unloaded afterwards. Texts still queued stay queued. A later raise, catch or fill
 * call starts a new log and store, but no new sender thread. Nothing happens when the library was not in use. */
KELTO_EXCEPTION_API void kelto_exception_uninit(void);

#ifdef __cplusplus
}
#endif

#endif

#ifndef PUBLICLIB_ZORP_INI_H
#define PUBLICLIB_ZORP_INI_H
/*
 * INI files: the whole file is read into memory as its list of lines, queried and changed there, and written back
 * through a temporary file. Untouched lines keep their bytes (lines of 80 bytes or more are written back in
 * continued pieces that the reader joins again); changed lines are rebuilt in one canonical form:
 * "[name]", "[name] ;comment", "key=value", "key=value ;comment", "key= ;comment", "key=".
 *
 * Syntax: a logical line is at most 511 bytes, its line break (LF, CR, CR LF or LF CR) included; a backslash before
 * a line break joins the next physical line. Comments start with "#" or ";", or follow a value after " ;" (a
 * semicolon inside a double-quoted string does not count). Section and key names compare without regard to case;
 * where a name occurs twice, look-ups use the last one.
 *
 * Threads: none; a record belongs to one thread at a time.
 */
#include "publiclib/publiclib_api.h"

#define ZORP_INI_OK 0u
#define ZORP_INI_ERR_NO_SECTION 10u
#define ZORP_INI_ERR_NO_KEY 20u         /* also: the section has no keys (key list) */
#define ZORP_INI_ERR_OPEN 30u           /* the file cannot be opened for reading */
#define ZORP_INI_ERR_SAVE 50u           /* temporary file not created, old file not removed, or not renamed */
#define ZORP_INI_ERR_KEY_OUTSIDE 60u    /* checking: a key line before the first section line */
#define ZORP_INI_ERR_NO_MEMORY 80u      /* also a failed step back in the file */
#define ZORP_INI_ERR_SECTION_LINE 110u  /* a malformed section line */
#define ZORP_INI_ERR_KEY_NAME 120u      /* a malformed key name */
#define ZORP_INI_ERR_EMPTY 130u         /* no lines; saving with an empty path */
#define ZORP_INI_ERR_LINE_LONG 140u     /* a logical line longer than 511 bytes */
#define ZORP_INI_ERR_INVALID_LINE 160u  /* also text after "]" that is no comment */
#define ZORP_INI_ERR_PARA 170u          /* null argument, empty line, or a canonical line above 511 characters */
#define ZORP_INI_ERR_WRITE 180u         /* saving: temporary file exists or a write failed; checking: bad value */
#define ZORP_INI_ERR_SEMICOLON 190u     /* checking: a semicolon in a value with no blank before it */

/* The parsed file. Start from an all-zero record. */
typedef struct ZORP_INI_S {
    uint32_t modified;      /* 1 once a line was added, replaced or deleted */
    uint32_t lineCount;
    uint32_t capacity;      /* entries of lines */
    uint32_t physicalLines; /* informational */
    char** lines;           /* each line with its own line break; a deleted line leaves a null entry */
} ZORP_INI_S;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Reading and writing files ---- */

/* Clears the record and reads every line of the file into it. On failure the record is released. */
PUBLICLIB_API ZORP_RESULT ZORP_IniGetFileContent(const char* path, ZORP_INI_S* record);
/* Writes the record to path when it was modified (through "<path without extension><ms>.ibk", which must not exist
 * yet), then releases the record in every case. The old file is replaced only once the new content is complete. */
PUBLICLIB_API ZORP_RESULT ZORP_IniSaveFileContent(const char* path, ZORP_INI_S* record);
/* Releases every line and the array, and zeroes the record. */
PUBLICLIB_API void ZORP_IniFreeIniStruct(ZORP_INI_S* record);

/* ---- Queries ---- */

/* A new string with the value of key in section (null for an empty value), released with ZORP_MemFreeD. */
PUBLICLIB_API ZORP_RESULT ZORP_IniGetKeyValue(const ZORP_INI_S* record, const char* section, const char* key,
                                              char** value);

/* Null-terminated arrays of new strings: every section name in file order, or the key names of one section.
 * Released with ZORP_IniFreeList. */
PUBLICLIB_API ZORP_RESULT ZORP_IniGetSectionList(const ZORP_INI_S* record, uint32_t* count, char*** list);
PUBLICLIB_API ZORP_RESULT ZORP_IniGetKeyList(const ZORP_INI_S* record, const char* section, uint32_t* count,
                                             char*** list);
/* Releases a list; null is ignored. */
PUBLICLIB_API void ZORP_IniFreeList(char** list);
/* Checks the syntax of every line; on failure *lineNumber is the number (from 1) of the offending line. */
PUBLICLIB_API ZORP_RESULT ZORP_IniCheckFile(const ZORP_INI_S* record, uint32_t* lineNumber);

/* ---- Changes ---- */

/* Replaces or adds key (value may be null); adds the section when it is missing (key may then be null).
 * 170 when the line would exceed 511 characters or a name or value holds a line break; nothing changes then. */
PUBLICLIB_API ZORP_RESULT ZORP_IniSetKeyValue(ZORP_INI_S* record, const char* section, const char* key,
                                              const char* value);
/* Deletes every section of that name with all its lines. */
PUBLICLIB_API ZORP_RESULT ZORP_IniDelSection(ZORP_INI_S* record, const char* section);
/* Deletes every key line of that name in every section of that name. */
PUBLICLIB_API ZORP_RESULT ZORP_IniDelKey(ZORP_INI_S* record, const char* section, const char* key);

#ifdef __cplusplus
}
#endif
#endif

#pragma once
// Small helpers: bounded C-string and memory functions, character classes, readable printing,
// environment and error texts, folders, the settings-file writer and dotted IPv4 text.
#include <iosfwd>
#include <string>

#include "brinx/base/base_type_str.h"
#include "brinx/base/base_type_string.h"

namespace brinx {

// 0 for null, n = 0 or empty; else the length before the first zero, at most n.
BRINX_API size_t StrLenN(const char* s, size_t n);
// WARNING: dst must hold len + 1 bytes (len: n, or the length of src for npos). Returns dst.
BRINX_API char* StrCopy(char* dst, const char* src, size_t n = npos);
// Null and empty order before non-empty text and equal each other.
BRINX_API int StrCmp(const char* a, const char* b, size_t n = npos, bool ignoreCase = false);
// WARNING: neither a nor b may be null (StrCmp is the checked form); n = npos compares the whole texts.
BRINX_API int StrCmpUnsafe(const char* a, const char* b, size_t n, bool ignoreCase);
// The same over views (no terminator needed): at most n bytes of each; when one is a prefix of the other, the shorter
// orders first.
BRINX_API int StrCmp(istr a, istr b, size_t n = npos, bool ignoreCase = false);
// True when s starts with prefix; an empty prefix always matches, a null s no other.
BRINX_API bool StrBeginWith(const char* s, istr prefix);
// True for a non-empty text of only "0" to "9"; false for null.
BRINX_API bool StrIsAllDigits(const char* s);

// Convert in place up to n characters or the terminator; null gives null, else s.
BRINX_API char* StrToUpper(char* s, size_t n);
BRINX_API char* StrToLower(char* s, size_t n);

// The C library's mapping in the current locale (the char taken as unsigned).
BRINX_API char CharToUpper(char c);
BRINX_API char CharToLower(char c);
// Removes trailing white space (CharIsSpace).
BRINX_API void StrTrimRight(std::string& s);
BRINX_API void StrTrimRight(std::wstring& s);
// When longer than one character and both ends are c, removes that one pair.
BRINX_API void trimLeftRight(std::string& s, char c);
BRINX_API void trimLeftRight(std::wstring& s, wchar_t c);

// Null p or dst: nothing done, null returned. MemCopy copies nothing from a null src or onto itself.
BRINX_API void* MemSet(void* p, int c, size_t n);
BRINX_API void* MemCopy(void* dst, const void* src, size_t n);
// WARNING: dst must hold n + 1 bytes. Copies n bytes and terminates.
BRINX_API void* MemCopyZ(void* dst, const void* src, size_t n);
// Null orders before non-null; two nulls are equal.
BRINX_API int MemCmp(const void* a, const void* b, size_t n);

// The upper-case digit of the low four bits of v.
BRINX_API char HexToChar(unsigned char v);
// 0-15, or 255 for a character that is no hexadecimal digit.
BRINX_API unsigned char HexFromChar(char c);
// True when c is in set, the terminating zero included.
BRINX_API bool CharIn(char c, const char* set);
// p[i] when p is not null and i <= size, else a static zero character.
BRINX_API const char& CharAt(const char* p, size_t size, size_t i);
BRINX_API const unsigned char& CharAt(const unsigned char* p, size_t size, size_t i);
// p[i] when p is not null and i <= size, else throws OutOfRangeException (after a report).
BRINX_API char& CharAt(char* p, size_t size, size_t i);
BRINX_API unsigned char& CharAt(unsigned char* p, size_t size, size_t i);
// s, or "<null>" for a null pointer.
BRINX_API const char* SafeStr(const char* s);
BRINX_API const char* SafeStr(const unsigned char* s);
// Writes s, or "<null>" for a null pointer.
BRINX_API std::ostream& Print(std::ostream& os, const char* s);
// A readable form of one byte: itself, "\<octal>", "<NUL>", "^A" ...
BRINX_API std::ostream& Print(std::ostream& os, char c);

// The C library's classes in the current locale; a char is taken as unsigned, so bytes above 127 are safe.
BRINX_API bool CharIsSpace(char c);
BRINX_API bool CharIsSpace(wchar_t c);
BRINX_API bool CharIsPrint(char c);
BRINX_API bool CharIsPrint(wchar_t c);
BRINX_API bool CharIsCntrl(char c);
BRINX_API bool CharIsUpper(char c);
BRINX_API bool CharIsLower(char c);
BRINX_API bool CharIsAlpha(char c);
BRINX_API bool CharIsDigit(char c);
BRINX_API bool CharIsXdigit(char c);
BRINX_API bool CharIsAlnum(char c);
BRINX_API bool CharIsPunct(char c);
BRINX_API bool CharIsGraph(char c);

// Empty for a null name or an unset variable.
BRINX_API String getenv(const char* name);
BRINX_API int getLastErrno();
// "(<code>) <system text>"; errno is kept.
BRINX_API String getLastErrorMsg(int code);
BRINX_API String getLastErrorMsg();
// Every run of "." and ":" becomes one ".".
BRINX_API String normalizeName(const istr& name);

// The folder of the running program, without a trailing separator. Cached once not empty.
BRINX_API String getProgramDir();
// The user's support folder for this program (not created). Cached once not empty.
BRINX_API String getApplicationSupportPath();
// The first *.pem / *.PEM under <support>/cert/, or the folder itself when there is none.
BRINX_API String getCertFullPath();
// Sets key=value in a section of a settings file, creating the file (not its folder) and appending the section
// when missing; false (file unchanged) on failure, also for a section, key or value holding a carriage return or
// line feed.
BRINX_API bool writeStringToIniFileWithSection(const std::string& section, const std::string& key,
                                               const std::string& value, const std::string& file);

// Network byte order; all ones for an invalid text.
BRINX_API unsigned long ip_aton(const istr& text);
BRINX_API String ip_ntoa(unsigned long address);

}  // namespace brinx

// Line tests of the settings-file writer; each line is trimmed of white space and line ends first.
BRINX_API bool isSectionString(const std::string& line);
BRINX_API bool isCommentString(const std::string& line);
BRINX_API bool isKeyValueString(const std::string& line);
// A section line whose trimmed name between the brackets is exactly name.
BRINX_API bool isSection(const std::string& line, const std::string& name);
// "key=value" when the line's key is key, else the trimmed line.
BRINX_API std::string modifyKeyValueStringWithName(const std::string& key, const std::string& value,
                                                   const std::string& line);

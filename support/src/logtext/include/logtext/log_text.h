#pragma once
// Outside text on its way into a log line. Names and answers from the network (terminal names, site names,
// answers of the access server) are logged as they came; a CR or LF in them would end the line and let the
// sender write a line of its own, and ESC would drive the terminal the log is read on. Every log writer passes
// such text through these functions, so that a log line holds exactly one line.
//
// Escapes: CR, LF and TAB become "\r", "\n" and "\t"; every other control character (0x00 to 0x1F, 0x7F, and
// the C1 range U+0080 to U+009F, in UTF-8 the pairs C2 80 to C2 9F) becomes "\xHH" for each of its bytes (wide
// text: one "\xHH" for the character). Everything else, backslashes included, stays as it is.
//
// The library is linked into each log writer (static, hidden); nothing here logs, allocates a global or locks.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace logtext {

// Appends text to out with its control characters escaped.
void appendEscaped(std::string& out, std::string_view text);
void appendEscaped(std::wstring& out, std::wstring_view text);

// The text with its control characters escaped.
std::string escaped(std::string_view text);
std::wstring escaped(std::wstring_view text);

// True when text holds a character that escaping changes.
bool needsEscape(std::string_view text);

// The text a printf format makes, with the text of every %s, %ls and %c argument escaped; the format's own
// characters (its line ends, say) are kept. Conversions, flags, widths and precisions are those of the C
// library; a precision cuts the argument before it is escaped, a width pads the escaped text. %n writes
// nothing. A format with numbered arguments ("%1$s") is formatted whole and the result escaped.
// Returns false, with out left empty, when the C library refuses the format.
bool vformat(std::string& out, const char* format, va_list args);
bool vformat(std::wstring& out, const wchar_t* format, va_list args);

// As vsnprintf over the escaped text: writes at most size - 1 characters and a terminator into dest (nothing
// when size is 0) and returns the length of the whole text, or -1 (dest then holds the empty text when size is
// not 0).
int vformat(char* dest, size_t size, const char* format, va_list args);
int format(char* dest, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vformat(wchar_t* dest, size_t size, const wchar_t* format, va_list args);

// Escapes in place the length characters at text, in a buffer of capacity characters. Returns the new length
// (a terminator is written after it when there is room), or -1 when the escaped text does not fit; the buffer
// is then unchanged.
long escapeInPlace(char* text, size_t length, size_t capacity);

}  // namespace logtext

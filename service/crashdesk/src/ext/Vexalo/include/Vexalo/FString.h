#pragma once
// The reporter's text helpers: hexadecimal, code pages, trimming, splitting, wildcards, paths and the tail keeper.
// Texts are byte strings that may hold zero bytes; wide texts are the platform's wide characters (UTF-32 here).
// Every helper is stateless and safe on any thread.
#include <cstddef>
#include <string>
#include <vector>

namespace Vexalo {

class FString {
public:
    // ---- Hexadecimal ----

    // Two digits per byte ("%02x" when lowercase is non-zero, "%02X" otherwise) for every byte and then for the
    // terminating zero byte: the result always ends in "00" ("00" for an empty text).
    static std::string ToHex(const std::string& text, int lowercase);
    // (n + 1) / 2 bytes for n characters; character i is the high nibble of byte i / 2 when i is even, the low
    // nibble when odd. A character that is not a hex digit leaves its nibble 0 but keeps its place.
    static std::string FromHex(const std::string& text);
    // 0..15 for "0"-"9", "a"-"f", "A"-"F"; -1 otherwise.
    static int HexDigitValue(char c);
    // Two upper-case digits of the byte and a terminating zero into out[3].
    static void ByteToHex(unsigned char byte, char out[3]);
    // The byte of two upper-case digits; the first character outside "0"-"9" and "A"-"F" ends the conversion.
    static void HexPairToByte(const char* two, unsigned char* out);
    // HexPairToByte on characters 2i and 2i + 1 into out[i] for i below n.
    static void HexToBytes(const char* text, unsigned char* out, size_t n);

    // ---- Code pages (an empty result when nothing converts; zero bytes convert too) ----

    static std::string AnsiToUtf8(const std::string& text);
    static std::string CodePageToUtf8(const std::string& text, unsigned codePage);
    static std::string Utf8ToAnsi(const std::string& text);
    static std::string Utf8ToCodePage(const std::string& text, unsigned codePage);
    static std::wstring Utf8ToWide(const std::string& text);
    static std::string WideToUtf8(const std::wstring& text);
    static std::wstring AnsiToWide(const std::string& text);
    static std::string WideToAnsi(const std::wstring& text);
    // The system code page up to the first zero byte; the OEM code page up to the first zero character.
    static std::wstring MultiToWide(const std::string& text);
    static std::string WideToOem(const std::wstring& text);
    // Only the ASCII letters change.
    static std::string ToLower(const std::string& text);
    static std::string ToUpper(const std::string& text);

    // ---- Texts ----

    // Without leading characters of left and without trailing zero bytes and characters of right.
    static std::string Trim(const std::string& text, const std::string& left = " \t\r\n",
                            const std::string& right = " \t\r\n");
    // Splits text into out (cleared first) and returns the number of tokens. Tokens run to the next delimiter
    // and lose trailing trim characters; between tokens trim characters, at most one delimiter and trim characters
    // again are skipped; a text that ends right after a delimiter gives one empty token last.
    static size_t Split(std::vector<std::string>& out, const std::string& text,
                        const std::string& delimiters = " \t\r\n,;", const std::string& trim = " \t\r\n");
    static std::vector<std::string> Split(const std::string& text, const std::string& delimiters = " \t\r\n,;",
                                          const std::string& trim = " \t\r\n");
    // Every occurrence replaced, the search resuming after each replacement; an empty needle puts the replacement
    // before every character and after the last.
    static std::string ReplaceAll(const std::string& text, const std::string& needle, const std::string& replacement);
    static std::string IntToString(int value);
    // Without blanks, tabs, CR, LF and zero bytes.
    static std::string RemoveBlanks(const std::string& text);
    // For n > 0 pieces of n characters, each followed by "\r\n"; for n <= 0 the text and one "\r\n".
    static std::string WrapLines(const std::string& text, int n);

    // ---- Wildcards ("?" one character, "*" any run; letters compared in upper case) ----

    // The first position at or after start where pattern ("?" only) matches; npos when none or the pattern is
    // longer than the rest; start for an empty pattern.
    static size_t FindWildcard(const std::string& text, const std::string& pattern, size_t start = 0);
    // The pieces of pattern between "*" found in order: npos when there are none or one is missing; else 0 when the
    // pattern begins with "*", otherwise the first piece's position. end receives the position after the last
    // piece, or npos when the pattern ends with "*".
    static size_t MatchWildcard(const std::string& text, const std::string& pattern, size_t& end);
    // The same, the start alone.
    static size_t MatchWildcardStart(const std::string& text, const std::string& pattern);
    // True when the pattern covers the whole text.
    static bool MatchWildcard(const std::string& text, const std::string& pattern);

    // ---- Paths (UTF-8) ----

    // A path with ":" among its first six characters, or beginning with "/" or "\", is returned as it is; any other
    // gets the running program's folder (with its separator) in front.
    static std::string MakeAbsolutePath(const std::string& path);
    // Whether the file system has an entry at MakeAbsolutePath(path).
    static bool PathExists(const std::string& path);
};

}  // namespace Vexalo

// Two upper-case digits per byte into out (at least 2n bytes, no terminating zero); *outLength = 2n.
void HexEncodeUpper(const unsigned char* bytes, size_t n, char* out, size_t* outLength);

// Keeps the last keep bytes of a text file, starting at a line start (the whole file when it is shorter). The rest
// is copied to a new file in the same folder, which then replaces the file in one step; on any failure the file
// is left as it was and the result is false.
bool TruncateFrontPartOfFile(const std::wstring& path, long keep);

#ifndef PRIVATE_PROFILE_PRIVATE_PROFILE_H
#define PRIVATE_PROFILE_PRIVATE_PROFILE_H
/* The private-profile calls: values of an INI settings file looked up by section and key.
 *
 * File format: "[section]" lines open a section; "key=value" lines hold values; lines whose first
 * non-blank character is ';' are comments. Section and key names match without regard to ASCII case;
 * blanks around names and values are ignored; a value enclosed in a matching pair of double or single
 * quotes is returned without them. The first of two equal sections or keys counts. Files are UTF-8 text;
 * the wide (W) forms take UTF-32 text and convert it. Lines may end in "\n" or "\r\n".
 *
 * All calls of one process are serialised, so concurrent writers do not lose each other's updates. */
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#define PRIVATE_PROFILE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Reads into out (capacity size characters, terminator included) and returns the number of characters
 * written before the terminator.
 * - section and key given: the key's value, or def (null meaning "", trailing blanks removed) when the
 *   file, the section or the key is missing. A value that does not fit is cut to size - 1 characters,
 *   and size - 1 is returned.
 * - key null: the names of the section's keys; section null: the names of all sections. Each name ends in
 *   a zero and the list in a second zero. A list that does not fit is cut, ended by two zeros, and
 *   size - 2 is returned.
 * Returns 0 and writes nothing for a null out, a size of 0 or a null file. */
PRIVATE_PROFILE_API uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def,
                                                      char* out, uint32_t size, const char* file);
PRIVATE_PROFILE_API uint32_t GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                                      const wchar_t* def, wchar_t* out, uint32_t size,
                                                      const wchar_t* file);

/* The key's value read as an integer: blanks, an optional sign, then decimal digits, or hexadecimal digits
 * after "0x"; reading stops at the first other character (no digit at all gives 0). def when the key is
 * missing. A negative value comes back in its two's-complement form. */
PRIVATE_PROFILE_API unsigned GetPrivateProfileIntA(const char* section, const char* key, int def,
                                                   const char* file);
PRIVATE_PROFILE_API unsigned GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int def,
                                                   const wchar_t* file);

/* The lines of the first section called section, in file order, each ending in a zero and the list in a
 * second zero: every line that is not blank, a comment or a section header, with its surrounding blanks
 * removed and nothing else changed (keys may repeat; "k==v" stays "k==v"). A list that does not fit is cut
 * and ended by two zeros, and size - 2 is returned; otherwise the number of characters before the list's
 * closing zero.
 * Returns 0 with out empty for a missing file or section; 0 and nothing written for a null section, out or
 * file or a size of 0. */
PRIVATE_PROFILE_API uint32_t GetPrivateProfileSectionA(const char* section, char* out, uint32_t size,
                                                       const char* file);
PRIVATE_PROFILE_API uint32_t GetPrivateProfileSectionW(const wchar_t* section, wchar_t* out, uint32_t size,
                                                       const wchar_t* file);

/* Writes key=value into the section, replacing the key's line or adding one after the section's last
 * value; a missing section is added at the end and a missing file is created (its folder must exist).
 * A null value removes the key; a null key removes the whole section. Every other line of the file is kept
 * as it was. Returns non-zero on success, 0 on failure (null section or file, a name holding a line break,
 * '[' or '=' where it cannot stand, a file that cannot be read or written). */
PRIVATE_PROFILE_API int WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                                   const char* file);
PRIVATE_PROFILE_API int WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                                   const wchar_t* value, const wchar_t* file);

#ifdef __cplusplus
}
#endif

#endif

#pragma once
// Helpers shared by the general-name and extension-value builders (library-internal).
#include <cstdint>

#include "sec_gen_name.h"

namespace movra_x509 {

// A new OBJECT IDENTIFIER value from dotted decimal text (at most 8388608 characters; each arc 0..2147483646,
// digits only; first arc 0..2, at least two arcs); the content octets in a new value, null otherwise. Free with
// SEC_freeAsnOcts.
SEC_AsnOcts_S* x509_BuildOID(const char* text);

// A new DirectoryString of the entry's string type (0..4) holding its text (1..102400 bytes); PrintableString and
// UTF8String texts are checked. Null otherwise.
X509_DIRECTORY_STRING_S* x509_createDirectoryString(const X509_COMMON_DATA_S* entry);

// Free a DirectoryString and its text; null is ignored.
void x509_freeDirectoryString(X509_DIRECTORY_STRING_S* value);

// The text and choice of a DirectoryString (choices 0..4); null for another choice or null.
SEC_AsnOcts_S* X509_getDirectoryString(const X509_DIRECTORY_STRING_S* value, uint32_t* stringType);

// Frees a value decoded or built with item, and its block; null is ignored.
void freeWithItem(void* value, const ASN_ITEM_S* item);

// The DER of a and b compared byte by byte: 0 equal, the comparison's result, or -1 for null, failed encodings or
// different lengths.
int compareEncodings(void* a, void* b, const ASN_ITEM_S* item);

}  // namespace movra_x509

#pragma once
// Helpers shared by the codec's sources; nothing here is exported.
#include <cstdint>

#include "sec_asn.h"

namespace movra_asn {

constexpr uint32_t kEncFail = SEC_ASN_ENCODE_FAILED;
constexpr uint32_t kDecFail = SEC_ASN_DECODE_FAILED;
constexpr uint32_t kIndefinite = SEC_ASN_INDEFINITE_LEN;
constexpr uint32_t kNoTag = SEC_ASN_NO_TAG;
constexpr uint8_t kContext = 0x80;
constexpr uint8_t kConstructed = 0x20;
// Tag numbers that fit the left-aligned form of a read tag (a first byte and at most three more).
constexpr uint32_t kMaxDecodableTag = 2097151;

// The left-aligned form of a tag as BDecTag returns it; false when the number does not fit.
bool tagWord(uint8_t classAndForm, uint32_t tagNum, uint32_t* word);
// True when tag is the given class and form with number tagNum.
bool tagIs(uint32_t tag, uint8_t classAndForm, uint32_t tagNum);

// The limits, read from the security family's setters.
uint32_t maxDepth();
uint32_t maxAsnSize();
uint32_t maxMovraSize();

// Reads length bytes into destination (null: skips them); false on a read error.
bool takeBytes(GenBuf* buffer, uint8_t* destination, uint32_t length);

bool isOctetsKind(const ASN_ITEM_S* item);
bool isChoiceKind(const ASN_ITEM_S* item);

// Reads and checks the header of a primitive (or, for octets, also constructed) value of universal tag universal
// (or the entry's IMPLICIT context tag): the content length in *length and whether the form is constructed. With
// ASN_CONTENT_ONLY the length is taken from *bytesDecoded, which is reset. Header bytes are added to *bytesDecoded.
bool readHeader(GenBuf* buffer, const ASN_TEMPL_S* entry, uint8_t universal, bool allowConstructed,
                uint32_t* bytesDecoded, uint32_t* length, bool* constructed);
// Writes length and tag of a primitive value of universal tag universal (or the IMPLICIT tag) before content
// bytes already written; the bytes added, or kEncFail.
uint32_t writeHeader(GenBuf* buffer, const ASN_TEMPL_S* entry, uint8_t universal, uint8_t form,
                     uint32_t contentLength);

// Character check of an octets value by the universal tag of its item; true when valid or unchecked.
bool octetsCharsValid(uint8_t universal, const SEC_AsnOcts_S* value);

}  // namespace movra_asn

#pragma once
// The bytes a signed object (certificate, CRL) was decoded from, kept beside its fields so that it is encoded and
// verified over exactly what its issuer signed. The record type has the four fields pucReceived,
// uiReceivedLength, uiTbsOffset and uiTbsLength. Nothing here is exported.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sec_asn.h"
#include "tamsec_osal.h"

namespace movra_received {

// The header of the TLV at data: its size (0 when malformed or cut short) and, for a definite length, the content
// length in *content; *indefinite says which.
size_t parseHeader(const uint8_t* data, size_t avail, size_t* content, bool* indefinite);

// Bytes of the whole TLV at data (an indefinite length walked to its end-of-contents), 0 when it does not fit
// avail or nests too deep.
size_t tlvSize(const uint8_t* data, size_t avail, uint32_t depth);

inline bool untagged(const ASN_TEMPL_S* entry) {
    return (entry->tagMode & 0x3) == ASN_UNTAGGED && (entry->tagMode & ASN_CONTENT_ONLY) == 0;
}

template <typename T>
void forget(T* record) {
    if (record->pucReceived != nullptr) {
        tamsec_free(record->pucReceived);
    }
    record->pucReceived = nullptr;
    record->uiReceivedLength = 0;
    record->uiTbsOffset = 0;
    record->uiTbsLength = 0;
}

// Keeps a copy of the length bytes the record was decoded from; a record whose bytes cannot be kept falls back
// to its fields.
template <typename T>
void keep(T* record, const uint8_t* data, uint32_t length) {
    size_t content = 0;
    bool indefinite = false;
    size_t header = parseHeader(data, length, &content, &indefinite);
    size_t tbs = header == 0 ? 0 : tlvSize(data + header, length - header, 0);
    if (tbs == 0) {
        return;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, length) != 0 || block == nullptr) {
        return;
    }
    std::memcpy(block, data, length);
    record->pucReceived = static_cast<uint8_t*>(block);
    record->uiReceivedLength = length;
    record->uiTbsOffset = static_cast<uint32_t>(header);
    record->uiTbsLength = static_cast<uint32_t>(tbs);
}

// The kind's encoder: the received bytes when kept, else the fields as a SEQUENCE.
template <typename T>
uint32_t encodeKept(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    auto* record = static_cast<T*>(value);
    if (record != nullptr && record->pucReceived != nullptr && buffer != nullptr && entry != nullptr &&
        untagged(entry)) {
        buffer->putSegRvs(buffer->bufInfo, record->pucReceived, record->uiReceivedLength);
        return buffer->writeError(buffer->bufInfo) == 0 ? record->uiReceivedLength : SEC_ASN_ENCODE_FAILED;
    }
    return g_stAsnFuncSeq.encode(buffer, value, entry, depth);
}

// The kind's decoder: the fields as a SEQUENCE, then the bytes they came from kept. check (may be null) may
// refuse the decoded record with a code, which is returned after the record is emptied.
template <typename T>
uint32_t decodeKeeping(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth,
                       uint32_t (*check)(const T*) = nullptr) {
    const uint8_t* start = nullptr;
    uint32_t avail = 0;
    if (buffer != nullptr && entry != nullptr && untagged(entry)) {
        avail = 0xFFFFFFFFU;
        start = buffer->peekSeg(buffer->bufInfo, &avail);
    }
    uint32_t used = 0;
    uint32_t result = g_stAsnFuncSeq.decode(buffer, value, &used, entry, depth);
    if (result != 0) {
        return result;
    }
    auto* record = static_cast<T*>(value);
    record->pucReceived = nullptr;
    if (check != nullptr && (result = check(record)) != 0) {
        g_stAsnFuncSeq.free(value, entry);
        std::memset(value, 0, sizeof(T));
        return result;
    }
    *bytesDecoded += used;
    if (start != nullptr && used <= avail) {
        keep(record, start, used);
    }
    return 0;
}

}  // namespace movra_received

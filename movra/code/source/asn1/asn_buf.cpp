// The expanding buffer (a chain of 1024-byte segments written backwards, read forwards), its GenBuf binding, and
// the tag and length coders.
#include <cstring>

#include "asn_internal.h"
#include "sec_common.h"
#include "sec_pki_error.h"
#include "sec_sys.h"
#include "tamsec_osal.h"

using namespace movra_asn;

namespace {

constexpr uint32_t kSegmentSize = 1024;

ExpBuf* segOf(void* handle) {
    return handle != nullptr ? *static_cast<ExpBuf**>(handle) : nullptr;
}

// Moves the handle on to the next segment that holds data once the current one is used up.
void moveOnWhenUsedUp(ExpBuf** handle) {
    ExpBuf* seg = *handle;
    if (seg->readPos < seg->dataEnd) {
        return;
    }
    for (ExpBuf* next = seg->next; next != nullptr; next = next->next) {
        if (next->dataStart < next->dataEnd) {
            next->readPos = next->dataStart;
            *handle = next;
            return;
        }
    }
}

// A segment with room before its data, linked in front of the handle's segment; null after setting the write
// error.
ExpBuf* roomInFront(ExpBuf** handle) {
    ExpBuf* seg = *handle;
    if (seg->dataStart > seg->blockStart) {
        return seg;
    }
    ExpBuf* front = seg->prev;
    if (front != nullptr && front->blockStart != nullptr) {
        ExpBufResetInWriteRvsMode(front);
        front->readError = 0;
    } else {
        front = ExpBufAllocBufAndData();
        if (front == nullptr) {
            seg->writeError = 1;
            return nullptr;
        }
        front->prev = seg->prev;
        if (seg->prev != nullptr) {
            seg->prev->next = front;
        }
        front->next = seg;
        seg->prev = front;
    }
    *handle = front;
    return front;
}

uint8_t gbGetByte(void* h) { return ExpBufGetByte(static_cast<ExpBuf**>(h)); }
uint8_t* gbGetSeg(void* h, uint32_t* n) { return ExpBufGetSeg(static_cast<ExpBuf**>(h), n); }
uint32_t gbCopy(uint8_t* d, void* h, uint32_t n) { return ExpBufCopy(d, static_cast<ExpBuf**>(h), n); }
void gbSkip(void* h, uint32_t n) { ExpBufSkip(static_cast<ExpBuf**>(h), n); }
uint8_t gbPeekByte(void* h) { return ExpBufPeekByte(static_cast<ExpBuf**>(h)); }
uint8_t* gbPeekSeg(void* h, uint32_t* n) { return ExpBufPeekSeg(static_cast<ExpBuf**>(h), n); }
uint32_t gbPeekCopy(uint8_t* d, void* h, uint32_t n) { return ExpBufPeekCopy(d, static_cast<ExpBuf**>(h), n); }
void gbPutByte(void* h, uint8_t b) { ExpBufPutByteRvs(static_cast<ExpBuf**>(h), b); }
void gbPutSeg(void* h, const uint8_t* d, uint32_t n) { ExpBufPutSegRvs(static_cast<ExpBuf**>(h), d, n); }
uint32_t gbReadError(void* h) { return ExpBufReadError(static_cast<ExpBuf**>(h)); }
uint32_t gbSetWriteError(void* h, uint16_t v) { return ExpBufSetWriteError(static_cast<ExpBuf**>(h), v); }
uint32_t gbWriteError(void* h) { return ExpBufWriteError(static_cast<ExpBuf**>(h)); }
void gbResetRead(void* h) { ExpBufResetInReadMode(static_cast<ExpBuf**>(h)); }
uint32_t gbRemBytes(void* h) { return ExpGetRemBytes(static_cast<ExpBuf**>(h)); }

// Builds a tag from up to five bytes as BDecTag would read them.
uint32_t tagFromBytes(const uint8_t* bytes, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    uint32_t tag = static_cast<uint32_t>(bytes[0]) << 24;
    if ((bytes[0] & 0x1F) != 0x1F) {
        return tag;
    }
    for (uint32_t i = 1; i <= 3 && i < count; ++i) {
        tag |= static_cast<uint32_t>(bytes[i]) << (24 - 8 * i);
        if ((bytes[i] & 0x80) == 0) {
            break;
        }
    }
    return tag;
}

}  // namespace

namespace movra_asn {

bool tagWord(uint8_t classAndForm, uint32_t tagNum, uint32_t* word) {
    if (tagNum <= 30) {
        *word = static_cast<uint32_t>(classAndForm | tagNum) << 24;
        return true;
    }
    if (tagNum > kMaxDecodableTag) {
        return false;
    }
    uint32_t w = static_cast<uint32_t>(classAndForm | 0x1F) << 24;
    if (tagNum < 128) {
        w |= tagNum << 16;
    } else if (tagNum < 16384) {
        w |= (0x80 | (tagNum >> 7)) << 16;
        w |= (tagNum & 0x7F) << 8;
    } else {
        w |= (0x80 | (tagNum >> 14)) << 16;
        w |= (0x80 | ((tagNum >> 7) & 0x7F)) << 8;
        w |= tagNum & 0x7F;
    }
    *word = w;
    return true;
}

bool tagIs(uint32_t tag, uint8_t classAndForm, uint32_t tagNum) {
    uint32_t word = 0;
    return tagWord(classAndForm, tagNum, &word) && word == tag;
}

uint32_t maxDepth() {
    return SEC_getMaxStackDepth();
}
uint32_t maxAsnSize() {
    return SEC_getMaxASNBuffSize();
}
uint32_t maxMovraSize() {
    return SEC_getMaxMovraBuffSize();
}

bool takeBytes(GenBuf* buffer, uint8_t* destination, uint32_t length) {
    while (length > 0) {
        uint32_t piece = length;
        uint8_t* from = buffer->getSeg(buffer->bufInfo, &piece);
        if (from == nullptr || piece == 0) {
            return false;
        }
        if (destination != nullptr) {
            std::memcpy(destination, from, piece);
            destination += piece;
        }
        length -= piece;
    }
    return buffer->readError(buffer->bufInfo) == 0;
}

}  // namespace movra_asn

extern "C" {

void* ASN_Malloc(uint32_t size) {
    void* block = nullptr;
    if (size == 0 || tamsec_malloc(&block, size) != 0) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    return block;
}

void ASN_Free(void* block) {
    tamsec_free(block);
}

ExpBuf* ExpBufAllocBuf(void) {
    return static_cast<ExpBuf*>(ASN_Malloc(sizeof(ExpBuf)));
}

ExpBuf* ExpBufAllocBufAndData(void) {
    ExpBuf* seg = ExpBufAllocBuf();
    if (seg == nullptr) {
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(ASN_Malloc(kSegmentSize));
    if (block == nullptr) {
        tamsec_free(seg);
        return nullptr;
    }
    seg->blockStart = block;
    seg->blockEnd = block + kSegmentSize;
    seg->dataStart = seg->dataEnd = seg->readPos = seg->blockEnd;
    return seg;
}

int ExpBufInstallDataInBuf(ExpBuf* segment, uint8_t* data, uint32_t length) {
    if (segment == nullptr) {
        return -1;
    }
    segment->blockStart = segment->dataStart = segment->readPos = data;
    segment->blockEnd = segment->dataEnd = data + length;
    segment->next = segment->prev = nullptr;
    segment->readError = segment->writeError = 0;
    return 0;
}

void ExpBufResetInWriteRvsMode(ExpBuf* segment) {
    if (segment == nullptr) {
        return;
    }
    segment->dataStart = segment->dataEnd = segment->readPos = segment->blockEnd;
    segment->readError = 1;
    segment->writeError = 0;
}

void ExpBufResetInReadMode(ExpBuf** handle) {
    if (handle == nullptr || *handle == nullptr) {
        return;
    }
    for (ExpBuf* seg = *handle; seg != nullptr; seg = seg->next) {
        seg->readPos = seg->dataStart;
        seg->readError = 0;
        seg->writeError = 1;
        *handle = seg;
    }
}

ExpBuf* ExpBufListFirstBuf(ExpBuf* segment) {
    while (segment != nullptr && segment->prev != nullptr) {
        segment = segment->prev;
    }
    return segment;
}

uint8_t ExpBufGetByte(ExpBuf** handle) {
    ExpBuf* seg = segOf(handle);
    if (seg == nullptr) {
        return 0;
    }
    moveOnWhenUsedUp(handle);
    seg = *handle;
    if (seg->readPos >= seg->dataEnd) {
        seg->readError = 1;
        return 0;
    }
    uint8_t byte = *seg->readPos++;
    moveOnWhenUsedUp(handle);
    return byte;
}

uint8_t* ExpBufGetSeg(ExpBuf** handle, uint32_t* length) {
    if (segOf(handle) == nullptr || length == nullptr) {
        return nullptr;
    }
    moveOnWhenUsedUp(handle);
    ExpBuf* seg = *handle;
    uint32_t available = static_cast<uint32_t>(seg->dataEnd - seg->readPos);
    if (available == 0) {
        *length = 0;
        return nullptr;
    }
    if (*length > available) {
        *length = available;
    }
    uint8_t* at = seg->readPos;
    seg->readPos += *length;
    moveOnWhenUsedUp(handle);
    return at;
}

uint32_t ExpBufCopy(uint8_t* destination, ExpBuf** handle, uint32_t length) {
    if (segOf(handle) == nullptr || destination == nullptr) {
        return 0;
    }
    *handle = ExpBufListFirstBuf(*handle);
    uint32_t copied = 0;
    while (copied < length) {
        uint32_t piece = length - copied;
        uint8_t* from = ExpBufGetSeg(handle, &piece);
        if (from == nullptr) {
            (*handle)->readError = 1;
            break;
        }
        std::memcpy(destination + copied, from, piece);
        copied += piece;
    }
    return copied;
}

void ExpBufSkip(ExpBuf** handle, uint32_t length) {
    if (segOf(handle) == nullptr) {
        return;
    }
    while (length > 0) {
        uint32_t piece = length;
        if (ExpBufGetSeg(handle, &piece) == nullptr) {
            (*handle)->readError = 1;
            return;
        }
        length -= piece;
    }
}

uint8_t ExpBufPeekByte(ExpBuf** handle) {
    ExpBuf* seg = segOf(handle);
    if (seg == nullptr) {
        return 0;
    }
    moveOnWhenUsedUp(handle);
    seg = *handle;
    if (seg->readPos >= seg->dataEnd) {
        seg->readError = 1;
        return 0;
    }
    return *seg->readPos;
}

uint8_t* ExpBufPeekSeg(ExpBuf** handle, uint32_t* length) {
    if (segOf(handle) == nullptr || length == nullptr) {
        return nullptr;
    }
    moveOnWhenUsedUp(handle);
    ExpBuf* seg = *handle;
    uint32_t available = static_cast<uint32_t>(seg->dataEnd - seg->readPos);
    if (available == 0) {
        *length = 0;
        return nullptr;
    }
    if (*length > available) {
        *length = available;
    }
    return seg->readPos;
}

uint32_t ExpBufPeekCopy(uint8_t* destination, ExpBuf** handle, uint32_t length) {
    ExpBuf* seg = segOf(handle);
    if (seg == nullptr || destination == nullptr) {
        return 0;
    }
    uint32_t copied = 0;
    const uint8_t* at = seg->readPos;
    while (copied < length && seg != nullptr) {
        uint32_t available = static_cast<uint32_t>(seg->dataEnd - at);
        uint32_t piece = length - copied < available ? length - copied : available;
        if (piece > 0) {
            std::memcpy(destination + copied, at, piece);
        }
        copied += piece;
        seg = seg->next;
        if (seg != nullptr) {
            seg->readPos = seg->dataStart;
            at = seg->dataStart;
        }
    }
    return copied;
}

void ExpBufPutByteRvs(ExpBuf** handle, uint8_t byte) {
    ExpBuf* seg = segOf(handle);
    if (seg == nullptr || seg->writeError != 0) {
        return;
    }
    seg = roomInFront(handle);
    if (seg == nullptr) {
        return;
    }
    *--seg->dataStart = byte;
}

void ExpBufPutSegRvs(ExpBuf** handle, const uint8_t* data, uint32_t length) {
    ExpBuf* seg = segOf(handle);
    if (seg == nullptr || seg->writeError != 0 || data == nullptr || length == 0) {
        return;
    }
    while (length > 0) {
        seg = roomInFront(handle);
        if (seg == nullptr) {
            return;
        }
        uint32_t room = static_cast<uint32_t>(seg->dataStart - seg->blockStart);
        uint32_t piece = length < room ? length : room;
        seg->dataStart -= piece;
        std::memcpy(seg->dataStart, data + length - piece, piece);
        length -= piece;
    }
}

uint32_t ExpBufReadError(ExpBuf** handle) {
    ExpBuf* seg = segOf(handle);
    return seg != nullptr ? seg->readError : 1;
}

uint32_t ExpBufWriteError(ExpBuf** handle) {
    ExpBuf* seg = segOf(handle);
    return seg != nullptr ? seg->writeError : 1;
}

uint32_t ExpBufSetWriteError(ExpBuf** handle, uint16_t value) {
    ExpBuf* seg = segOf(handle);
    if (seg == nullptr) {
        return 0xFFFFFFFFU;
    }
    seg->writeError = value;
    return 0;
}

uint32_t ExpGetRemBytes(ExpBuf** handle) {
    ExpBuf* seg = segOf(handle);
    return seg != nullptr ? static_cast<uint32_t>(seg->dataEnd - seg->readPos) : 0;
}

void ExpBufFreeBuf(ExpBuf* segment) {
    tamsec_free(segment);
}

void ExpBufFreeBufAndData(ExpBuf* segment) {
    if (segment == nullptr) {
        return;
    }
    if (segment->blockStart != nullptr) {
        tamsec_cleanseData(segment->blockStart, static_cast<size_t>(segment->blockEnd - segment->blockStart));
        tamsec_free(segment->blockStart);
    }
    tamsec_free(segment);
}

void ExpBufFreeBufAndDataList(ExpBuf* segment) {
    ExpBuf* seg = ExpBufListFirstBuf(segment);
    while (seg != nullptr) {
        ExpBuf* next = seg->next;
        ExpBufFreeBufAndData(seg);
        seg = next;
    }
}

void PutExpBufInGenBuf(ExpBuf* segment, GenBuf* genBuf) {
    if (genBuf == nullptr) {
        return;
    }
    genBuf->getByte = gbGetByte;
    genBuf->getSeg = gbGetSeg;
    genBuf->copy = gbCopy;
    genBuf->skip = gbSkip;
    genBuf->peekByte = gbPeekByte;
    genBuf->peekSeg = gbPeekSeg;
    genBuf->peekCopy = gbPeekCopy;
    genBuf->putByteRvs = gbPutByte;
    genBuf->putSegRvs = gbPutSeg;
    genBuf->readError = gbReadError;
    genBuf->setWriteError = gbSetWriteError;
    genBuf->writeError = gbWriteError;
    genBuf->resetInReadMode = gbResetRead;
    genBuf->remBytes = gbRemBytes;
    genBuf->seg = segment;
    genBuf->bufInfo = &genBuf->seg;
}

void ExpBuftoGenBuf(ExpBuf* segment, GenBuf** genBuf) {
    if (genBuf == nullptr) {
        return;
    }
    *genBuf = static_cast<GenBuf*>(ASN_Malloc(sizeof(GenBuf)));
    if (*genBuf != nullptr) {
        PutExpBufInGenBuf(segment, *genBuf);
    }
}

uint32_t DEncTag(GenBuf* buffer, uint8_t tagClass, uint8_t form, uint32_t tagNum) {
    if (buffer == nullptr || tagNum > 268435455U) {
        return kEncFail;
    }
    uint8_t first = static_cast<uint8_t>((tagClass & 0xC0) | (form & 0x20));
    if (tagNum <= 30) {
        buffer->putByteRvs(buffer->bufInfo, static_cast<uint8_t>(first | tagNum));
        return 1;
    }
    uint32_t count = 1;
    buffer->putByteRvs(buffer->bufInfo, static_cast<uint8_t>(tagNum & 0x7F));
    for (uint32_t rest = tagNum >> 7; rest != 0; rest >>= 7) {
        buffer->putByteRvs(buffer->bufInfo, static_cast<uint8_t>(0x80 | (rest & 0x7F)));
        ++count;
    }
    buffer->putByteRvs(buffer->bufInfo, static_cast<uint8_t>(first | 0x1F));
    return count + 1;
}

uint32_t BEncDefLen(GenBuf* buffer, uint32_t length) {
    if (buffer == nullptr) {
        return kEncFail;
    }
    if (length < 128) {
        buffer->putByteRvs(buffer->bufInfo, static_cast<uint8_t>(length));
        return 1;
    }
    uint32_t count = 0;
    for (uint32_t rest = length; rest != 0; rest >>= 8) {
        buffer->putByteRvs(buffer->bufInfo, static_cast<uint8_t>(rest & 0xFF));
        ++count;
    }
    buffer->putByteRvs(buffer->bufInfo, static_cast<uint8_t>(0x80 | count));
    return count + 1;
}

uint32_t BDecTag(GenBuf* buffer, uint32_t* bytesDecoded) {
    if (buffer == nullptr || bytesDecoded == nullptr) {
        return kNoTag;
    }
    uint8_t bytes[4] = {};
    bytes[0] = buffer->getByte(buffer->bufInfo);
    uint32_t count = 1;
    if ((bytes[0] & 0x1F) == 0x1F) {
        do {
            bytes[count] = buffer->getByte(buffer->bufInfo);
            ++count;
        } while (count < 4 && (bytes[count - 1] & 0x80) != 0 && buffer->readError(buffer->bufInfo) == 0);
    }
    *bytesDecoded += count;
    if (buffer->readError(buffer->bufInfo) != 0) {
        return kNoTag;
    }
    return tagFromBytes(bytes, count);
}

uint32_t BDecTagPeek(GenBuf* buffer) {
    if (buffer == nullptr) {
        return kNoTag;
    }
    uint8_t bytes[5] = {};
    uint32_t count = buffer->peekCopy(bytes, buffer->bufInfo, sizeof(bytes));
    if (buffer->readError(buffer->bufInfo) != 0) {
        return kNoTag;
    }
    return tagFromBytes(bytes, count);
}

uint32_t BDecLen(GenBuf* buffer, uint32_t* bytesDecoded) {
    if (buffer == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    uint8_t first = buffer->getByte(buffer->bufInfo);
    if (buffer->readError(buffer->bufInfo) != 0) {
        return kDecFail;
    }
    *bytesDecoded += 1;
    if (first < 0x80) {
        return first <= buffer->remBytes(buffer->bufInfo) ? first : kDecFail;
    }
    if (first == 0x80) {
        return kIndefinite;
    }
    uint32_t count = first & 0x7F;
    if (count > 4) {
        return kDecFail;
    }
    uint32_t length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        length = (length << 8) | buffer->getByte(buffer->bufInfo);
    }
    if (buffer->readError(buffer->bufInfo) != 0) {
        return kDecFail;
    }
    *bytesDecoded += count;
    if (length > maxAsnSize() || length > buffer->remBytes(buffer->bufInfo)) {
        return kDecFail;
    }
    return length;
}

}  // extern "C"

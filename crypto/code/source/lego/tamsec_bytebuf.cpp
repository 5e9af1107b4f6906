// The circular byte buffer and the buffer cursors that move data in and out of the cipher contexts without copying.
#include "sec_common.h"
#include "sec_sys.h"

namespace {

// The offset must lie strictly inside the storage, so a buffer of size zero does not satisfy this
// check. The length may equal the size, which is how a full buffer is told from an empty one at
// the same offset.
void checkBuffer(const tamsecByteBuf* b) {
    tamsec_assert(b != nullptr && b->pucStorage != nullptr && b->uiOffset < b->uiSize && b->uiLength <= b->uiSize);
}

}  // namespace

extern "C" {

void tamsecByteBuf_ctor2(tamsecByteBuf* buffer, uint8_t* storage, size_t size, size_t offset, size_t length) {
    tamsecByteBuf_set(buffer, storage, size, offset, length);
}

// Keeps the caller's storage pointer without copying or clearing. A nonzero length declares bytes
// already in the storage to be data.
void tamsecByteBuf_set(tamsecByteBuf* buffer, uint8_t* storage, size_t size, size_t offset, size_t length) {
    buffer->pucStorage = storage;
    buffer->uiSize = size;
    buffer->uiOffset = offset;
    buffer->uiLength = length;
    checkBuffer(buffer);
}

// Gives only the first contiguous run. With size 8, offset 6 and length 5 it returns 2 bytes at
// index 6; after taking those 2, the next call returns the other 3 at index 0.
void tamsecByteBuf_data(const tamsecByteBuf* buffer, uint8_t** address, size_t* length) {
    checkBuffer(buffer);
    size_t toEnd = buffer->uiSize - buffer->uiOffset;
    *address = buffer->pucStorage + buffer->uiOffset;
    *length = buffer->uiLength < toEnd ? buffer->uiLength : toEnd;
}

void tamsecByteBuf_room(const tamsecByteBuf* buffer, uint8_t** address, size_t* length) {
    checkBuffer(buffer);
    // With size 8, offset 6 and length 5 the end is 11, so free space starts at index 3 and holds
    // 3 bytes. With offset 2 and length 3 it returns the 3 bytes from index 5; the 2 at the front
    // follow once those are given.
    size_t end = buffer->uiOffset + buffer->uiLength;
    if (end < buffer->uiSize) {
        *address = buffer->pucStorage + end;
        *length = buffer->uiSize - end;
    } else {
        *address = buffer->pucStorage + (end - buffer->uiSize);
        *length = buffer->uiSize - buffer->uiLength;
    }
}

size_t tamsecByteBuf_dlen(const tamsecByteBuf* buffer) {
    checkBuffer(buffer);
    return buffer->uiLength;
}

size_t tamsecByteBuf_rlen(const tamsecByteBuf* buffer) {
    checkBuffer(buffer);
    return buffer->uiSize - buffer->uiLength;
}

void tamsecByteBuf_take(tamsecByteBuf* buffer, size_t n) {
    checkBuffer(buffer);
    tamsec_assert(n <= buffer->uiLength);
    buffer->uiOffset = (buffer->uiOffset + n) % buffer->uiSize;
    buffer->uiLength -= n;
}

// Copies nothing: the caller first writes into the area returned by tamsecByteBuf_room, then
// counts those bytes as data here.
void tamsecByteBuf_give(tamsecByteBuf* buffer, size_t n) {
    checkBuffer(buffer);
    tamsec_assert(n <= buffer->uiSize - buffer->uiLength);
    buffer->uiLength += n;
}

int tamsecByteBuf_emp(const tamsecByteBuf* buffer) {
    checkBuffer(buffer);
    return buffer->uiLength == 0 ? 1 : 0;
}

int tamsecByteBuf_ful(const tamsecByteBuf* buffer) {
    checkBuffer(buffer);
    return buffer->uiLength == buffer->uiSize ? 1 : 0;
}

void tamsecOByteBufInd_ctor(tamsecOByteBufInd* cursor, uint8_t* address, size_t size) {
    tamsec_assert(address != nullptr || size == 0);
    cursor->pucAddr = address;
    cursor->uiSize = size;
}

uint8_t* tamsecOByteBufInd_addr(const tamsecOByteBufInd* cursor) {
    return cursor->pucAddr;
}

size_t tamsecOByteBufInd_size(const tamsecOByteBufInd* cursor) {
    return cursor->uiSize;
}

// Advancing by the full size is allowed and leaves an empty cursor just past the end.
void tamsecOByteBufInd_advance(tamsecOByteBufInd* cursor, size_t n) {
    tamsec_assert(n <= cursor->uiSize);
    cursor->pucAddr += n;
    cursor->uiSize -= n;
}

void tamsecIByteBufInd_ctor(tamsecIByteBufInd* cursor, const uint8_t* address, size_t size) {
    tamsec_assert(address != nullptr || size == 0);
    cursor->pucAddr = address;
    cursor->uiSize = size;
}

const uint8_t* tamsecIByteBufInd_addr(const tamsecIByteBufInd* cursor) {
    return cursor->pucAddr;
}

size_t tamsecIByteBufInd_size(const tamsecIByteBufInd* cursor) {
    return cursor->uiSize;
}

void tamsecIByteBufInd_advance(tamsecIByteBufInd* cursor, size_t n) {
    tamsec_assert(n <= cursor->uiSize);
    cursor->pucAddr += n;
    cursor->uiSize -= n;
}

// Writes big-endian from the last byte back: 0x1234 in 2 bytes gives 12 34. Extra length becomes
// leading zeros, and too short a length drops the high bytes.
void uLong_I2OSP(uint8_t* out, uint32_t length, uint64_t value) {
    for (uint32_t i = length; i > 0; --i) {
        out[i - 1] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

uint16_t tamsec_bswap(uint16_t value) {
    // The operands are promoted to int, so the cast must cut off the upper bits: 0x1234 gives
    // 0x123412, then 0x3412.
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

}  // extern "C"

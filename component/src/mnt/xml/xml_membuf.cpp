// Memory sessions: chains of blocks from which a tree takes its storage and which are released in one step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xml_internal.h"

namespace qenxml {

Funcs g_funcs = {malloc, calloc, free, fopen, fseek, fclose, fread, ftell};

namespace {

struct Block {
    char* nextFree;
    uint32_t left;
    uint32_t size;
    Block* next;
};

// Records inside a block keep their natural alignment, so nodes taken from a session are safe to use.
constexpr size_t kAlign = alignof(std::max_align_t);

constexpr size_t roundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

constexpr size_t kHeader = roundUp(sizeof(Block));

Block* newBlock(uint32_t size) {
    auto* b = static_cast<Block*>(g_funcs.malloc(kHeader + size));
    if (b == nullptr) {
        return nullptr;
    }
    b->nextFree = reinterpret_cast<char*>(b) + kHeader;
    b->left = size;
    b->size = size;
    b->next = nullptr;
    return b;
}

}  // namespace

QEN_XML_SESSION sessionCreate(uint32_t firstBlock) { return reinterpret_cast<QEN_XML_SESSION>(newBlock(firstBlock)); }

void* sessionAlloc(QEN_XML_SESSION session, size_t size) {
    auto* first = reinterpret_cast<Block*>(session);
    if (first == nullptr || size > 0x40000000u) {
        return nullptr;
    }
    const size_t need = roundUp(size == 0 ? 1 : size);
    Block* last = first;
    for (Block* b = first; b != nullptr; b = b->next) {
        if (b->left >= need) {
            void* p = b->nextFree;
            b->nextFree += need;
            b->left -= static_cast<uint32_t>(need);
            return p;
        }
        last = b;
    }
    uint64_t grow = last->size;
    do {
        grow *= 2;
    } while (grow < need);
    // A block size is a 32-bit count: past that, blocks stop doubling and take what is asked.
    if (grow > UINT32_MAX) {
        grow = need > last->size ? need : last->size;
    }
    Block* b = newBlock(static_cast<uint32_t>(grow));
    if (b == nullptr) {
        return nullptr;
    }
    last->next = b;
    void* p = b->nextFree;
    b->nextFree += need;
    b->left -= static_cast<uint32_t>(need);
    return p;
}

void sessionEnd(QEN_XML_SESSION session) {
    auto* b = reinterpret_cast<Block*>(session);
    while (b != nullptr) {
        Block* next = b->next;
        g_funcs.free(b);
        b = next;
    }
}

void* allocIn(QEN_XML_SESSION session, size_t size) {
    void* p = session != 0 ? sessionAlloc(session, size) : g_funcs.malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        std::memset(p, 0, size);
    }
    return p;
}

void releaseIn(QEN_XML_SESSION session, void* p) {
    if (session == 0 && p != nullptr) {
        g_funcs.free(p);
    }
}

char* copyIn(QEN_XML_SESSION session, const char* s, size_t length) {
    auto* p = static_cast<char*>(allocIn(session, length + 1));
    if (p != nullptr && length != 0) {
        std::memcpy(p, s, length);
    }
    return p;
}

char* copyIn(QEN_XML_SESSION session, const char* s) { return copyIn(session, s, std::strlen(s)); }

}  // namespace qenxml

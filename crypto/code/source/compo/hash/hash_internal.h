#pragma once
// Helpers shared by the hash classes.
#include <cstdint>
#include <cstring>

#include "sec_hash.h"
#include "sec_sys.h"

namespace tamsec_hash {

inline uint32_t rotl32(uint32_t x, unsigned n) {
    return (x << n) | (x >> ((32 - n) & 31));
}
inline uint32_t rotr32(uint32_t x, unsigned n) {
    return (x >> n) | (x << ((32 - n) & 31));
}
inline uint64_t rotr64(uint64_t x, unsigned n) {
    return (x >> n) | (x << ((64 - n) & 63));
}
inline uint32_t loadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint32_t loadLe32(const uint8_t* p) {
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
inline uint64_t loadBe64(const uint8_t* p) {
    return (uint64_t{loadBe32(p)} << 32) | loadBe32(p + 4);
}
inline void storeBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void storeLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void storeBe64(uint8_t* p, uint64_t v) {
    storeBe32(p, static_cast<uint32_t>(v >> 32));
    storeBe32(p + 4, static_cast<uint32_t>(v));
}

// Slots a class does not implement.
void abstractTransform(tamsecHash* self, const uint8_t* block);
void abstractFinalRaw(tamsecHash* self, uint8_t* out);
int abstractCpyContext(tamsecHash* self, const tamsecHash* src);
int abstractReset(tamsecHash* self);
void abstractReserved();

// Copies a class record's state (everything after the method-table pointer).
template <class T>
int copyState(tamsecHash* self, const tamsecHash* src) {
    if (src == nullptr) {
        return 0;
    }
    auto* d = reinterpret_cast<T*>(self);
    const auto* s = reinterpret_cast<const T*>(src);
    std::memcpy(reinterpret_cast<uint8_t*>(d) + sizeof(d->vtbl), reinterpret_cast<const uint8_t*>(s) + sizeof(s->vtbl),
                sizeof(T) - sizeof(d->vtbl));
    return 1;
}

// Wipes a class record's state.
template <class T>
void wipeState(tamsecHash* self) {
    tamsec_cleanseData(reinterpret_cast<uint8_t*>(self) + sizeof(self->vtbl), sizeof(T) - sizeof(self->vtbl));
}

}  // namespace tamsec_hash

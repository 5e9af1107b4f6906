// Method tables of the cipher classes: the abstract block and stream ciphers, the constants classes that answer
// blkSize, and the software engines.
#include "engine_internal.h"
#include "sec_algtable.h"
#include "sec_objmodel.h"

namespace {

// Slots a class does not implement.
void abstractXtor(tamsecBlkCiph*) { Object_abstract(); }
// The return value is there for the signature and is what the caller sees if Object_abstract comes
// back. The same goes for the other placeholders, where zero is the result of an int slot.
uint32_t abstractBlkSize(const tamsecBlkCiph*) {
    Object_abstract();
    return 0;
}
int abstractSetKey(tamsecBlkCiph*, const uint8_t*, uint32_t) {
    Object_abstract();
    return 0;
}
int abstractBlock(tamsecBlkCiph*, uint8_t*, const uint8_t*, uint32_t) {
    Object_abstract();
    return 0;
}
// Stream ciphers have a table type of their own with a different self pointer, so they need
// separate placeholders.
void abstractStreamXtor(tamsecStreamCiph*) { Object_abstract(); }
int abstractStreamSetKey(tamsecStreamCiph*, const uint8_t*, uint32_t) {
    Object_abstract();
    return 0;
}
int abstractStreamCrypt(tamsecStreamCiph*, uint8_t*, const uint8_t*, uint32_t) {
    Object_abstract();
    return 0;
}

// Gives the shared encryption routine the exact signature of the crypt slot. The constants classes
// and the engines both use it, so an engine supplies just its own block function; decCrypt does
// the same for decryption.
int encCrypt(tamsecBlkCiph* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    return tamsecBlkCiphEnc_crypt(self, out, in, count);
}
int decCrypt(tamsecBlkCiph* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    return tamsecBlkCiphDec_crypt(self, out, in, count);
}

// The constants classes keep the block size right after the table pointer (AES, Blowfish, RC2) or after the key
// length (DES family, KASUMI).
template <size_t Offset>
uint32_t constBlkSize(const tamsecBlkCiph* self) {
    // Reads the size from the object by byte offset, so one template serves classes with unrelated
    // struct types. The offset must match the real layout: a field added in front of the block
    // size would make this return some other value.
    return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(self) + Offset);
}
// With 8-byte pointers kFirst is 8 and kSecond is 12, the latter stepping over one 32-bit field.
constexpr size_t kFirst = sizeof(void*);
constexpr size_t kSecond = sizeof(void*) + sizeof(uint32_t);

// Adapters from the engines' own signatures to the slots'.
template <class T, void (*F)(T*)>
void xtorSlot(tamsecBlkCiph* self) {
    // The engine function is a template argument, so each one gets an adapter with precisely the
    // slot's type. The cast is applied to the object and not to the function pointer, as calling a
    // function through a mismatched pointer type is undefined. It relies on the engine object
    // starting with the table pointer, like the base class.
    F(reinterpret_cast<T*>(self));
}
template <class T, uint32_t (*F)(const T*)>
uint32_t blkSizeSlot(const tamsecBlkCiph* self) {
    return F(reinterpret_cast<const T*>(self));
}
template <class T, int (*F)(T*, const uint8_t*, uint32_t)>
int setKeySlot(tamsecBlkCiph* self, const uint8_t* key, uint32_t length) {
    return F(reinterpret_cast<T*>(self), key, length);
}
// Used for the last slot, the engine's own enc or dec function; the slot before it holds the
// shared crypt routine.
template <class T, int (*F)(T*, uint8_t*, const uint8_t*, uint32_t)>
int blockSlot(tamsecBlkCiph* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    return F(reinterpret_cast<T*>(self), out, in, count);
}

void rc4Xtor(tamsecStreamCiph* self) { tamsecSwRc4_xtor(reinterpret_cast<tamsecSwRc4*>(self)); }
int rc4SetKey(tamsecStreamCiph* self, const uint8_t* key, uint32_t length) {
    return tamsecSwRc4_setKey(reinterpret_cast<tamsecSwRc4*>(self), key, length);
}
// One function fills the slot for both directions, because RC4 XORs the same keystream to encrypt
// and to decrypt. That is why there is a single RC4 table and no Enc and Dec pair.
int rc4Crypt(tamsecStreamCiph* self, uint8_t* out, const uint8_t* in, uint32_t length) {
    return tamsecSwRc4_crypt(reinterpret_cast<tamsecSwRc4*>(self), out, in, length);
}

}  // namespace

// The initialiser is positional: parent, destructor, block size, an abstract slot, set key, crypt,
// block. The order must follow the table struct. Such a class answers its block size and has a
// crypt entry, but key setup and the block function remain abstract.
#define CONSTANTS_CLASS(Name, Parent, Offset, Crypt) \
    const tamsecBlkCiphVTable CP_##Name##VTABLE = {  \
        &Parent, abstractXtor, constBlkSize<Offset>, Object_abstract, abstractSetKey, Crypt, abstractBlock};

// Builds every name from the class name: tamsecSwAesEnc with op enc refers to tamsecSwAesEnc_xtor,
// _blkSize, _setKey and _enc. A new engine must define all four, or the build stops here.
#define ENGINE_CLASS(Cls, Parent, Crypt, op)                                       \
    const tamsecBlkCiphVTable CP_##Cls##VTABLE = {&Parent,                         \
                                                  xtorSlot<Cls, Cls##_xtor>,       \
                                                  blkSizeSlot<Cls, Cls##_blkSize>, \
                                                  Object_abstract,                 \
                                                  setKeySlot<Cls, Cls##_setKey>,   \
                                                  Crypt,                           \
                                                  blockSlot<Cls, Cls##_##op>};

extern "C" {

// Root of the block ciphers. The first member of each table points to its parent, so
// tamsecSwAesEnc leads through tamsecAesEnc and tamsecBlkCiphEnc to this one and on to the object
// table.
const tamsecBlkCiphVTable CP_tamsecBlkCiphVTABLE = {CP_ObjectVTABLE, abstractXtor,  abstractBlkSize, Object_abstract,
                                                    abstractSetKey,  abstractBlock, abstractBlock};
const tamsecBlkCiphVTable CP_tamsecBlkCiphEncVTABLE = {
    &CP_tamsecBlkCiphVTABLE, abstractXtor, abstractBlkSize, Object_abstract, abstractSetKey, encCrypt, abstractBlock};
const tamsecBlkCiphVTable CP_tamsecBlkCiphDecVTABLE = {
    &CP_tamsecBlkCiphVTABLE, abstractXtor, abstractBlkSize, Object_abstract, abstractSetKey, decCrypt, abstractBlock};
const tamsecStreamCiphVTable CP_tamsecStreamCiphVTABLE = {CP_ObjectVTABLE, abstractStreamXtor, abstractStreamSetKey,
                                                          abstractStreamCrypt};

// The offset argument has to agree with the struct of each class: kFirst where the block size
// follows the table pointer directly, kSecond where the key length comes between. A wrong choice
// still compiles and yields a wrong block size.
CONSTANTS_CLASS(tamsecAesEnc, CP_tamsecBlkCiphEncVTABLE, kFirst, encCrypt)
CONSTANTS_CLASS(tamsecAesDec, CP_tamsecBlkCiphDecVTABLE, kFirst, decCrypt)
CONSTANTS_CLASS(tamsecDesEnc, CP_tamsecBlkCiphEncVTABLE, kSecond, encCrypt)
CONSTANTS_CLASS(tamsecDesDec, CP_tamsecBlkCiphDecVTABLE, kSecond, decCrypt)
CONSTANTS_CLASS(tamsecDoubleDesEnc, CP_tamsecBlkCiphEncVTABLE, kSecond, encCrypt)
CONSTANTS_CLASS(tamsecDoubleDesDec, CP_tamsecBlkCiphDecVTABLE, kSecond, decCrypt)
CONSTANTS_CLASS(tamsecTripleDesEnc, CP_tamsecBlkCiphEncVTABLE, kSecond, encCrypt)
CONSTANTS_CLASS(tamsecTripleDesDec, CP_tamsecBlkCiphDecVTABLE, kSecond, decCrypt)
CONSTANTS_CLASS(tamsecBfEnc, CP_tamsecBlkCiphEncVTABLE, kFirst, encCrypt)
CONSTANTS_CLASS(tamsecBfDec, CP_tamsecBlkCiphDecVTABLE, kFirst, decCrypt)
CONSTANTS_CLASS(tamsecRc2Enc, CP_tamsecBlkCiphEncVTABLE, kFirst, encCrypt)
CONSTANTS_CLASS(tamsecRc2Dec, CP_tamsecBlkCiphDecVTABLE, kFirst, decCrypt)
CONSTANTS_CLASS(tamsecKasumiEnc, CP_tamsecBlkCiphEncVTABLE, kSecond, encCrypt)

ENGINE_CLASS(tamsecSwAesEnc, CP_tamsecAesEncVTABLE, encCrypt, enc)
ENGINE_CLASS(tamsecSwAesDec, CP_tamsecAesDecVTABLE, decCrypt, dec)
ENGINE_CLASS(tamsecSwDesEnc, CP_tamsecDesEncVTABLE, encCrypt, enc)
ENGINE_CLASS(tamsecSwDesDec, CP_tamsecDesDecVTABLE, decCrypt, dec)
ENGINE_CLASS(tamsecSwDoubleDesEnc, CP_tamsecDoubleDesEncVTABLE, encCrypt, enc)
ENGINE_CLASS(tamsecSwDoubleDesDec, CP_tamsecDoubleDesDecVTABLE, decCrypt, dec)
ENGINE_CLASS(tamsecSwTripleDesEnc, CP_tamsecTripleDesEncVTABLE, encCrypt, enc)
ENGINE_CLASS(tamsecSwTripleDesDec, CP_tamsecTripleDesDecVTABLE, decCrypt, dec)
ENGINE_CLASS(tamsecSwBfEnc, CP_tamsecBfEncVTABLE, encCrypt, enc)
ENGINE_CLASS(tamsecSwBfDec, CP_tamsecBfDecVTABLE, decCrypt, dec)
ENGINE_CLASS(tamsecSwRc2Enc, CP_tamsecRc2EncVTABLE, encCrypt, enc)
ENGINE_CLASS(tamsecSwRc2Dec, CP_tamsecRc2DecVTABLE, decCrypt, dec)
ENGINE_CLASS(tamsecSwKasumiEnc, CP_tamsecKasumiEncVTABLE, encCrypt, enc)

const tamsecStreamCiphVTable CP_tamsecSwRc4VTABLE = {&CP_tamsecStreamCiphVTABLE, rc4Xtor, rc4SetKey, rc4Crypt};

}  // extern "C"

// The root of the object model and the abstract hash classes.
#include "hash_internal.h"
#include "sec_objmodel.h"

namespace tamsec_hash {

// Fills the method slots of the two abstract hash tables with stubs that call Object_abstract, so
// a call to a method no class supplies ends there and not at a null pointer. Concrete tables
// borrow some of the stubs, as MD4's does for Transform and FinalRaw; those in the unnamed
// namespace serve only these two tables.
void abstractTransform(tamsecHash*, const uint8_t*) {
    Object_abstract();
}
void abstractFinalRaw(tamsecHash*, uint8_t*) {
    Object_abstract();
}
int abstractCpyContext(tamsecHash*, const tamsecHash*) {
    Object_abstract();
    return 0;
}
int abstractReset(tamsecHash*) {
    Object_abstract();
    return 0;
}
void abstractReserved() {
    Object_abstract();
}

namespace {
void abstractXtor(tamsecHash*) {
    Object_abstract();
}
uint32_t abstractHashSize(const tamsecHash*) {
    Object_abstract();
    return 0;
}
int abstractAppend(tamsecHash*, const uint8_t*, uint64_t) {
    Object_abstract();
    // Should Object_abstract return, 0 reads as failure, since the digest interface accepts only 1
    // from append and hash.
    return 0;
}
int abstractHash(tamsecHash*, uint8_t*) {
    Object_abstract();
    return 0;
}
}  // namespace

}  // namespace tamsec_hash

using namespace tamsec_hash;

extern "C" {

// The first entry links to the parent's table; null ends the chain here.
const void* const CP_ObjectVTABLE[2] = {nullptr, reinterpret_cast<const void*>(&Object_abstract)};

const tamsecHashVTable CP_tamsecHashVTABLE = {
    CP_ObjectVTABLE,    abstractXtor,      abstractHashSize, abstractAppend, abstractCpyContext,
    abstractHash,       abstractTransform, abstractFinalRaw, abstractReset,  abstractReserved,
};

const tamsecHashVTable CP_tamsecBlkHashVTABLE = {
    &CP_tamsecHashVTABLE, abstractXtor,      abstractHashSize, abstractAppend, abstractCpyContext,
    abstractHash,         abstractTransform, abstractFinalRaw, abstractReset,  abstractReserved,
};

}  // extern "C"

// Key encodings and domain parameters over the crypto library's key records. The DER here is small and fixed,
// so it is written and read with a flat forward writer/reader instead of item templates; the parameter kinds
// bridge to the template driver through their hooks.
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "sec_cid.h"
#include "sec_common.h"
#include "sec_ec.h"
#include "sec_error.h"
#include "sec_key_enc.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

namespace {

constexpr uint32_t kDecodeFailed = 0x73010011U;
// The driver hooks return this where a byte count is otherwise expected, so a caller of an encode
// hook has to compare the result with this code before using it as a length.
constexpr uint32_t kEncodeFailed = 0x73010017U;
constexpr uint32_t kUnsupportedKind = 0x73010020U;
constexpr uint32_t kBadArgument = 0x73010021U;
constexpr uint32_t kNoMemory = 0x73010048U;
constexpr uint32_t kUsedQuiet = 123;  // a caller's *used before the call: decode failures are not reported
constexpr uint32_t kMaxDegree = 516;
constexpr uint32_t kMaxBasisK = 256;

constexpr uint8_t kTagInt = 0x02, kTagBits = 0x03, kTagOcts = 0x04, kTagNull = 0x05, kTagOid = 0x06,
                  kTagSeq = 0x30;

using Bytes = std::vector<uint8_t>;

// The location passed on is this line and not the failing caller, so the code value is what tells
// failures apart.
void report(uint32_t code) {
    SEC_reportError(__FILE__, __LINE__, code, 0, 0);
}

// ---- Writing -------------------------------------------------------------------------------------------------

void putLength(Bytes& out, size_t length) {
    // Lengths below 128 take one byte. Longer ones take 0x80 plus the number of length bytes, then
    // the length with its high byte first: 300 is 0x012C, tmp collects 2C and 01, and the output
    // is 82 01 2C.
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    // Four bytes hold a length below 2^32, so content must stay under that size.
    uint8_t tmp[4];
    int n = 0;
    for (size_t v = length; v != 0; v >>= 8) {
        tmp[n++] = static_cast<uint8_t>(v);
    }
    out.push_back(static_cast<uint8_t>(0x80 | n));
    while (n > 0) {
        out.push_back(tmp[--n]);
    }
}

// Appends to out, which lets nested structures be built inside out: the inner value goes into its
// own buffer first, since its length must be known before the header is written. A null content is
// fine with length 0, as for NULL. The content must not lie inside out, which may move while
// growing.
void putTlv(Bytes& out, uint8_t tag, const uint8_t* content, size_t length) {
    out.push_back(tag);
    putLength(out, length);
    if (length != 0) {
        out.insert(out.end(), content, content + length);
    }
}

void putTlv(Bytes& out, uint8_t tag, const Bytes& content) {
    putTlv(out, tag, content.data(), content.size());
}

// Significant bytes of a big number (at least one).
void significant(const SEC_BIGINT_S& v, const uint8_t** start, uint32_t* length) {
    // The stored length is capped at the size of aVal so that a bad uiLength cannot lead the scan
    // or the copy past the array.
    uint32_t len = v.uiLength > SEC_BIGINT_MAX_LEN ? SEC_BIGINT_MAX_LEN : v.uiLength;
    uint32_t i = 0;
    // Stopping one byte before the end keeps a zero value as a single 00: 00 00 05 becomes 05, and
    // 00 00 becomes 00.
    while (i + 1 < len && v.aVal[i] == 0) {
        ++i;
    }
    // Static because its address is handed to the caller and has to outlive this call.
    static const uint8_t zero = 0;
    if (len == 0) {
        *start = &zero;
        *length = 1;
        return;
    }
    *start = v.aVal + i;
    *length = len - i;
}

// Unsigned big INTEGER.
void putBigInt(Bytes& out, const SEC_BIGINT_S& v) {
    const uint8_t* p;
    uint32_t n;
    significant(v, &p, &n);
    Bytes content;
    // A set top bit would make the INTEGER negative, so a 00 goes in front: the value 0x80 is
    // written as 02 02 00 80.
    if ((p[0] & 0x80) != 0) {
        content.push_back(0);
    }
    content.insert(content.end(), p, p + n);
    putTlv(out, kTagInt, content);
}

// Writes the shortest INTEGER for a 32-bit value, walking from the high byte down. Leading zero
// bytes are skipped, but zeros after the first kept byte stay: 256 gives 01 00. The value 200
// gives 00 C8, with the sign byte added, and 0 still gives one 00 because the last byte is kept in
// any case.
void putSmallInt(Bytes& out, uint32_t value) {
    Bytes content;
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto b = static_cast<uint8_t>(value >> shift);
        if (!content.empty() || b != 0 || shift == 0) {
            if (content.empty() && (b & 0x80) != 0) {
                content.push_back(0);
            }
            content.push_back(b);
        }
    }
    putTlv(out, kTagInt, content);
}

// Returns false with nothing written when the id has no OID, so a caller can give up without
// having to undo output.
bool putOid(Bytes& out, uint32_t cid) {
    const SEC_AsnOid_S* oid = SEC_getOID(cid);
    if (oid == nullptr || oid->uiLength == 0) {
        return false;
    }
    putTlv(out, kTagOid, oid->pucData, oid->uiLength);
    return true;
}

// Hands a writer's bytes out as a new buffer.
uint8_t* handOut(const Bytes& bytes, uint32_t* length) {
    // The block comes from tamsec_malloc and belongs to the caller. One zero byte is added after
    // the data and is not counted in *length. Empty input gives null without a memory error, and
    // *length is untouched on failure, so callers set it to 0 beforehand.
    void* block = nullptr;
    if (bytes.empty() || tamsec_malloc(&block, bytes.size() + 1) != 0 || block == nullptr) {
        if (!bytes.empty()) {
            sec_pki_movra_error_push();
        }
        return nullptr;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    static_cast<uint8_t*>(block)[bytes.size()] = 0;
    *length = static_cast<uint32_t>(bytes.size());
    return static_cast<uint8_t*>(block);
}

// Wipes a writer holding private material.
void wipe(Bytes& bytes) {
    if (!bytes.empty()) {
        tamsec_cleanseData(bytes.data(), bytes.size());
    }
}

// ---- Reading ---------------------------------------------------------------------------------------------------

struct Reader {
    // A view into bytes owned by the caller; nothing is copied. Copying a Reader copies just the
    // position, so a function that takes one by value leaves the caller's position alone.
    const uint8_t* p;
    size_t n;

    bool atEnd() const { return n == 0; }
    // Yields 0 at the end of the data, which matches none of the tags tested here, so optional
    // fields can be checked without a separate end test.
    uint8_t peekTag() const { return n == 0 ? 0 : p[0]; }

    // One definite-length value of the given tag: its content in *inner.
    bool get(uint8_t tag, Reader* inner) {
        // The tag and at least one length byte must be present. Each failing return comes before p
        // and n are changed, so a failed read leaves the position where it was.
        if (n < 2 || p[0] != tag) {
            return false;
        }
        size_t pos = 1;
        size_t length = p[pos++];
        if ((length & 0x80) != 0) {
            size_t count = length & 0x7F;
            // A count of 0 is the indefinite form, which is refused, as is a length of more than
            // four bytes. For 04 82 01 00 the count is 2 and the length becomes 256. The remaining
            // size is compared by subtraction, which cannot wrap because pos is at most n here.
            if (count == 0 || count > 4 || n - pos < count) {
                return false;
            }
            length = 0;
            for (size_t i = 0; i < count; ++i) {
                length = (length << 8) | p[pos++];
            }
        }
        if (n - pos < length) {
            return false;
        }
        // inner has to be another Reader than this one, because its fields are set before p and n
        // are used to move on.
        inner->p = p + pos;
        inner->n = length;
        p += pos + length;
        n -= pos + length;
        return true;
    }
};

// Unsigned big INTEGER (a negative one is refused), leading zero bytes dropped, one byte kept.
bool getBigInt(Reader& r, SEC_BIGINT_S* out) {
    Reader c{};
    // Empty content and a set top bit are refused before any zero is stripped, so 00 80 is read as
    // 128 while a bare 80 fails as negative.
    if (!r.get(kTagInt, &c) || c.n == 0 || (c.p[0] & 0x80) != 0) {
        return false;
    }
    while (c.n > 1 && c.p[0] == 0) {
        ++c.p;
        --c.n;
    }
    if (c.n > SEC_BIGINT_MAX_LEN) {
        return false;
    }
    // Clearing the whole record first leaves zeros behind the value, so no old digits remain
    // beyond uiLength. On failure out is not touched.
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->aVal, c.p, c.n);
    out->uiLength = static_cast<uint32_t>(c.n);
    return true;
}

// The four-byte limit applies after leading zeros are dropped, so 00 FF FF FF FF still passes as
// 4294967295.
bool getSmallInt(Reader& r, uint32_t* out) {
    SEC_BIGINT_S v;
    if (!getBigInt(r, &v) || v.uiLength > 4) {
        return false;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < v.uiLength; ++i) {
        value = (value << 8) | v.aVal[i];
    }
    *out = value;
    return true;
}

// Unlike getBigInt this keeps leading zeros, so a curve coefficient retains its field width and is
// written back with the same number of octets. Empty content is accepted and gives uiLength 0. The
// limit is what bounds the copy into aVal.
bool getOctsAsBigInt(Reader& r, SEC_BIGINT_S* out, uint32_t limit) {
    Reader c{};
    if (!r.get(kTagOcts, &c) || c.n > limit) {
        return false;
    }
    std::memset(out, 0, sizeof(*out));
    if (c.n != 0) {
        std::memcpy(out->aVal, c.p, c.n);
    }
    out->uiLength = static_cast<uint32_t>(c.n);
    return true;
}

// Gives 0 if the next value is not an OID. Callers compare the result with the ids they know, so 0
// ends up in their refusing branch. The OID record points straight into the input for the duration
// of the lookup.
uint32_t getCid(Reader& r) {
    Reader c{};
    if (!r.get(kTagOid, &c)) {
        return 0;
    }
    SEC_AsnOid_S oid{static_cast<uint32_t>(c.n), c.p};
    return SEC_getCID(&oid);
}

// ---- Curves ------------------------------------------------------------------------------------------------------

struct CurveRow {
    uint32_t cid;
    // The number by which CRYPT_createECParamsById_ex is asked for the curve. With 0 the id is
    // listed but has no number, and readEcPara refuses it just like an unlisted id.
    uint32_t number;
};

constexpr CurveRow kCurves[] = {
    {CID_C2PNB163V1, 1},  {CID_C2PNB163V2, 2},  {CID_C2PNB163V3, 3},  {CID_C2TNB191V1, 4},
    {CID_C2TNB191V2, 5},  {CID_C2TNB191V3, 6},  {CID_C2TNB239V1, 7},  {CID_C2TNB239V2, 8},
    {CID_C2TNB239V3, 9},  {CID_C2TNB359V1, 10}, {CID_C2TNB431R1, 11}, {CID_PRIME192V1, 12},
    {CID_PRIME192V2, 13}, {CID_PRIME192V3, 14}, {CID_PRIME239V1, 15}, {CID_PRIME239V2, 16},
    {CID_PRIME239V3, 17}, {CID_PRIME256V1, 18}, {CID_ECKEY_WAPI, 19}, {CID_SM2PRIME256, 20},
    {CID_SECP384R1, 21},  {CID_SECP521R1, 22},  {CID_C2PNB176W1, 0},  {CID_C2ONB191V4, 0},
    {CID_C2ONB191V5, 0},  {CID_C2PNB208W1, 0},  {CID_C2ONB239V4, 0},  {CID_C2ONB239V5, 0},
    {CID_C2PNB272W1, 0},  {CID_C2PNB304W1, 0},  {CID_C2PNB368W1, 0},
};

// Looks at raw bytes, padding included, so a record counts as empty only if it was cleared as a
// whole, as readEcPara does with memset.
bool allZero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// Wraps the library's point octets in the given tag. A BIT STRING needs a leading octet for its
// count of unused bits, which is 0 because a point fills whole octets. The library's buffer is
// released here.
bool putPoint(Bytes& out, uint8_t tag, const SEC_EC_POINT_S& point, bool bitString) {
    uint32_t length = 0;
    uint8_t* octs = CRYPT_ecPointToOcts(&point, &length);
    if (octs == nullptr) {
        return false;
    }
    Bytes content;
    if (bitString) {
        content.push_back(0);
    }
    content.insert(content.end(), octs, octs + length);
    tamsec_free(octs);
    putTlv(out, tag, content);
    return true;
}

bool writeEcPara(Bytes& out, const EC_PARA_S& para) {
    // An all-zero record stands for absent parameters and becomes NULL. readEcPara turns NULL back
    // into an all-zero record, so the two agree.
    if (allZero(&para, sizeof(para))) {
        putTlv(out, kTagNull, nullptr, 0);
        return true;
    }
    // A named curve is written as its OID alone and the other fields are ignored. If the id has no
    // OID, the code goes on to the explicit form, which needs the field, coefficients, base point
    // and order to be filled in.
    if (para.ulCurveId != 0) {
        const SEC_AsnOid_S* oid = SEC_getOID(para.ulCurveId);
        if (oid != nullptr && oid->uiLength != 0) {
            putTlv(out, kTagOid, oid->pucData, oid->uiLength);
            return true;
        }
    }
    Bytes field;
    // Field type 1 is a prime field, described by p. Type 2 is a characteristic-two field,
    // described by its degree and a basis, where basis type 1 has a single exponent and type 2 has
    // three in a SEQUENCE. Other values fail, and readExplicitEc sets the same numbers.
    if (para.ulFieldType == 1) {
        if (!putOid(field, CID_PRIME_FIELD)) {
            return false;
        }
        putBigInt(field, para.field.p);
    } else if (para.ulFieldType == 2) {
        Bytes two;
        putSmallInt(two, para.field.f2m.ulM);
        if (para.field.f2m.ulBasisType == 1) {
            if (!putOid(two, CID_TPBASIS)) {
                return false;
            }
            putSmallInt(two, para.field.f2m.ulK1);
        } else if (para.field.f2m.ulBasisType == 2) {
            if (!putOid(two, CID_PPBASIS)) {
                return false;
            }
            Bytes ks;
            putSmallInt(ks, para.field.f2m.ulK1);
            putSmallInt(ks, para.field.f2m.ulK2);
            putSmallInt(ks, para.field.f2m.ulK3);
            putTlv(two, kTagSeq, ks);
        } else {
            return false;
        }
        if (!putOid(field, CID_CHARACTERISTIC_TWO_FIELD)) {
            return false;
        }
        putTlv(field, kTagSeq, two);
    } else {
        return false;
    }
    Bytes body;
    // Version 1 is the one value readExplicitEc accepts.
    putSmallInt(body, 1);
    putTlv(body, kTagSeq, field);
    Bytes curve;
    // The coefficients go out with their stored length, leading zeros included, whereas the order
    // and cofactor are written as INTEGERs in shortest form.
    putTlv(curve, kTagOcts, para.a.aVal, para.a.uiLength);
    putTlv(curve, kTagOcts, para.b.aVal, para.b.uiLength);
    putTlv(body, kTagSeq, curve);
    if (!putPoint(body, kTagOcts, para.G, false)) {
        return false;
    }
    putBigInt(body, para.order);
    if (para.pCofactor != nullptr) {
        putBigInt(body, *para.pCofactor);
    }
    // Everything is gathered in body and added to out last, so the failing returns above leave out
    // unchanged.
    putTlv(out, kTagSeq, body);
    return true;
}

bool readPoint(const uint8_t* octs, size_t length, SEC_EC_POINT_S* out) {
    SEC_EC_POINT_S* point = CRYPT_octsToECPoint(octs, static_cast<uint32_t>(length));
    if (point == nullptr) {
        return false;
    }
    *out = *point;
    // The point has been copied into the caller's record by value, so the library's temporary
    // object is wiped and released here.
    tamsec_cleanseData(point, sizeof(*point));
    tamsec_free(point);
    return true;
}

// Explicit ECParameters (the SEQUENCE's content).
bool readExplicitEc(Reader body, EC_PARA_S* para) {
    uint32_t version = 0;
    Reader field{}, curve{}, base{};
    // para must come in cleared: fields that are not in the input, such as ulCurveId and an absent
    // cofactor, are left as they are. On failure para may be partly filled, and readEcPara cleans
    // it up.
    if (!getSmallInt(body, &version) || version != 1 || !body.get(kTagSeq, &field)) {
        return false;
    }
    uint32_t fieldCid = getCid(field);
    if (fieldCid == CID_PRIME_FIELD) {
        if (!getBigInt(field, &para->field.p)) {
            return false;
        }
        // The type is set once the matching field member has been read, and it tells later code
        // which of field.p and field.f2m holds data.
        para->ulFieldType = 1;
    } else if (fieldCid == CID_CHARACTERISTIC_TWO_FIELD) {
        Reader two{};
        auto& f = para->field.f2m;
        if (!field.get(kTagSeq, &two) || !getSmallInt(two, &f.ulM) || f.ulM > kMaxDegree) {
            return false;
        }
        uint32_t basis = getCid(two);
        if (basis == CID_TPBASIS) {
            if (!getSmallInt(two, &f.ulK1) || f.ulK1 > kMaxBasisK) {
                return false;
            }
            f.ulBasisType = 1;
        } else if (basis == CID_PPBASIS) {
            Reader ks{};
            // Exactly three exponents are expected, each at most 256; a fourth value in the
            // SEQUENCE makes atEnd fail.
            if (!two.get(kTagSeq, &ks) || !getSmallInt(ks, &f.ulK1) || !getSmallInt(ks, &f.ulK2) ||
                !getSmallInt(ks, &f.ulK3) || !ks.atEnd() || f.ulK1 > kMaxBasisK || f.ulK2 > kMaxBasisK ||
                f.ulK3 > kMaxBasisK) {
                return false;
            }
            f.ulBasisType = 2;
        } else {
            return false;  // the Gaussian normal basis and unknown bases
        }
        if (!two.atEnd()) {
            return false;
        }
        para->ulFieldType = 2;
    } else {
        return false;
    }
    if (!field.atEnd() || !body.get(kTagSeq, &curve)) {
        return false;
    }
    uint32_t limit = para->ulFieldType == 2 ? kMaxDegree : SEC_BIGINT_MAX_LEN;
    if (!getOctsAsBigInt(curve, &para->a, limit) || !getOctsAsBigInt(curve, &para->b, limit)) {
        return false;
    }
    // The optional seed is read past and not stored, so parameters that carried one are encoded
    // again without it.
    if (curve.peekTag() == kTagBits) {
        Reader seed{};
        if (!curve.get(kTagBits, &seed)) {
            return false;
        }
    }
    if (!curve.atEnd() || !body.get(kTagOcts, &base) || !readPoint(base.p, base.n, &para->G) ||
        !getBigInt(body, &para->order)) {
        return false;
    }
    // The cofactor is optional, and whatever follows the order is taken to be one. Anything after
    // the cofactor is refused by the final atEnd.
    if (!body.atEnd()) {
        void* block = nullptr;
        if (tamsec_malloc(&block, sizeof(SEC_BIGINT_S)) != 0 || block == nullptr) {
            sec_pki_movra_error_push();
            return false;
        }
        // Attached before it is parsed, so that on failure readEcPara finds the block through para
        // and releases it.
        para->pCofactor = static_cast<SEC_BIGINT_S*>(block);
        if (!getBigInt(body, para->pCofactor)) {
            return false;
        }
    }
    return body.atEnd();
}

// Reads one of the three forms of EC parameters, chosen by the next tag: NULL, a curve OID or an
// explicit SEQUENCE. On each failing path para is left all zero.
bool readEcPara(Reader& r, EC_PARA_S* para) {
    // A cofactor already held by para would be overwritten here without being released, so para
    // must not own one on entry.
    std::memset(para, 0, sizeof(*para));
    Reader c{};
    switch (r.peekTag()) {
        case kTagNull:
            return r.get(kTagNull, &c) && c.n == 0;
        case kTagOid: {
            uint32_t cid = getCid(r);
            uint32_t number = getGIDFromCID(cid);
            EC_PARA_S* named = number == 0 ? nullptr : CRYPT_createECParamsById_ex(number);
            if (named == nullptr) {
                return false;
            }
            *para = *named;
            // Recording the id makes writeEcPara produce the OID again instead of the explicit
            // form.
            para->ulCurveId = cid;
            // The cofactor pointer was copied into *para, which now owns it. Clearing it here
            // keeps CRYPT_freeECParams from releasing the block that *para still uses.
            named->pCofactor = nullptr;
            CRYPT_freeECParams(&named);
            return true;
        }
        case kTagSeq:
            if (!r.get(kTagSeq, &c)) {
                return false;
            }
            if (!readExplicitEc(c, para)) {
                // The cofactor has to be released before the record is cleared; the other way
                // round its pointer would be lost.
                freeECPara(para);
                std::memset(para, 0, sizeof(*para));
                return false;
            }
            return true;
        default:
            return false;
    }
}

// The field order is the caller's choice: DSA passes p, q, g and DH passes p, g, q. readThree must
// be called with the same order.
void writeThree(Bytes& out, const SEC_BIGINT_S& a, const SEC_BIGINT_S& b, const SEC_BIGINT_S& c) {
    Bytes body;
    putBigInt(body, a);
    putBigInt(body, b);
    putBigInt(body, c);
    putTlv(out, kTagSeq, body);
}

// Dss-Parms (p, q, g) or DomainParameters (p, g, q, [j], [validationParms]).
bool readThree(Reader& r, SEC_BIGINT_S* a, SEC_BIGINT_S* b, SEC_BIGINT_S* c, bool dhTail) {
    Reader body{};
    if (!r.get(kTagSeq, &body) || !getBigInt(body, a) || !getBigInt(body, b) || !getBigInt(body, c)) {
        return false;
    }
    // For DH the optional INTEGER and SEQUENCE are checked for form and skipped, so they are
    // missing when the parameters are encoded again. For DSA anything after the third number
    // fails.
    if (dhTail) {
        Reader skip{};
        if (body.peekTag() == kTagInt && !body.get(kTagInt, &skip)) {
            return false;
        }
        if (body.peekTag() == kTagSeq && !body.get(kTagSeq, &skip)) {
            return false;
        }
    }
    return body.atEnd();
}

// ---- Key objects ------------------------------------------------------------------------------------------------

template <typename T>
T* allocZero(size_t count = 1) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(T) * count) != 0 || block == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    // Zeroing gives each new record null pointers and zero lengths, so a key that is released half
    // filled holds no stray pointers.
    std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

// A new key object of kind cid with an empty record of type T.
// Null sets *memory.
template <typename T>
SEC_PKEY_S* newKey(uint32_t cid, T** record, bool* memory) {
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    *record = allocZero<T>();
    if (key == nullptr || *record == nullptr) {
        // The record is not linked to the key yet, so both are released separately. Once pKey is
        // set below, callers release the key alone.
        CRYPT_PKEY_free(key);
        tamsec_free(*record);
        *memory = true;
        return nullptr;
    }
    key->ulAlgId = cid;
    key->pKey = *record;
    return key;
}

// An RSA key of the given key type with its numbers block (2 numbers for a public key, 8 otherwise).
SEC_PKEY_S* newRsaKey(uint32_t keyType, SEC_RSA_KEY_S** record, bool* memory) {
    SEC_PKEY_S* key = newKey(CID_RSA, record, memory);
    if (key == nullptr) {
        return nullptr;
    }
    (*record)->ulKeyType = keyType;
    (*record)->pNumbers = allocZero<SEC_BIGINT_S>(keyType == SEC_PKEY_PUBLIC ? 2 : SEC_RSA_COUNT);
    if ((*record)->pNumbers == nullptr) {
        (*record)->ulKeyType = SEC_PKEY_PUBLIC;  // the release wipes as many numbers as the type says
        CRYPT_PKEY_free(key);
        *memory = true;
        return nullptr;
    }
    return key;
}

// Counts whole bytes, relying on getBigInt having dropped leading zeros: a modulus of 256 bytes
// gives 2048, and 01 00 01 gives 24. A zero modulus is stored as one 00 byte and gives 0.
uint32_t rsaBits(const SEC_BIGINT_S& n) {
    if (n.uiLength == 1 && n.aVal[0] == 0) {
        return 0;
    }
    return 8 * n.uiLength;
}

bool isEcKind(uint32_t cid) {
    return cid == CID_ECKEY || cid == CID_ECDH;
}

// Fills key->pKey of a new key; a failure of the decode (true) or of memory (false) is told apart by *memory.
SEC_PKEY_S* decodePub(uint32_t cid, Reader& r, bool* memory) {
    if (cid == CID_RSA) {
        SEC_RSA_KEY_S* rec = nullptr;
        SEC_PKEY_S* key = newRsaKey(SEC_PKEY_PUBLIC, &rec, memory);
        if (key == nullptr) {
            return nullptr;
        }
        Reader body{};
        // The numbers block of a public key has two entries, the modulus and the exponent, and the
        // SEQUENCE must end after them. Input behind the SEQUENCE stays in r for the caller to
        // count.
        if (!r.get(kTagSeq, &body) || !getBigInt(body, &rec->pNumbers[SEC_RSA_N]) ||
            !getBigInt(body, &rec->pNumbers[SEC_RSA_E]) || !body.atEnd()) {
            CRYPT_PKEY_free(key);
            return nullptr;
        }
        rec->ulBits = rsaBits(rec->pNumbers[SEC_RSA_N]);
        return key;
    }
    if (cid == CID_DSA || cid == CID_DH) {
        SEC_DSA_KEY_S* rec = nullptr;
        SEC_PKEY_S* key = newKey(cid, &rec, memory);
        if (key == nullptr) {
            return nullptr;
        }
        rec->ulKeyType = SEC_PKEY_PUBLIC;
        // The value is the bare INTEGER y. No domain parameters travel with it, so pPara stays
        // null.
        if (!getBigInt(r, &rec->y)) {
            CRYPT_PKEY_free(key);
            return nullptr;
        }
        return key;
    }
    // What remains is handled as an EC kind without a further test, which relies on the exported
    // functions having checked cid first.
    SEC_EC_KEY_S* rec = nullptr;
    SEC_PKEY_S* key = newKey(cid, &rec, memory);
    if (key == nullptr) {
        return nullptr;
    }
    rec->ulKeyType = SEC_PKEY_PUBLIC;
    // A public point has no tag or length of its own, so all the remaining input is taken as the
    // point. The reader is then moved to the end by hand, which makes *used equal the input
    // length.
    rec->pPubKey = CRYPT_octsToECPoint(r.p, static_cast<uint32_t>(r.n));
    if (rec->pPubKey == nullptr) {
        CRYPT_PKEY_free(key);
        return nullptr;
    }
    r.p += r.n;
    r.n = 0;
    return key;
}

SEC_PKEY_S* decodePriv(uint32_t cid, Reader& r, bool* memory) {
    if (cid == CID_RSA) {
        SEC_RSA_KEY_S* rec = nullptr;
        SEC_PKEY_S* key = newRsaKey(SEC_PKEY_PAIR, &rec, memory);
        if (key == nullptr) {
            return nullptr;
        }
        Reader body{};
        uint32_t version = 0;
        bool ok = r.get(kTagSeq, &body) && getSmallInt(body, &version) && version <= 1;
        // The array index is also the order of the fields in the DER, and encodePriv writes them
        // with the same loop, so reordering the SEC_RSA_ indexes would change the format in both
        // directions.
        for (int i = 0; ok && i < SEC_RSA_COUNT; ++i) {
            ok = getBigInt(body, &rec->pNumbers[i]);
        }
        // Only version 1 may carry this SEQUENCE. With version 0 it is left unread and the atEnd
        // test below refuses the key.
        if (ok && version == 1 && body.peekTag() == kTagSeq) {
            Reader others{};  // other prime infos are read past, not kept
            ok = body.get(kTagSeq, &others);
        }
        if (!ok || !body.atEnd()) {
            CRYPT_PKEY_free(key);
            return nullptr;
        }
        rec->ulBits = rsaBits(rec->pNumbers[SEC_RSA_N]);
        return key;
    }
    if (cid == CID_DSA || cid == CID_DH) {
        SEC_DSA_KEY_S* rec = nullptr;
        SEC_PKEY_S* key = newKey(cid, &rec, memory);
        if (key == nullptr) {
            return nullptr;
        }
        // A DH private key is the bare INTEGER x, without parameters or public value, so its type
        // is private and not a pair.
        if (cid == CID_DH) {
            rec->ulKeyType = SEC_PKEY_PRIVATE;
            if (!getBigInt(r, &rec->x)) {
                CRYPT_PKEY_free(key);
                return nullptr;
            }
            return key;
        }
        rec->ulKeyType = SEC_PKEY_PAIR;
        auto* para = allocZero<DSA_PARA_S>();
        if (para == nullptr) {
            CRYPT_PKEY_free(key);
            *memory = true;
            return nullptr;
        }
        // Linked before the parse so that the failing path has just the key to release.
        rec->pPara = para;
        Reader body{};
        uint32_t version = 1;
        // The order is version 0, then p, q, g, y, x, the same as encodePriv writes. Since y and x
        // are both required, the key type can be set to a pair beforehand.
        if (!r.get(kTagSeq, &body) || !getSmallInt(body, &version) || version != 0 || !getBigInt(body, &para->p) ||
            !getBigInt(body, &para->q) || !getBigInt(body, &para->g) || !getBigInt(body, &rec->y) ||
            !getBigInt(body, &rec->x) || !body.atEnd()) {
            CRYPT_PKEY_free(key);
            return nullptr;
        }
        return key;
    }
    SEC_EC_KEY_S* rec = nullptr;
    SEC_PKEY_S* key = newKey(cid, &rec, memory);
    if (key == nullptr) {
        return nullptr;
    }
    if ((rec->pPrivKey = allocZero<SEC_BIGINT_S>()) == nullptr) {
        CRYPT_PKEY_free(key);
        *memory = true;
        return nullptr;
    }
    rec->ulKeyType = SEC_PKEY_PRIVATE;
    Reader body{}, scalar{};
    uint32_t version = 0;
    // The private scalar must have at least one octet and fit the number record. Its leading zeros
    // are kept, so it is encoded again at the same width.
    bool ok = r.get(kTagSeq, &body) && getSmallInt(body, &version) && version == 1 && body.get(kTagOcts, &scalar) &&
              scalar.n != 0 && scalar.n <= SEC_BIGINT_MAX_LEN;
    if (ok) {
        std::memcpy(rec->pPrivKey->aVal, scalar.p, scalar.n);
        rec->pPrivKey->uiLength = static_cast<uint32_t>(scalar.n);
    }
    if (ok && body.peekTag() == 0xA0) {
        Reader wrapped{};
        // The parameters hang on the key before readEcPara runs, so a failure inside it leaves
        // them to be released with the key. The wrapper must hold exactly one value.
        ok = body.get(0xA0, &wrapped) && (rec->pPara = allocZero<EC_PARA_S>()) != nullptr &&
             readEcPara(wrapped, rec->pPara) && wrapped.atEnd();
    }
    if (ok && body.peekTag() == 0xA1) {
        Reader wrapped{}, bits{};
        // The first octet of the BIT STRING is the count of unused bits and must be 0, so at least
        // two octets are needed and the point starts at the second. Only when the point is read
        // does the key become a pair.
        ok = body.get(0xA1, &wrapped) && wrapped.get(kTagBits, &bits) && wrapped.atEnd() && bits.n >= 2 &&
             bits.p[0] == 0 && (rec->pPubKey = CRYPT_octsToECPoint(bits.p + 1, static_cast<uint32_t>(bits.n - 1))) !=
                                   nullptr;
        if (ok) {
            rec->ulKeyType = SEC_PKEY_PAIR;
        }
    }
    // The two optional parts are looked for once and in this order. If A1 came before A0, the A0
    // part would remain unread and the key would be refused here.
    if (!ok || !body.atEnd()) {
        CRYPT_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// Tests the key type as a set of bits and not for equality. It also covers a null key and a key
// without a record, so the encoders need no null check of their own.
bool hasPart(const SEC_PKEY_S* key, uint32_t part) {
    if (key == nullptr || key->pKey == nullptr) {
        return false;
    }
    // The key type leads every key record.
    return (*static_cast<const uint32_t*>(key->pKey) & part) != 0;
}

bool encodePub(const SEC_PKEY_S* key, Bytes& out) {
    if (!hasPart(key, SEC_PKEY_PUBLIC)) {
        return false;
    }
    if (key->ulAlgId == CID_RSA) {
        const auto* rec = static_cast<const SEC_RSA_KEY_S*>(key->pKey);
        if (rec->pNumbers == nullptr) {
            return false;
        }
        Bytes body;
        putBigInt(body, rec->pNumbers[SEC_RSA_N]);
        putBigInt(body, rec->pNumbers[SEC_RSA_E]);
        putTlv(out, kTagSeq, body);
        return true;
    }
    if (key->ulAlgId == CID_DSA || key->ulAlgId == CID_DH) {
        putBigInt(out, static_cast<const SEC_DSA_KEY_S*>(key->pKey)->y);
        return true;
    }
    if (isEcKind(key->ulAlgId)) {
        const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
        uint32_t length = 0;
        uint8_t* octs = rec->pPubKey == nullptr ? nullptr : CRYPT_ecPointToOcts(rec->pPubKey, &length);
        if (octs == nullptr) {
            return false;
        }
        // The point octets go out without tag or length, which is the form decodePub takes for
        // these kinds.
        out.insert(out.end(), octs, octs + length);
        tamsec_free(octs);
        return true;
    }
    return false;
}

bool encodePriv(const SEC_PKEY_S* key, Bytes& out) {
    if (!hasPart(key, SEC_PKEY_PRIVATE)) {
        return false;
    }
    Bytes body;
    bool ok = false;
    if (key->ulAlgId == CID_RSA) {
        const auto* rec = static_cast<const SEC_RSA_KEY_S*>(key->pKey);
        if (rec->pNumbers != nullptr) {
            // Version 0 fits what is kept: decodePriv drops additional primes, so a key read as
            // version 1 is written back with its eight numbers as version 0.
            putSmallInt(body, 0);
            for (int i = 0; i < SEC_RSA_COUNT; ++i) {
                putBigInt(body, rec->pNumbers[i]);
            }
            putTlv(out, kTagSeq, body);
            ok = true;
        }
    } else if (key->ulAlgId == CID_DH) {
        putBigInt(out, static_cast<const SEC_DSA_KEY_S*>(key->pKey)->x);
        ok = true;
    } else if (key->ulAlgId == CID_DSA) {
        const auto* rec = static_cast<const SEC_DSA_KEY_S*>(key->pKey);
        const auto* para = static_cast<const DSA_PARA_S*>(rec->pPara);
        // The DSA form includes p, q and g, so a private key without parameters cannot be encoded.
        if (para != nullptr) {
            putSmallInt(body, 0);
            putBigInt(body, para->p);
            putBigInt(body, para->q);
            putBigInt(body, para->g);
            putBigInt(body, rec->y);
            putBigInt(body, rec->x);
            putTlv(out, kTagSeq, body);
            ok = true;
        }
    } else if (isEcKind(key->ulAlgId)) {
        const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
        if (rec->pPrivKey != nullptr) {
            putSmallInt(body, 1);
            putTlv(body, kTagOcts, rec->pPrivKey->aVal, rec->pPrivKey->uiLength);
            ok = true;
            if (rec->pPara != nullptr) {
                Bytes para;
                // If the parameters cannot be written, ok becomes false and body is thrown away
                // below, so the empty wrapper added on the next line does not reach out.
                ok = writeEcPara(para, *rec->pPara);
                putTlv(body, 0xA0, para);
            }
            Bytes point;
            // The public point is optional in this form; when it is absent or cannot be converted,
            // the key is still written, without that part.
            if (ok && rec->pPubKey != nullptr && putPoint(point, kTagBits, *rec->pPubKey, true)) {
                putTlv(body, 0xA1, point);
            }
            if (ok) {
                putTlv(out, kTagSeq, body);
            }
        }
    }
    // body holds the private numbers and is wiped on success and failure alike. What was appended
    // to out is left to SEC_encodePrivKey to wipe.
    wipe(body);
    return ok;
}

// A new copy of a record without pointers; null for null or memory.
template <typename T>
T* dupFlat(const T* src) {
    T* copy = src == nullptr ? nullptr : allocZero<T>();
    if (copy != nullptr) {
        *copy = *src;
    }
    return copy;
}

// Runs a writer and hands its bytes out; *length 0 and null when it fails.
template <typename Write>
uint8_t* encodeWith(uint32_t* length, Write write) {
    if (length == nullptr) {
        return nullptr;
    }
    *length = 0;
    // The writers use vectors, which can throw when memory runs out. The callers are C functions,
    // so the exception is turned into null and a pushed error here.
    try {
        Bytes out;
        return write(out) ? handOut(out, length) : nullptr;
    } catch (const std::bad_alloc&) {
        sec_pki_movra_error_push();
        return nullptr;
    }
}

// Runs a reader over the whole input; *used the bytes it took, or 0x73010011 reported.
template <typename Read>
uint32_t decodeWith(const void* params, const uint8_t* input, uint32_t length, uint32_t* used, Read read) {
    Reader r{input, length};
    // The null checks stand before read, so the readers never see a null record or input. Bytes
    // after the first value are no error: with 20 bytes of input and a 12-byte value, *used is 12
    // and the caller decides about the rest.
    if (params == nullptr || input == nullptr || used == nullptr || !read(r)) {
        report(kDecodeFailed);
        return kDecodeFailed;
    }
    *used = length - static_cast<uint32_t>(r.n);
    return 0;
}

}  // namespace

extern "C" {

uint8_t* SEC_encodePubKey(const SEC_PKEY_S* key, uint32_t* length) {
    return encodeWith(length, [key](Bytes& out) { return encodePub(key, out); });
}

SEC_PKEY_S* SEC_decodePubKey(uint32_t cid, const uint8_t* input, uint32_t length, uint32_t* used) {
    // The range test depends on the numeric order of the CID constants; an id added between
    // CID_RSA and CID_ECDH would pass it and reach decodePub.
    if (cid < CID_RSA || cid > CID_ECDH || cid == CID_ECKEY_WAPI) {
        report(kBadArgument);
        return nullptr;
    }
    if (input == nullptr || length == 0 || used == nullptr) {
        report(kBadArgument);
        return nullptr;
    }
    Reader r{input, length};
    bool memory = false;
    SEC_PKEY_S* key = decodePub(cid, r, &memory);
    // The flag separates running out of memory from malformed input, since decodePub returns null
    // for both. *used is written on success only.
    if (key == nullptr) {
        report(memory ? kNoMemory : kDecodeFailed);
        return nullptr;
    }
    *used = length - static_cast<uint32_t>(r.n);
    return key;
}

// Returns the public key encoding without its outer tag and length. For an RSA key starting 30 82
// 01 0A the count is 2, so four bytes are dropped and the result begins at the modulus INTEGER.
// For DSA and DH the result is the content of the y INTEGER.
uint8_t* encodePubKeyCtnt(const SEC_PKEY_S* key, uint32_t* length) {
    if (length == nullptr) {
        return nullptr;
    }
    *length = 0;
    try {
        Bytes out;
        if (!encodePub(key, out) || out.size() < 2) {
            return nullptr;
        }
        // The first tag and length, read as such also from an EC point's first two octets.
        size_t pos = 1;
        size_t content = out[pos++];
        if ((content & 0x80) != 0) {
            size_t count = content & 0x7F;
            if (count > 4 || out.size() - pos < count) {
                return nullptr;
            }
            pos += count;
        }
        // The length value itself is not needed: encodePub writes a single value, so its content
        // runs to the end of out. If nothing is left, handOut returns null.
        Bytes rest(out.begin() + static_cast<std::ptrdiff_t>(pos), out.end());
        return handOut(rest, length);
    } catch (const std::bad_alloc&) {
        sec_pki_movra_error_push();
        return nullptr;
    }
}

uint8_t* SEC_encodePrivKey(const SEC_PKEY_S* key, uint32_t* length) {
    if (length == nullptr) {
        return nullptr;
    }
    *length = 0;
    // Declared outside the try block so that it can still be wiped after an exception. The block
    // handed to the caller is a separate copy that still holds the private key.
    Bytes out;
    uint8_t* result = nullptr;
    try {
        if (encodePriv(key, out)) {
            result = handOut(out, length);
        }
    } catch (const std::bad_alloc&) {
        sec_pki_movra_error_push();
    }
    wipe(out);
    return result;
}

SEC_PKEY_S* SEC_decodePrivKey(uint32_t cid, const uint8_t* input, uint32_t length, uint32_t* used) {
    // *used is an input as well as an output here, so it must be set before the call and has to be
    // read before the result is stored in it. In quiet mode no code is reported at all, and the
    // null result is the sole sign of failure.
    bool quiet = used != nullptr && *used == kUsedQuiet;
    uint32_t code = 0;
    SEC_PKEY_S* key = nullptr;
    if (cid < CID_RSA || cid > CID_ECDH || cid == CID_ECKEY_WAPI) {
        code = kUnsupportedKind;
    } else if (input == nullptr || length == 0 || used == nullptr) {
        code = kBadArgument;
    } else {
        Reader r{input, length};
        bool memory = false;
        key = decodePriv(cid, r, &memory);
        if (key == nullptr) {
            code = memory ? kNoMemory : kDecodeFailed;
        } else {
            *used = length - static_cast<uint32_t>(r.n);
        }
    }
    if (code != 0 && !quiet) {
        report(code);
    }
    return key;
}

// Returns 0 both for an unlisted id and for a listed one without a number, so callers cannot tell
// the two apart.
uint32_t getGIDFromCID(uint32_t cid) {
    for (const CurveRow& row : kCurves) {
        if (row.cid == cid) {
            return row.number;
        }
    }
    return 0;
}

DSA_PARA_S* SEC_dupDSAPara(const DSA_PARA_S* params) {
    return dupFlat(params);
}

DH_PARA_S* SEC_dupDHPara(const DH_PARA_S* params) {
    return dupFlat(params);
}

EC_PARA_S* SEC_dupECPara(const EC_PARA_S* params) {
    if (params == nullptr) {
        return nullptr;
    }
    auto* copy = allocZero<EC_PARA_S>();
    if (copy == nullptr) {
        return nullptr;
    }
    *copy = *params;
    // The struct copy shares the source's cofactor. Clearing the pointer first means copy owns
    // nothing until its own duplicate is made, so a plain free is enough if that fails.
    copy->pCofactor = nullptr;
    if (params->pCofactor != nullptr) {
        copy->pCofactor = SEC_dupBigInt(params->pCofactor);
        if (copy->pCofactor == nullptr) {
            sec_pki_movra_error_push();
            tamsec_free(copy);
            return nullptr;
        }
    }
    return copy;
}

// Releases what the record owns, not the record itself, which may be embedded or on the stack.
// Resetting the pointer makes a second call do nothing.
void freeECPara(EC_PARA_S* params) {
    if (params != nullptr && params->pCofactor != nullptr) {
        tamsec_free(params->pCofactor);
        params->pCofactor = nullptr;
    }
}

// The DH record owns no separate memory, as its flat copy in SEC_dupDHPara shows, so there is
// nothing to release.
void freeDHPara(DH_PARA_S*) {}

uint8_t* SEC_encodeECParaDer(const EC_PARA_S* params, uint32_t* length) {
    return encodeWith(length, [params](Bytes& out) {
        // A failed EC encoding is reported here, while the DSA and DH encoders return null for
        // null parameters without a report.
        if (params == nullptr || !writeEcPara(out, *params)) {
            report(kEncodeFailed);
            return false;
        }
        return true;
    });
}

// After success params may own a cofactor block, which freeECPara releases. Whatever params held
// before the call is overwritten.
uint32_t SEC_decodeECParaDer(EC_PARA_S* params, const uint8_t* input, uint32_t length, uint32_t* used) {
    return decodeWith(params, input, length, used, [params](Reader& r) { return readEcPara(r, params); });
}

uint8_t* SEC_encodeDSAParaDer(const DSA_PARA_S* params, uint32_t* length) {
    return encodeWith(length, [params](Bytes& out) {
        if (params != nullptr) {
            writeThree(out, params->p, params->q, params->g);
        }
        return params != nullptr;
    });
}

uint32_t SEC_decodeDSAParaDer(DSA_PARA_S* params, const uint8_t* input, uint32_t length, uint32_t* used) {
    return decodeWith(params, input, length, used,
                      [params](Reader& r) { return readThree(r, &params->p, &params->q, &params->g, false); });
}

uint8_t* SEC_encodeDHParaDer(const DH_PARA_S* params, uint32_t* length) {
    return encodeWith(length, [params](Bytes& out) {
        if (params != nullptr) {
            // DH puts g before q, unlike DSA. The decoder below passes its fields in the same
            // order, and a mismatch would swap the two without any error.
            writeThree(out, params->p, params->g, params->q);
        }
        return params != nullptr;
    });
}

uint32_t SEC_decodeDHParaDer(DH_PARA_S* params, const uint8_t* input, uint32_t length, uint32_t* used) {
    return decodeWith(params, input, length, used,
                      [params](Reader& r) { return readThree(r, &params->p, &params->g, &params->q, true); });
}

}  // extern "C"

namespace {

// Writes a flat encoding backwards into the driver's buffer.
uint32_t emit(GenBuf* buffer, uint8_t* der, uint32_t length) {
    if (der == nullptr) {
        return kEncodeFailed;
    }
    // Takes over der and releases it once it is in the buffer. The write's own result is not used;
    // a failure shows in writeError, which is why that is asked afterwards.
    buffer->putSegRvs(buffer->bufInfo, der, length);
    tamsec_free(der);
    return buffer->writeError(buffer->bufInfo) != 0 ? kEncodeFailed : length;
}

// Reads one whole value from the driver's buffer back into its flat form.
bool collect(GenBuf* buffer, uint32_t* bytesDecoded, Bytes& out) {
    uint32_t read = 0;
    uint32_t tag = BDecTag(buffer, &read);
    // The tag byte sits in the top eight bits, so a SEQUENCE arrives as 0x30000000. Set lower bits
    // mean a tag of more than one byte, which is refused because just one byte is put back below.
    if (tag == SEC_ASN_NO_TAG || (tag & 0x00FFFFFFU) != 0) {
        return false;
    }
    uint32_t length = BDecLen(buffer, &read);
    // The flat readers handle definite lengths only, so the indefinite form is turned away here
    // together with a failed read.
    if (length == SEC_ASN_INDEFINITE_LEN || length == SEC_ASN_DECODE_FAILED) {
        return false;
    }
    out.push_back(static_cast<uint8_t>(tag >> 24));
    // The length is written anew in its shortest form, so the flat header can be shorter than the
    // one read: 81 05 becomes 05. For that reason the count of consumed bytes comes from read and
    // not from the size of out.
    putLength(out, length);
    size_t head = out.size();
    out.resize(head + length);
    if (length != 0 && buffer->copy(out.data() + head, buffer->bufInfo, length) != length) {
        return false;
    }
    *bytesDecoded += read + length;
    return true;
}

// The flat encoder's output written through the driver's buffer.
template <typename Record, typename Encode>
uint32_t encodeHook(GenBuf* buffer, void* value, Encode encode) {
    if (buffer == nullptr || value == nullptr) {
        return kEncodeFailed;
    }
    uint32_t length = 0;
    uint8_t* der = encode(static_cast<const Record*>(value), &length);
    return emit(buffer, der, length);
}

template <typename Decode>
uint32_t decodeHook(GenBuf* buffer, void* value, uint32_t* bytesDecoded, Decode decode) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecodeFailed;
    }
    try {
        Bytes flat;
        // Counted locally so that *bytesDecoded changes on success only; it is added to, because
        // the driver keeps a running total there.
        uint32_t read = 0;
        if (!collect(buffer, &read, flat)) {
            // Reported here because collect reports nothing itself, while a failure inside decode
            // has already been reported by decodeWith.
            report(kDecodeFailed);
            return kDecodeFailed;
        }
        uint32_t used = 0;
        uint32_t rc = decode(value, flat.data(), static_cast<uint32_t>(flat.size()), &used);
        // flat holds exactly one value, so the decoder has to use up all of it.
        if (rc != 0 || used != flat.size()) {
            return kDecodeFailed;
        }
        *bytesDecoded += read;
        return 0;
    } catch (const std::bad_alloc&) {
        sec_pki_movra_error_push();
        return kDecodeFailed;
    }
}

// Releases the cofactor alone; the record's own memory is not touched by this hook.
void freeEcHook(void* value, const ASN_TEMPL_S*) {
    freeECPara(static_cast<EC_PARA_S*>(value));
}

void freeDhHook(void* value, const ASN_TEMPL_S*) {
    freeDHPara(static_cast<DH_PARA_S*>(value));
}

void freeDsaHook(void*, const ASN_TEMPL_S*) {}

const ASN_FUNC_S kDsaParaFuncs = {encodeDSAPara, decodeDSAPara, freeDsaHook};

}  // namespace

extern "C" {

uint32_t encodeECPara(GenBuf* buffer, void* value, const ASN_TEMPL_S*, uint32_t) {
    return encodeHook<EC_PARA_S>(buffer, value, SEC_encodeECParaDer);
}

uint32_t decodeECPara(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S*, uint32_t) {
    // The lambda turns the driver's untyped record pointer into the type the flat decoder expects,
    // which lets one decodeHook serve all three parameter kinds.
    return decodeHook(buffer, value, bytesDecoded, [](void* v, const uint8_t* in, uint32_t n, uint32_t* used) {
        return SEC_decodeECParaDer(static_cast<EC_PARA_S*>(v), in, n, used);
    });
}

uint32_t encodeDHPara(GenBuf* buffer, void* value, const ASN_TEMPL_S*, uint32_t) {
    return encodeHook<DH_PARA_S>(buffer, value, SEC_encodeDHParaDer);
}

uint32_t decodeDHPara(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S*, uint32_t) {
    return decodeHook(buffer, value, bytesDecoded, [](void* v, const uint8_t* in, uint32_t n, uint32_t* used) {
        return SEC_decodeDHParaDer(static_cast<DH_PARA_S*>(v), in, n, used);
    });
}

uint32_t encodeDSAPara(GenBuf* buffer, void* value, const ASN_TEMPL_S*, uint32_t) {
    return encodeHook<DSA_PARA_S>(buffer, value, SEC_encodeDSAParaDer);
}

uint32_t decodeDSAPara(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S*, uint32_t) {
    return decodeHook(buffer, value, bytesDecoded, [](void* v, const uint8_t* in, uint32_t n, uint32_t* used) {
        return SEC_decodeDSAParaDer(static_cast<DSA_PARA_S*>(v), in, n, used);
    });
}

// The order of entries is encode, decode, free, and the driver reaches the flat code through these
// pointers.
const ASN_FUNC_S g_stAsnFuncEC_PARA_S = {encodeECPara, decodeECPara, freeEcHook};
const ASN_FUNC_S g_stAsnFuncDH_PARA_S = {encodeDHPara, decodeDHPara, freeDhHook};

// The template pointer is null in these items: conversion goes through the function table, and the
// size given is that of the record.
const ASN_ITEM_S EC_PARA_S_item = {nullptr, &g_stAsnFuncEC_PARA_S, 0, 0, 0, 0, sizeof(EC_PARA_S)};
const ASN_ITEM_S DH_PARA_S_item = {nullptr, &g_stAsnFuncDH_PARA_S, 0, 0x20, 16, 0, sizeof(DH_PARA_S)};
const ASN_ITEM_S DSA_PARA_S_item = {nullptr, &kDsaParaFuncs, 0, 0x20, 16, 0, sizeof(DSA_PARA_S)};
// Untagged because the hooks read and write the value's own tag themselves.
const ASN_TEMPL_S EC_PARA_S_any_templ = {&EC_PARA_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S DH_PARA_S_any_templ = {&DH_PARA_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S DSA_PARA_S_any_templ = {&DSA_PARA_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // extern "C"

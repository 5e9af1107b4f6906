// The DER (r, s) signature codec of DSA, ECDSA and SM2: SEQUENCE { INTEGER r, INTEGER s }.
#include <cstring>

#include "compo/asym/dsa/dsa_internal.h"
#include "tamsec_osal.h"

namespace {

// Builds and takes apart DER signatures at two levels: byte-string functions steered by flags, and
// encodeSignature and decodeSignature, which work on word numbers. Both decoders find the two
// INTEGERs through split, which checks the framing and returns offsets into the input without
// copying. They differ afterwards: decodeSignature insists on minimal positive values, while
// tamsecDsaSig_decodetoRandS only strips a sign byte.
constexpr uint32_t kMaxLength = 4096;
constexpr uint32_t kWork = 1042;

// The content of one INTEGER with a one-byte length at *at within end.
bool readInt(const uint8_t* der, uint32_t* at, uint32_t end, uint32_t* start, uint32_t* length) {
    // Only the one-byte length form is taken, and empty content is refused. The bound is tested
    // first, so tag and length are inside the input when read.
    if (*at + 2 > end || der[*at] != 0x02 || der[*at + 1] == 0 || der[*at + 1] > 0x7F) {
        return false;
    }
    const uint32_t len = der[*at + 1];
    if (*at + 2 + len > end) {
        return false;
    }
    *start = *at + 2;
    *length = len;
    *at += 2 + len;
    return true;
}

// The bounds of r and s: the SEQUENCE must cover exactly the input and hold exactly the two INTEGERs.
bool split(const uint8_t* der, uint32_t length, uint32_t* rs, uint32_t* rl, uint32_t* ss, uint32_t* sl) {
    if (der == nullptr || length < 2 || der[0] != 0x30) {
        return false;
    }
    uint32_t at = 1, body = 0;
    // getLen moves at from the length field to the first INTEGER. Its cap on the value keeps at +
    // body from wrapping.
    if (tamsecDsaSig_getLen(der, &body, length, &at) != 1 || at + body != length) {
        return false;
    }
    // The final comparison refuses bytes left over after s.
    return readInt(der, &at, length, rs, rl) && readInt(der, &at, length, ss, sl) && at == length;
}

}  // namespace

uint32_t tamsecDsaSig_putLen(uint8_t* out, uint32_t length) {
    // Below 128 the length is its own byte. Above, a count byte comes first: 300 becomes 82 01 2C.
    // The result is the number of bytes written, at most 5.
    if (length < 0x80) {
        out[0] = static_cast<uint8_t>(length);
        return 1;
    }
    uint32_t n = 0;
    for (uint32_t v = length; v != 0; v >>= 8) {
        ++n;
    }
    out[0] = static_cast<uint8_t>(0x80 + n);
    for (uint32_t i = 0; i < n; ++i) {
        out[1 + i] = static_cast<uint8_t>(length >> (8 * (n - 1 - i)));
    }
    return 1 + n;
}

int tamsecDsaSig_getLen(const uint8_t* bytes, uint32_t* value, uint32_t available, uint32_t* position) {
    if (bytes == nullptr || value == nullptr || position == nullptr || *position >= available) {
        return 0;
    }
    const uint8_t first = bytes[(*position)++];
    if (first < 0x80) {
        *value = first;
        return 1;
    }
    const uint32_t n = first - 0x80U;
    // At most four length bytes fit in v, and all of them must be present before the loop reads
    // them.
    if (n > 4 || *position + n > available) {
        return 0;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        v = (v << 8) | bytes[(*position)++];
    }
    if (v > kMaxLength) {
        return 0;
    }
    *value = v;
    return 1;
}

uint32_t tamsecDsaSig_encodetoSign(const uint8_t* r, uint32_t rLength, const uint8_t* s, uint32_t sLength,
                                   uint8_t* der, uint32_t* derLength, uint32_t flags) {
    if (r == nullptr || s == nullptr || der == nullptr || derLength == nullptr || rLength == 0 || sLength == 0 ||
        rLength >= 128 || sLength >= 128) {
        return 1;
    }
    // A leading bit of 1 would make the INTEGER negative, so a zero byte goes in front: B4 is
    // written as 02 02 00 B4. Flag bit 1 turns this off.
    const uint32_t rPad = (flags & 1U) == 0 && (r[0] & 0x80U) != 0 ? 1 : 0;
    const uint32_t sPad = (flags & 1U) == 0 && (s[0] & 0x80U) != 0 ? 1 : 0;
    const uint32_t body = 2 + rLength + rPad + 2 + sLength + sPad;
    // Two values of at most 127 bytes with padding and headers come to well under kWork. Building
    // here first means der may share memory with r or s.
    uint8_t work[kWork];
    uint32_t at = 0;
    work[at++] = 0x30;
    at += tamsecDsaSig_putLen(work + at, body);
    for (int i = 0; i < 2; ++i) {
        const uint8_t* v = i == 0 ? r : s;
        const uint32_t len = i == 0 ? rLength : sLength, pad = i == 0 ? rPad : sPad;
        work[at++] = 0x02;
        work[at++] = static_cast<uint8_t>(len + pad);
        if (pad != 0) {
            work[at++] = 0;
        }
        std::memcpy(work + at, v, len);
        at += len;
    }
    // With flag bit 2, *derLength is the capacity of der on entry; without it, the caller must
    // provide enough room. Nothing is written to der on refusal.
    if ((flags & 2U) != 0 && at > *derLength) {
        return 1;
    }
    std::memcpy(der, work, at);
    *derLength = at;
    return 0;
}

int tamsecDsaSig_decodetoRandS(uint8_t* r, uint32_t* rLength, uint8_t* s, uint32_t* sLength, const uint8_t* der,
                               uint32_t length, uint32_t flags) {
    uint32_t rs = 0, rl = 0, ss = 0, sl = 0;
    if (r == nullptr || rLength == nullptr || s == nullptr || sLength == nullptr ||
        !split(der, length, &rs, &rl, &ss, &sl)) {
        return 0;
    }
    if ((flags & 1U) == 0) {
        // Undoes the padding: 00 B4 becomes B4, while 00 34 stays, since that zero is not a sign
        // byte. Flag bit 1 returns the content as it stands.
        if (rl > 1 && der[rs] == 0 && (der[rs + 1] & 0x80U) != 0) {
            ++rs;
            --rl;
        }
        if (sl > 1 && der[ss] == 0 && (der[ss + 1] & 0x80U) != 0) {
            ++ss;
            --sl;
        }
    }
    // With flag bit 2, the incoming lengths are capacities, tested after stripping and before
    // either output is touched.
    if ((flags & 2U) != 0 && (rl > *rLength || sl > *sLength)) {
        return 0;
    }
    std::memcpy(r, der + rs, rl);
    std::memcpy(s, der + ss, sl);
    *rLength = rl;
    *sLength = sl;
    return 1;
}

namespace tamsec_dsa {

uint32_t encodeSignature(const uint32_t* r, const uint32_t* s, SecretBytes* sig) {
    uint8_t rb[4 * kDigits], sb[4 * kDigits];
    const uint32_t rl = (tamsec_BN_Bits(r, kDigits) + 7) / 8, sl = (tamsec_BN_Bits(s, kDigits) + 7) / 8;
    // Zero has no significant bytes, but an INTEGER needs at least one, so it is encoded as a
    // single 00.
    tamsec_BN_Encode(rb, rl == 0 ? 1 : rl, r, kDigits);
    tamsec_BN_Encode(sb, sl == 0 ? 1 : sl, s, kDigits);
    uint8_t der[kWork];
    uint32_t len = sizeof(der);
    if (tamsecDsaSig_encodetoSign(rb, rl == 0 ? 1 : rl, sb, sl == 0 ? 1 : sl, der, &len, 0) != 0) {
        return 1;
    }
    sig->b.assign(der, der + len);
    return 0;
}

bool decodeSignature(const uint8_t* der, uint32_t length, uint32_t* r, uint32_t* s) {
    uint32_t rs = 0, rl = 0, ss = 0, sl = 0;
    if (!split(der, length, &rs, &rl, &ss, &sl)) {
        return false;
    }
    // Only the minimal positive form: no negative value, no zero byte that is not needed.
    for (uint32_t at : {rs, ss}) {
        // Comparing offsets tells the two apart, since s always starts after r.
        const uint32_t len = at == rs ? rl : sl;
        // 80 is refused as negative and 00 7F for its needless zero; 00 80 and a lone 00 pass. A
        // lone zero is left for the verifier's range check.
        if ((der[at] & 0x80U) != 0 || (len > 1 && der[at] == 0 && (der[at + 1] & 0x80U) == 0)) {
            return false;
        }
    }
    tamsec_BN_Decode(r, kDigits, der + rs, rl);
    tamsec_BN_Decode(s, kDigits, der + ss, sl);
    return true;
}

}  // namespace tamsec_dsa

// AES-GCM, AES-CCM and AES counter-mode sessions: the CAVP GCM and CCM files (SP 800-38D, SP 800-38C) and the
// RFC 3686 counter vectors, whole and in pieces; validation order, tag handling and the session life cycle.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_error.h"
#include "testkit/vectorfile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorRecord;

// File names are appended directly, so the trailing slash is needed. The vectors are read at run
// time from this installed package, and each reader asserts that it got records.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/AES/";

// Relies on the 128, 192 and 256 bit identifiers of a mode being consecutive: 16 key bytes add 0,
// 24 add 1 and 32 add 2. A key shorter than 16 bytes would wrap the unsigned subtraction.
uint32_t cidFor(uint32_t first, size_t keyBytes) { return first + static_cast<uint32_t>((keyBytes - 16) / 8); }

// A session that removes itself.
struct Aead {
    CRYPT_AEAD_CTX_S* ctx = nullptr;
    // EXPECT is used because an ASSERT returns from the function, which a constructor does not
    // allow. Hand the object on by reference: a copy would hold the same ctx, and both destructors
    // would remove it.
    Aead(uint32_t cid, uint32_t direction, const Bytes& key) {
        CRYPT_SESSION_INIT_S init{cid, direction, key.data(), static_cast<uint32_t>(key.size())};
        EXPECT_EQ(CRYPT_aeadInitSession(&ctx, &init, nullptr), 0u);
    }
    ~Aead() { CRYPT_aeadRemoveSession(ctx); }
    // The result points into iv and aad, so named buffers must outlive the call that uses it.
    // Passing {} is fine although the temporary dies at once, because an empty vector is turned
    // into a null pointer with length 0.
    CRYPT_AEAD_OP_S op(int32_t type, const Bytes& iv, const Bytes& aad) const {
        return CRYPT_AEAD_OP_S{
            ctx, type, iv.empty() ? nullptr : iv.data(), iv.size(), aad.empty() ? nullptr : aad.data(), aad.size()};
    }
};

// ---- GCM ----

struct GcmResult {
    // 0 is success and 1 is a tag that does not match; other values are the library's error codes.
    uint32_t code;
    Bytes out;
    Bytes tag;
};

// The tag is taken by value and serves both directions. For encryption its size asks for a tag
// length and its bytes are overwritten; for decryption it holds the expected tag.
GcmResult gcmWhole(Aead& s, const Bytes& iv, const Bytes& aad, const Bytes& in, Bytes tag) {
    // The spare byte keeps out.data() non-null when the input is empty. The 0xEE filler makes
    // bytes that were not written stand out in the comparison.
    GcmResult r{0, Bytes(in.size() + 1, 0xEE), tag};
    const CRYPT_AEAD_OP_S op = s.op(CRYPT_DATA_TYPE_WHOLE, iv, aad);
    uint64_t n = 0;
    r.code = CRYPT_aeadOp(&op, in.empty() ? nullptr : in.data(), in.size(), r.out.data(), &n, r.tag.data(),
                          static_cast<uint32_t>(r.tag.size()));
    r.out.resize(in.size());
    if (r.code == 0 && !in.empty()) {
        EXPECT_EQ(n, in.size());
    }
    return r;
}

// The AAD in two calls without data, then the text in pieces of `piece` bytes, then an empty final call.
GcmResult gcmPieces(Aead& s, const Bytes& iv, const Bytes& aad, const Bytes& in, Bytes tag, size_t piece) {
    GcmResult r{0, Bytes(in.size() + 1, 0xEE), tag};
    // An AAD of 5 bytes is split into 2 and 3. An empty AAD still gives two calls, and these are
    // the ones that bring the IV.
    const size_t half = aad.size() / 2;
    const Bytes a1(aad.begin(), aad.begin() + half);
    const Bytes a2(aad.begin() + half, aad.end());
    uint64_t n = 0;
    for (const Bytes& a : {a1, a2}) {
        // Both AAD calls carry the IV. Had the second one begun a new message, the first half
        // would be lost and the tag would differ from that of the one-call form.
        const CRYPT_AEAD_OP_S op = s.op(CRYPT_DATA_TYPE_UPDATE, iv, a);
        r.code = CRYPT_aeadOp(&op, nullptr, 0, nullptr, &n, nullptr, 0);
        if (r.code != 0) {
            return r;
        }
    }
    for (size_t at = 0; at < in.size(); at += piece) {
        const size_t len = std::min(piece, in.size() - at);
        // No IV and no AAD here: the call continues the message that the AAD calls opened. AAD
        // would be refused once data has gone through.
        const CRYPT_AEAD_OP_S op = s.op(CRYPT_DATA_TYPE_UPDATE, {}, {});
        r.code = CRYPT_aeadOp(&op, in.data() + at, len, r.out.data() + at, &n, nullptr, 0);
        if (r.code != 0) {
            return r;
        }
        // The count is that of this call, not a running total.
        EXPECT_EQ(n, len);
    }
    // The tag is written or checked only here. On decryption the update calls have therefore
    // already handed out their text before a forgery is noticed.
    const CRYPT_AEAD_OP_S op = s.op(CRYPT_DATA_TYPE_FINAL, {}, {});
    r.code = CRYPT_aeadOp(&op, nullptr, 0, r.out.data(), &n, r.tag.data(), static_cast<uint32_t>(r.tag.size()));
    r.out.resize(in.size());
    return r;
}

void runGcmFile(const std::string& name, bool encrypt) {
    SCOPED_TRACE(name);
    const auto records = readVectorFile(kVectors + "GCM/" + name);
    ASSERT_FALSE(records.empty());
    size_t count = 0;
    size_t failures = 0;
    for (const VectorRecord& r : records) {
        // Both fields are required; records without them carry no test case and are not counted.
        if (!r.has("Key") || !r.has("Tag")) {
            continue;
        }
        SCOPED_TRACE(r.where);
        const Bytes key = r.bytes("Key");
        const Bytes iv = r.bytes("IV");
        const Bytes aad = r.bytes("AAD");
        const Bytes tag = r.bytes("Tag");
        const uint32_t cid = cidFor(CID_AES128_GCM, key.size());
        if (encrypt) {
            const Bytes pt = r.bytes("PT");
            Aead s(cid, 0, key);
            // The tag buffer starts as zeros in the length of the file's tag, so shortened tags
            // are requested at exactly that length.
            GcmResult g = gcmWhole(s, iv, aad, pt, Bytes(tag.size()));
            ASSERT_EQ(g.code, 0u);
            ASSERT_EQ(toHex(g.out), toHex(r.bytes("CT")));
            ASSERT_EQ(toHex(g.tag), toHex(tag));
            // Piecewise runs are slow, so they are taken for one record in 16: records 0, 32, 64
            // go byte by byte and records 16, 48, 80 in pieces of 7, which never line up with the
            // 16-byte blocks for long.
            if (count % 16 == 0) {
                // The same session again, now in pieces: the IV is taken afresh.
                g = gcmPieces(s, iv, aad, pt, Bytes(tag.size()), count % 32 == 0 ? 1 : 7);
                ASSERT_EQ(g.code, 0u);
                ASSERT_EQ(toHex(g.out), toHex(r.bytes("CT")));
                ASSERT_EQ(toHex(g.tag), toHex(tag));
            }
        } else {
            const Bytes ct = r.bytes("CT");
            // A record without a PT field is a forgery. The one-call form must then return 1 and
            // leave zeros in place of the whole text.
            const bool pass = r.has("PT");
            Aead s(cid, 1, key);
            GcmResult g = gcmWhole(s, iv, aad, ct, tag);
            ASSERT_EQ(g.code, pass ? 0u : 1u);
            ASSERT_EQ(toHex(g.out), toHex(pass ? r.bytes("PT") : Bytes(ct.size(), 0)));
            if (count % 16 == 0) {
                g = gcmPieces(s, iv, aad, ct, tag, 5);
                ASSERT_EQ(g.code, pass ? 0u : 1u);
                // After a forgery only the code is compared, since the pieces were written out
                // before the final call checked the tag.
                if (pass) {
                    ASSERT_EQ(toHex(g.out), toHex(r.bytes("PT")));
                }
            }
            failures += pass ? 0 : 1;
        }
        ++count;
    }
    // Guards against a run that passes because the reader delivered next to nothing. The
    // decryption files must also have contained at least one forgery.
    EXPECT_GT(count, 1000u);
    if (!encrypt) {
        EXPECT_GT(failures, 0u);
    }
}

TEST(GcmVectors, EncryptExtIv) {
    for (const char* f : {"gcmEncryptExtIV128.rsp", "gcmEncryptExtIV192.rsp", "gcmEncryptExtIV256.rsp"}) {
        runGcmFile(f, true);
    }
}

TEST(GcmVectors, DecryptWithForgeries) {
    for (const char* f : {"gcmDecrypt128.rsp", "gcmDecrypt192.rsp", "gcmDecrypt256.rsp"}) {
        runGcmFile(f, false);
    }
}

// ---- CCM ----

// Parameters of the CCM files sit in headers, bracketed sections and records before the counted ones.
void absorb(std::map<std::string, std::string>& state, const std::string& text) {
    // A text such as "Alen = 0, Nlen = 7" sets two entries. Keys already present are overwritten
    // and the others keep their value, so a later "Alen = 8" changes that one alone.
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const size_t eq = part.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        // A string of blanks is handled as well: the first erase empties it, and in the second
        // npos + 1 wraps to 0, which is a valid position in an empty string.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        state[trim(part.substr(0, eq))] = trim(part.substr(eq + 1));
    }
}

// Borrows the hex parser of VectorRecord by way of a throwaway field. The resize cuts to the
// length that the file states: "00" with length 0 becomes empty, with length 1 it stays one zero
// byte.
Bytes hexOf(const std::string& text, size_t length) {
    VectorRecord r;
    r.fields["x"] = text;
    Bytes b = r.bytes("x");
    b.resize(length);  // "00" stands for an empty field
    return b;
}

void runCcmFile(const std::string& name) {
    SCOPED_TRACE(name);
    const auto records = readVectorFile(kVectors + "CCM/" + name);
    ASSERT_FALSE(records.empty());
    std::map<std::string, std::string> state;
    std::string section;
    size_t count = 0;
    for (const VectorRecord& r : records) {
        // Only a change of section is absorbed. Repeating it for each record would undo values
        // that an uncounted record has set since.
        if (r.section != section) {
            section = r.section;
            absorb(state, section);
        }
        // Records without a Count hold values shared by those that follow, such as a key, so they
        // go into the state and are not run.
        if (!r.has("Count")) {
            for (const auto& [k, v] : r.fields) {
                state[k] = v;
            }
            continue;
        }
        SCOPED_TRACE(r.where);
        // The record's own field wins over the remembered one. A name found in neither place gives
        // an empty string, because state[key] inserts one.
        auto field = [&](const char* key) { return r.has(key) ? r.text(key) : state[key]; };
        // The lengths come from the state alone. If one was never set, stoul throws on the empty
        // string, which ends the test with a failure.
        const size_t alen = std::stoul(state["Alen"]);
        const size_t plen = std::stoul(state["Plen"]);
        const size_t tlen = std::stoul(state["Tlen"]);
        const Bytes key = hexOf(field("Key"), field("Key").size() / 2);
        const Bytes nonce = hexOf(field("Nonce"), std::stoul(state["Nlen"]));
        const Bytes aad = hexOf(field("Adata"), alen);
        // The file's CT is the encrypted text with the tag behind it, the same layout that the
        // library uses for CCM: 24 bytes of text and a 16-byte tag make 40.
        const Bytes ct = hexOf(field("CT"), plen + tlen);
        const uint32_t cid = cidFor(CID_AES128_CCM, key.size());
        Bytes out(plen + tlen + 1, 0xEE);
        uint64_t n = 0;
        // Records with a Result are decrypted and may be forgeries. The others are encrypted,
        // compared with CT and then decrypted again.
        if (r.has("Result")) {
            Aead s(cid, 1, key);
            const CRYPT_AEAD_OP_S op = s.op(CRYPT_DATA_TYPE_WHOLE, nonce, aad);
            const uint32_t code =
                CRYPT_aeadOp(&op, ct.data(), ct.size(), out.data(), &n, nullptr, static_cast<uint32_t>(tlen));
            // rfind with position 0 can match only at the start, so this asks whether the text
            // begins with "Pass", whatever follows.
            const bool pass = r.text("Result").rfind("Pass", 0) == 0;
            ASSERT_EQ(code, pass ? 0u : 1u);
            if (pass) {
                ASSERT_EQ(toHex(out.data(), plen), toHex(hexOf(field("Payload"), plen)));
            } else {
                ASSERT_EQ(toHex(out.data(), plen), toHex(Bytes(plen, 0)));
            }
        } else {
            const Bytes payload = hexOf(field("Payload"), plen);
            Aead enc(cid, 0, key);
            const CRYPT_AEAD_OP_S op = enc.op(CRYPT_DATA_TYPE_WHOLE, nonce, aad);
            ASSERT_EQ(CRYPT_aeadOp(&op, plen != 0 ? payload.data() : nullptr, plen, out.data(), &n, nullptr,
                                   static_cast<uint32_t>(tlen)),
                      0u);
            // On encryption the count includes the tag.
            ASSERT_EQ(n, plen + tlen);
            ASSERT_EQ(toHex(out.data(), n), toHex(ct));
            Aead dec(cid, 1, key);
            const CRYPT_AEAD_OP_S dop = dec.op(CRYPT_DATA_TYPE_WHOLE, nonce, aad);
            ASSERT_EQ(CRYPT_aeadOp(&dop, ct.data(), ct.size(), out.data(), &n, nullptr, static_cast<uint32_t>(tlen)),
                      0u);
            ASSERT_EQ(toHex(out.data(), plen), toHex(payload));
        }
        ++count;
    }
    EXPECT_GT(count, 0u);
}

TEST(CcmVectors, Sp80038cFiles) {
    for (const char* kind : {"VADT", "VNT", "VPT", "VTT", "DVPT"}) {
        for (const char* bits : {"128", "192", "256"}) {
            runCcmFile(std::string(kind) + bits + ".rsp");
        }
    }
}

// ---- Counter mode ----

struct Ctr {
    CRYPT_SYM_CTX_S* ctx = nullptr;
    Ctr(uint32_t cid, uint32_t direction, const Bytes& key) {
        CRYPT_SESSION_INIT_S init{cid, direction, key.data(), static_cast<uint32_t>(key.size())};
        // As in Aead, the constructor can only use EXPECT, and a copy of the object would remove
        // the session twice.
        EXPECT_EQ(CRYPT_symInitSession(&ctx, &init, nullptr), 0u);
    }
    ~Ctr() { CRYPT_symRemoveSession_ex(&ctx); }
};

TEST(CtrVectors, Rfc3686WholeAndInPieces) {
    for (const char* f : {"aes-128-ctr.txt", "aes-192-ctr.txt", "aes-256-ctr.txt"}) {
        SCOPED_TRACE(f);
        const auto records = readVectorFile(kVectors + "CTR/" + f);
        ASSERT_FALSE(records.empty());
        for (const VectorRecord& r : records) {
            if (!r.has("KEY")) {
                continue;
            }
            SCOPED_TRACE(r.where);
            const Bytes key = r.bytes("KEY");
            const Bytes iv = r.bytes("IV");
            // Records of the DECRYPT section run from ciphertext to plaintext, all others the
            // opposite way.
            const Bytes in = r.bytes(r.section == "DECRYPT" ? "CIPHERTEXT" : "PLAINTEXT");
            const Bytes expect = r.bytes(r.section == "DECRYPT" ? "PLAINTEXT" : "CIPHERTEXT");
            Ctr s(cidFor(CID_AES128_CTR, key.size()), r.section == "DECRYPT" ? 1 : 0, key);
            // Holds for sessions opened with direction 1 too: the library stores 0 for them, in
            // line with the single counter-mode creator in both of its tables.
            ASSERT_EQ(s.ctx->uiDirection, 0u) << "one operation for both directions";
            Bytes out(in.size());
            uint64_t n = 0;
            CRYPT_SYM_OP_S op{s.ctx, CRYPT_DATA_TYPE_WHOLE, iv.data(), 16};
            ASSERT_EQ(CRYPT_symOp(&op, in.data(), in.size(), out.data(), &n), 0u);
            ASSERT_EQ(n, in.size());
            ASSERT_EQ(toHex(out), toHex(expect));
            // Again in pieces of 1, 15, 17, ... bytes; the last call ends the message.
            static const size_t kPieces[] = {1, 15, 17, 3};
            // Clears the result of the one-call run, which would otherwise hide a piece that was
            // never written.
            std::fill(out.begin(), out.end(), 0);
            size_t at = 0;
            for (size_t i = 0; at < in.size(); ++i) {
                // For 36 bytes the pieces are 1, 15, 17 and 3: the second completes a block, the
                // third crosses into the next one and the last starts inside it. For 32 bytes the
                // third is cut to 16.
                const size_t len = std::min(kPieces[i % 4], in.size() - at);
                const bool last = at + len == in.size();
                // Only the first piece brings the IV. The last piece is sent as the final call
                // together with its data, so no empty call follows.
                op = {s.ctx, last ? CRYPT_DATA_TYPE_FINAL : CRYPT_DATA_TYPE_UPDATE, i == 0 ? iv.data() : nullptr,
                      i == 0 ? 16u : 0u};
                ASSERT_EQ(CRYPT_symOp(&op, in.data() + at, len, out.data() + at, &n), 0u);
                at += len;
            }
            ASSERT_EQ(toHex(out), toHex(expect));
        }
    }
}

TEST(CtrSession, KeyStreamContinuesAndRefusals) {
    const Bytes key(16, 0x42);
    Bytes iv(16, 0x00);
    Ctr s(CID_AES128_CTR, 0, key);
    const Bytes zero(33, 0);
    Bytes whole(33);
    uint64_t n = 0;
    CRYPT_SYM_OP_S op{s.ctx, CRYPT_DATA_TYPE_WHOLE, iv.data(), 16};
    // Encrypting zeros yields the key stream itself, so whole now holds the stream of the zero
    // counter, which the end of this test uses again.
    ASSERT_EQ(CRYPT_symOp(&op, zero.data(), 16, whole.data(), &n), 0u);
    Bytes split(16);
    op = {s.ctx, CRYPT_DATA_TYPE_UPDATE, iv.data(), 16};
    // The cut after 5 bytes lies inside a block. The remaining 11 bytes of that block's key stream
    // must be kept for the next call, or split would differ from whole.
    ASSERT_EQ(CRYPT_symOp(&op, zero.data(), 5, split.data(), &n), 0u);
    op = {s.ctx, CRYPT_DATA_TYPE_FINAL, nullptr, 0};
    ASSERT_EQ(CRYPT_symOp(&op, zero.data(), 11, split.data() + 5, &n), 0u);
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 16), split);
    // After a final call the next message needs an IV again.
    op = {s.ctx, CRYPT_DATA_TYPE_WHOLE, nullptr, 0};
    EXPECT_EQ(CRYPT_symOp(&op, zero.data(), 1, split.data(), &n), SEC_ERR_INVALID_ARGUMENT);
    op = {s.ctx, CRYPT_DATA_TYPE_WHOLE, iv.data(), 15};
    EXPECT_EQ(CRYPT_symOp(&op, zero.data(), 1, split.data(), &n), SEC_ERR_INVALID_IV_LENGTH);
    op = {s.ctx, CRYPT_DATA_TYPE_WHOLE, iv.data(), 16};
    // The IV is now valid, so each refusal below comes from the one argument that was changed.
    // Empty input is refused here, whereas GCM accepts it and returns a tag.
    EXPECT_EQ(CRYPT_symOp(&op, zero.data(), 0, split.data(), &n), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_symOp(&op, nullptr, 1, split.data(), &n), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_symOp(&op, zero.data(), 1, nullptr, &n), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_symOp(&op, zero.data(), 1, split.data(), nullptr), SEC_ERR_INVALID_ARGUMENT);
    op.iDataType = 3;
    EXPECT_EQ(CRYPT_symOp(&op, zero.data(), 1, split.data(), &n), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_symOp(nullptr, zero.data(), 1, split.data(), &n), SEC_ERR_INVALID_ARGUMENT);

    // A counter of all 0xFF bytes wraps to zero: the second block's key stream is that of the zero counter.
    Bytes ones(16, 0xFF);
    Bytes twoBlocks(32);
    op = {s.ctx, CRYPT_DATA_TYPE_WHOLE, ones.data(), 16};
    // This also shows that the refused calls above left the session usable.
    ASSERT_EQ(CRYPT_symOp(&op, zero.data(), 32, twoBlocks.data(), &n), 0u);
    EXPECT_EQ(Bytes(twoBlocks.begin() + 16, twoBlocks.end()), Bytes(whole.begin(), whole.begin() + 16));
}

// Runs of blocks go through the engine together (on the processor's AES instructions where it has them): every
// split of a message, counters about to carry into the upper 64 bits and lengths around the runs must give
// OpenSSL's output.
Bytes opensslCipher(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& in, bool pad = false) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The update writes n bytes and the final call adds its tail behind them. The 32 spare bytes
    // leave room for a padding block.
    Bytes out(in.size() + 32);
    int n = 0;
    int tail = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data());
    // With padding off, a block mode accepts whole blocks only, so the CBC test cuts its input to
    // a multiple of 16 first. Counter mode takes any length.
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

TEST(CtrSession, RunsOfBlocksAgreeWithOpenSsl) {
    Bytes key(32);
    Bytes msg(1000);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    // The pattern repeats only after 256 bytes, so neighbouring blocks differ and a swapped or
    // repeated block shows up.
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 13 + 5);
    Bytes nearCarry(16, 0x01);
    // The lower eight bytes become FF ... FF FD. Blocks one to three use counters ending in FD, FE
    // and FF, and the fourth carries into the upper half, turning its last byte from 01 to 02. An
    // engine that counted in 64 bits only would go wrong from that block on.
    for (size_t i = 8; i < 16; ++i) nearCarry[i] = 0xFF;
    nearCarry[15] = 0xFD;
    const Bytes plainIv(16, 0x24);
    for (const Bytes& iv : {plainIv, nearCarry}) {
        // The lengths lie on and beside 1, 8 and 32 blocks, so that runs end exactly, one byte
        // early or one byte late.
        for (size_t length : {16u, 17u, 127u, 128u, 129u, 512u, 513u, 1000u}) {
            const Bytes part(msg.begin(), msg.begin() + static_cast<long>(length));
            const Bytes expect = opensslCipher(EVP_aes_256_ctr(), key, iv, part);
            for (size_t piece : {1u, 16u, 33u, 200u, 1000u}) {
                SCOPED_TRACE(std::to_string(length) + "/" + std::to_string(piece));
                Ctr s(CID_AES256_CTR, 0, key);
                Bytes out(length);
                for (size_t at = 0; at < length; at += piece) {
                    const size_t n = std::min(piece, length - at);
                    // Here the IV goes with every piece, unlike in the vector test. The output can
                    // match only if it is ignored while a message is under way. A piece that
                    // covers the whole length makes a single final call, which must work without
                    // an update before it.
                    CRYPT_SYM_OP_S op{s.ctx, at + n == length ? CRYPT_DATA_TYPE_FINAL : CRYPT_DATA_TYPE_UPDATE,
                                      iv.data(), 16};
                    uint64_t written = 0;
                    ASSERT_EQ(CRYPT_symOp(&op, part.data() + at, n, out.data() + at, &written), 0u);
                }
                EXPECT_EQ(toHex(out), toHex(expect));
            }
        }
    }
}

TEST(CbcOneShot, RunsOfBlocksAgreeWithOpenSsl) {
    Bytes msg(1000);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 31 + 3);
    const Bytes iv(16, 0x5C);
    struct Case {
        uint32_t cid;
        size_t keyLength;
        const EVP_CIPHER* (*cipher)();
    } cases[] = {{CID_AES128_CBC, 16, EVP_aes_128_cbc}, {CID_AES256_CBC, 32, EVP_aes_256_cbc}};
    for (const Case& c : cases) {
        const Bytes key(c.keyLength, 0x3A);
        for (size_t length : {1u, 16u, 31u, 128u, 129u, 1000u}) {
            SCOPED_TRACE(std::to_string(c.cid) + "/" + std::to_string(length));
            const Bytes part(msg.begin(), msg.begin() + static_cast<long>(length));
            // The whole blocks must match OpenSSL's; the padding block is the library's own scheme.
            const Bytes whole(part.begin(), part.begin() + static_cast<long>(length / 16 * 16));
            // Length 31 compares 16 bytes and length 1000 compares 992. Length 1 has no whole
            // block, so expect is empty and only the round trip below tests it.
            const Bytes expect = opensslCipher(c.cipher(), key, iv, whole);
            Bytes out(length + 32);
            // Passed in as the room in out, and read back as the number of bytes written.
            uint32_t n = static_cast<uint32_t>(out.size());
            ASSERT_EQ(CRYPT_encrypt(c.cid, key.data(), static_cast<uint32_t>(key.size()), iv.data(), 16, part.data(),
                                    static_cast<uint32_t>(length), out.data(), &n),
                      0u);
            out.resize(n);
            // Without this, the range built on the next line could reach past the end of out.
            ASSERT_GE(out.size(), expect.size());
            EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + static_cast<long>(expect.size()))), toHex(expect));
            Bytes back(out.size());
            uint32_t m = static_cast<uint32_t>(back.size());
            ASSERT_EQ(CRYPT_decrypt(c.cid, key.data(), static_cast<uint32_t>(key.size()), iv.data(), 16, out.data(),
                                    static_cast<uint32_t>(out.size()), back.data(), &m),
                      0u);
            back.resize(m);
            EXPECT_EQ(back, part);
        }
    }
}

TEST(CtrSession, InitRefusals) {
    const Bytes key(32, 1);
    CRYPT_SYM_CTX_S* ctx = nullptr;
    // The buffer has 32 bytes but 16 are declared: the stated length is what must fit the
    // identifier.
    CRYPT_SESSION_INIT_S init{CID_AES256_CTR, 0, key.data(), 16};
    EXPECT_EQ(CRYPT_symInitSession(&ctx, &init, nullptr), SEC_ERR_INVALID_KEY_LENGTH);
    init = {CID_AES256_CTR, 2, key.data(), 32};
    EXPECT_EQ(CRYPT_symInitSession(&ctx, &init, nullptr), SEC_ERR_INVALID_ARGUMENT);
    // A GCM identifier is known to the library but belongs to the AEAD sessions, so it is refused
    // as an algorithm here.
    init = {CID_AES256_GCM, 0, key.data(), 32};
    EXPECT_EQ(CRYPT_symInitSession(&ctx, &init, nullptr), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    init = {CID_AES256_CTR, 0, nullptr, 32};
    EXPECT_EQ(CRYPT_symInitSession(&ctx, &init, nullptr), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_symInitSession(nullptr, &init, nullptr), SEC_ERR_INVALID_ARGUMENT);
    // None of the refused calls may leave a session behind, as nothing would remove it.
    EXPECT_EQ(ctx, nullptr);
    // Both forms must accept null and simply return.
    CRYPT_symRemoveSession(nullptr);
    CRYPT_symRemoveSession_ex(nullptr);
}

// ---- AEAD validation and life cycle ----

TEST(AeadSession, InitRefusals) {
    const Bytes key(16, 1);
    CRYPT_AEAD_CTX_S* ctx = nullptr;
    // CBC and, below, counter mode are valid ciphers without a tag, so an AEAD session must turn
    // them down.
    CRYPT_SESSION_INIT_S init{CID_AES128_CBC, 0, key.data(), 16};
    EXPECT_EQ(CRYPT_aeadInitSession(&ctx, &init, nullptr), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    init = {CID_AES128_CTR, 1, key.data(), 16};
    EXPECT_EQ(CRYPT_aeadInitSession(&ctx, &init, nullptr), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    // A 16-byte key is a valid AES key, but not for the 192-bit identifier, which needs 24.
    init = {CID_AES192_GCM, 0, key.data(), 16};
    EXPECT_EQ(CRYPT_aeadInitSession(&ctx, &init, nullptr), SEC_ERR_INVALID_KEY_LENGTH);
    init = {CID_AES128_CCM, 5, key.data(), 16};
    EXPECT_EQ(CRYPT_aeadInitSession(&ctx, &init, nullptr), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_aeadInitSession(&ctx, nullptr, nullptr), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ctx, nullptr);
    init = {0x10000 | CID_AES128_CCM, 1, key.data(), 16};  // only the low 16 bits count
    ASSERT_EQ(CRYPT_aeadInitSession(&ctx, &init, nullptr), 0u);
    EXPECT_EQ(ctx->uiMode, 8u);
    EXPECT_EQ(ctx->uiDirection, 1u);
    CRYPT_aeadRemoveSession(ctx);
    CRYPT_aeadRemoveSession(nullptr);
}

TEST(AeadSession, TagLengthsAndDataTypes) {
    const Bytes key(16, 3);
    const Bytes iv(12, 4);
    const Bytes data(20, 5);
    Bytes out(64);
    Bytes tag(16);
    uint64_t n = 0;
    struct Case {
        uint32_t cid;
        int32_t type;
        uint32_t tagLength;
        uint32_t expect;
    };
    // GCM takes 13 as a tag length, while CCM allows only even lengths from 4 to 16, so 13 and 2
    // fail and 6 passes. CCM also refuses the update and final types: its first block encodes the
    // message length, which must be known at the start. The 17 must be refused before anything is
    // written, as the tag buffer has 16 bytes.
    const Case cases[] = {
        {CID_AES128_GCM, 0, 13, 0},
        {CID_AES128_GCM, 0, 6, SEC_CRYPT_ERR_INVALID_TAG_LENGTH_FOR_AEAD_OPERATION},
        {CID_AES128_GCM, 0, 17, SEC_CRYPT_ERR_INVALID_TAG_LENGTH_FOR_AEAD_OPERATION},
        {CID_AES128_GCM, 1, 6, 0},  // no tag on an update call
        {CID_AES128_GCM, 3, 16, SEC_ERR_INVALID_ARGUMENT},
        {CID_AES128_CCM, 0, 6, 0},
        {CID_AES128_CCM, 0, 13, SEC_CRYPT_ERR_INVALID_TAG_LENGTH_FOR_AEAD_OPERATION},
        {CID_AES128_CCM, 0, 2, SEC_CRYPT_ERR_INVALID_TAG_LENGTH_FOR_AEAD_OPERATION},
        {CID_AES128_CCM, 1, 8, SEC_ERR_INVALID_ARGUMENT},
        {CID_AES128_CCM, 2, 8, SEC_ERR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cid << " type " << c.type << " tag " << c.tagLength);
        // A fresh session per case, so that the open message of the update case cannot affect the
        // next one.
        Aead s(c.cid, 0, key);
        const CRYPT_AEAD_OP_S op = s.op(c.type, iv, {});
        EXPECT_EQ(CRYPT_aeadOp(&op, data.data(), data.size(), out.data(), &n, tag.data(), c.tagLength), c.expect);
    }
    Aead gcm(CID_AES128_GCM, 0, key);
    CRYPT_AEAD_OP_S op = gcm.op(0, iv, {});
    EXPECT_EQ(CRYPT_aeadOp(&op, data.data(), data.size(), out.data(), &n, nullptr, 16), SEC_ERR_INVALID_ARGUMENT);
    // Each step starts from a valid op and spoils one thing. A null IV with length 12 is a bad
    // argument, while a valid pointer with length 0 is a bad IV length.
    op.pucIv = nullptr;
    EXPECT_EQ(CRYPT_aeadOp(&op, data.data(), data.size(), out.data(), &n, tag.data(), 16), SEC_ERR_INVALID_ARGUMENT);
    op = gcm.op(0, iv, {});
    op.ulIvLen = 0;
    EXPECT_EQ(CRYPT_aeadOp(&op, data.data(), data.size(), out.data(), &n, tag.data(), 16), SEC_ERR_INVALID_IV_LENGTH);
    op = gcm.op(0, iv, {});
    // The AAD was empty, so its pointer is null: a length without a pointer is refused.
    op.ulAadLen = 3;
    EXPECT_EQ(CRYPT_aeadOp(&op, data.data(), data.size(), out.data(), &n, tag.data(), 16), SEC_ERR_INVALID_ARGUMENT);
    op = gcm.op(0, iv, {});
    EXPECT_EQ(CRYPT_aeadOp(&op, data.data(), data.size(), nullptr, &n, tag.data(), 16), SEC_ERR_INVALID_ARGUMENT);
    // One byte more than 0x20000000. The buffers are far smaller than that, so the refusal must
    // come before any data is touched.
    EXPECT_EQ(CRYPT_aeadOp(&op, data.data(), 0x20000001ULL, out.data(), &n, tag.data(), 16), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_aeadOp(nullptr, data.data(), data.size(), out.data(), &n, tag.data(), 16),
              SEC_ERR_INVALID_ARGUMENT);
    op.pstCtx = nullptr;
    EXPECT_EQ(CRYPT_aeadOp(&op, data.data(), data.size(), out.data(), &n, tag.data(), 16), SEC_ERR_INVALID_ARGUMENT);
}

TEST(AeadSession, GcmMessagesOnOneSession) {
    const Bytes key(16, 7);
    const Bytes iv(12, 8);
    const Bytes aad(9, 9);
    const Bytes plain(40, 10);
    Aead enc(CID_AES128_GCM, 0, key);
    Bytes ct(40);
    Bytes tag(16);
    uint64_t n = 0;
    // An empty message still has a tag.
    CRYPT_AEAD_OP_S op = enc.op(0, iv, {});
    // With length 0, both the input and the output pointer may be null.
    ASSERT_EQ(CRYPT_aeadOp(&op, nullptr, 0, nullptr, &n, tag.data(), 16), 0u);
    EXPECT_NE(tag, Bytes(16, 0));
    op = enc.op(0, iv, aad);
    ASSERT_EQ(CRYPT_aeadOp(&op, plain.data(), plain.size(), ct.data(), &n, tag.data(), 16), 0u);
    // uiIvSet tells whether a message is under way: 0 after a one-call message, 1 after the update
    // call below.
    EXPECT_EQ(enc.ctx->uiIvSet, 0u);

    // AAD after data of the same message is refused.
    op = enc.op(1, iv, {});
    ASSERT_EQ(CRYPT_aeadOp(&op, plain.data(), 8, ct.data(), &n, nullptr, 0), 0u);
    EXPECT_EQ(enc.ctx->uiIvSet, 1u);
    // Continues the open message without an IV but with AAD. GCM hashes the AAD ahead of the
    // ciphertext, so it cannot be added once data has been processed.
    op = enc.op(1, {}, aad);
    EXPECT_EQ(CRYPT_aeadOp(&op, plain.data() + 8, 8, ct.data(), &n, nullptr, 0),
              SEC_CRYPT_ERR_SET_AAD_AFTER_PARTIAL_ENCRYPTION_DECRYPTION_OPERATION_IS_NOT_ALLOWED);

    // A wrong tag: result 1, output zeroed, and the next message needs a new IV.
    Aead dec(CID_AES128_GCM, 1, key);
    op = enc.op(0, iv, aad);
    // The last calls on enc were an update and a refusal, so another session produces the
    // reference ciphertext and tag.
    Aead enc2(CID_AES128_GCM, 0, key);
    op = enc2.op(0, iv, aad);
    ASSERT_EQ(CRYPT_aeadOp(&op, plain.data(), plain.size(), ct.data(), &n, tag.data(), 16), 0u);
    // The first and the last tag byte are damaged in turn, so a comparison that stops short at
    // either end would be caught.
    for (size_t at : {size_t{0}, size_t{15}}) {
        SCOPED_TRACE(at);
        Bytes bad = tag;
        bad[at] ^= 1;
        // Filled with a non-zero value, so the zeros expected after the failure must have been
        // written by the call.
        Bytes out(40, 0x55);
        op = dec.op(0, iv, aad);
        EXPECT_EQ(CRYPT_aeadOp(&op, ct.data(), ct.size(), out.data(), &n, bad.data(), 16), 1u);
        EXPECT_EQ(out, Bytes(40, 0));
        EXPECT_EQ(dec.ctx->uiIvSet, 0u);
    }
    Bytes out(40);
    op = dec.op(0, iv, aad);
    // The same session decrypts correctly after two failures. The stated length decides how much
    // is compared: 13 of the 16 tag bytes.
    ASSERT_EQ(CRYPT_aeadOp(&op, ct.data(), ct.size(), out.data(), &n, tag.data(), 13), 0u) << "a prefix of the tag";
    EXPECT_EQ(out, plain);
}

TEST(AeadSession, CcmTagTravelsWithTheData) {
    const Bytes key(16, 0x21);
    const Bytes nonce(12, 0x22);
    const Bytes aad(5, 0x23);
    const Bytes plain(20, 0x24);
    Aead enc(CID_AES128_CCM, 0, key);
    // 20 bytes of text and an 8-byte tag.
    Bytes ct(28);
    uint64_t n = 0;
    CRYPT_AEAD_OP_S op = enc.op(0, nonce, aad);
    ASSERT_EQ(CRYPT_aeadOp(&op, plain.data(), plain.size(), ct.data(), &n, nullptr, 8), 0u);
    EXPECT_EQ(n, 28u);
    Aead dec(CID_AES128_CCM, 1, key);
    Bytes out(28, 0x77);
    op = dec.op(0, nonce, aad);
    ASSERT_EQ(CRYPT_aeadOp(&op, ct.data(), ct.size(), out.data(), &n, nullptr, 8), 0u);
    // On decryption the count leaves out the tag: 28 - 8 = 20.
    EXPECT_EQ(n, 20u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), plain);
    // Input shorter than the tag.
    EXPECT_EQ(CRYPT_aeadOp(&op, ct.data(), 7, out.data(), &n, nullptr, 8), SEC_ERR_INVALID_ARGUMENT);
    // A forged tag byte, first or last.
    for (size_t at : {size_t{20}, size_t{27}}) {
        // Offsets 20 and 27 are the first and last of the eight tag bytes behind the text.
        Bytes bad = ct;
        bad[at] ^= 0x80;
        // Refilled each time, so zeros from the previous round cannot pass for those of this one.
        out.assign(28, 0x77);
        op = dec.op(0, nonce, aad);
        EXPECT_EQ(CRYPT_aeadOp(&op, bad.data(), bad.size(), out.data(), &n, nullptr, 8), 1u);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), Bytes(20, 0));
    }
}

TEST(AeadSession, CcmNonceAndLengthLimits) {
    const Bytes key(16, 0x31);
    const Bytes plain(20, 0x32);
    Bytes out(64);
    uint64_t n = 0;
    // The nonce leaves 15 - length bytes for the message length: 7 to 13 bytes work, others are refused.
    for (size_t length : {0, 6, 14, 15, 20}) {
        SCOPED_TRACE(length);
        Aead s(CID_AES128_CCM, 0, key);
        const Bytes nonce(length, 0x33);
        CRYPT_AEAD_OP_S op = s.op(0, nonce, {});
        // For an empty nonce, op() gives a null pointer, which would be refused as a bad argument.
        // Any valid pointer with length 0 brings the length check to the test instead.
        op.pucIv = nonce.empty() ? plain.data() : nonce.data();
        EXPECT_EQ(CRYPT_aeadOp(&op, plain.data(), plain.size(), out.data(), &n, nullptr, 8), SEC_ERR_INVALID_IV_LENGTH);
    }
    for (size_t length : {7, 13}) {
        SCOPED_TRACE(length);
        Aead s(CID_AES128_CCM, 0, key);
        const Bytes nonce(length, 0x33);
        const CRYPT_AEAD_OP_S op = s.op(0, nonce, {});
        EXPECT_EQ(CRYPT_aeadOp(&op, plain.data(), plain.size(), out.data(), &n, nullptr, 8), 0u);
    }
    // A 13-byte nonce leaves two length bytes: 65,536 bytes do not fit.
    Aead s(CID_AES128_CCM, 0, key);
    const Bytes nonce(13, 0x34);
    const Bytes big(65536, 0);
    // Room for the text and a tag of up to 16 bytes, since CCM writes both to the same buffer.
    Bytes bigOut(65536 + 16);
    CRYPT_AEAD_OP_S op = s.op(0, nonce, {});
    EXPECT_EQ(CRYPT_aeadOp(&op, big.data(), big.size(), bigOut.data(), &n, nullptr, 8), SEC_CRYPT_ERR_LARGE_DATA_SIZE);
    // 65,535 is the largest value that two bytes hold. The same op works on the same session, so
    // the refusal before it left no message open.
    EXPECT_EQ(CRYPT_aeadOp(&op, big.data(), big.size() - 1, bigOut.data(), &n, nullptr, 8), 0u);
}

TEST(AeadSession, SizeCheckedForm) {
    const Bytes key(16, 0x41);
    const Bytes nonce(12, 0x42);
    const Bytes plain(20, 0x43);
    Bytes out(64, 0x99);
    Aead ccm(CID_AES128_CCM, 0, key);
    CRYPT_AEAD_OP_S op = ccm.op(0, nonce, {});
    // In this form the count is also an input: the room in the output buffer, replaced by the
    // length written on success.
    uint64_t n = 27;  // one byte short of text and tag
    EXPECT_EQ(CRYPT_aeadOp_sf(&op, plain.data(), plain.size(), out.data(), &n, nullptr, 8), SEC_ERR_INVALID_ARGUMENT);
    // The refusal comes before the first byte is written.
    EXPECT_EQ(out, Bytes(64, 0x99));
    n = 28;
    ASSERT_EQ(CRYPT_aeadOp_sf(&op, plain.data(), plain.size(), out.data(), &n, nullptr, 8), 0u);
    EXPECT_EQ(n, 28u);
    Aead dec(CID_AES128_CCM, 1, key);
    op = dec.op(0, nonce, {});
    Bytes back(20);
    // Decrypting 28 bytes with an 8-byte tag needs room for 20 bytes of text only, so 19 is the
    // first size that is too small.
    n = 19;
    EXPECT_EQ(CRYPT_aeadOp_sf(&op, out.data(), 28, back.data(), &n, nullptr, 8), SEC_ERR_INVALID_ARGUMENT);
    n = 20;
    ASSERT_EQ(CRYPT_aeadOp_sf(&op, out.data(), 28, back.data(), &n, nullptr, 8), 0u);
    EXPECT_EQ(back, plain);
    Aead gcm(CID_AES128_GCM, 0, key);
    op = gcm.op(0, nonce, {});
    Bytes tag(16);
    // GCM writes its tag to a separate buffer, so the room needed is the text length alone: 20,
    // without the 16 of the tag.
    n = 19;
    EXPECT_EQ(CRYPT_aeadOp_sf(&op, plain.data(), plain.size(), out.data(), &n, tag.data(), 16),
              SEC_ERR_INVALID_ARGUMENT);
}

}  // namespace

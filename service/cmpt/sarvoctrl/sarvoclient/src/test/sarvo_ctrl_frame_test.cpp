// Control frames, the envelope against OpenSSL's AES-256-CBC, and the receive buffer with split and merged
// frames and envelopes.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sarvo_ctrl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Thirty-two characters plus the terminator, which C++ requires room for in an array initialised
// from a literal. AES-256 takes a 32-byte key, and the calls pass 32 as its length, so the
// terminator is not part of the key.
const uint8_t kKey[33] = "0123456789abcdefghijklmnopqrstuv";
const uint8_t kIv[17] = "ABCDEFGHIJKLMNOP";

// The reference the library's output is compared with. OpenSSL pads with PKCS #7 unless told
// otherwise. The checks are EXPECT because gtest's fatal ASSERT cannot be used in a function that
// returns a value.
Bytes OpensslEncrypt(const Bytes& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes, so 16 spare bytes are enough for any input.
    Bytes out(plain.size() + 16);
    int n = 0, m = 0;
    EXPECT_EQ(1, EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, kIv));
    EXPECT_EQ(1, EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size())));
    // Update writes whole blocks only and Final appends the padded last one. For 43 bytes, n is 32
    // and m is 16, and the 59 reserved bytes are trimmed to 48 below.
    EXPECT_EQ(1, EVP_EncryptFinal_ex(ctx, out.data() + n, &m));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

// Builds an envelope by hand, so the receiver is tested without relying on the library's own
// encoder. The tens digit is a plain division, so serial must stay below 100. The ciphertext
// length is little-endian and only its low 16 bits are written, so it must stay below 65536.
Bytes Envelope(uint32_t serial, const Bytes& plain) {
    Bytes cipher = OpensslEncrypt(plain);
    Bytes env(8 + cipher.size());
    const uint8_t head[8] = {'[', static_cast<uint8_t>('0' + serial / 10), static_cast<uint8_t>('0' + serial % 10),
                             ']', static_cast<uint8_t>(cipher.size()), static_cast<uint8_t>(cipher.size() >> 8), 0, 0};
    std::copy(head, head + 8, env.begin());
    std::copy(cipher.begin(), cipher.end(), env.begin() + 8);
    return env;
}

// A command frame is 16 bytes with its numbers big-endian, the opposite of the envelope's length.
// For example, id 21014 is 0x5216 and goes out as 0x52, 0x16.
Bytes Cmd(uint16_t id, uint16_t param, uint32_t p1, uint32_t p2) {
    return {'c', 'c', 'c', 'c', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id),
            static_cast<uint8_t>(param >> 8), static_cast<uint8_t>(param),
            static_cast<uint8_t>(p1 >> 24), static_cast<uint8_t>(p1 >> 16), static_cast<uint8_t>(p1 >> 8),
            static_cast<uint8_t>(p1), static_cast<uint8_t>(p2 >> 24), static_cast<uint8_t>(p2 >> 16),
            static_cast<uint8_t>(p2 >> 8), static_cast<uint8_t>(p2)};
}

// A data frame is a 12-byte head plus the data. The big-endian length in the head counts the data
// alone, so "abc" states 3 in a 15-byte frame.
Bytes Data(uint16_t id, const std::string& data) {
    uint32_t n = static_cast<uint32_t>(data.size());
    Bytes f(12 + data.size());
    const uint8_t head[12] = {'d', 'd', 'd', 'd', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0,
                              static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    std::copy(head, head + 12, f.begin());
    std::copy(data.begin(), data.end(), f.begin() + 12);
    return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Collects what the receiver hands on, one entry per unit.
struct Sunk {
    std::vector<Bytes> units;
    // Static so that it can be passed as a plain function pointer; ctx must therefore point to a
    // Sunk. The bytes are copied, so a unit stays readable after the callback returns.
    static void Sink(const uint8_t* p, size_t n, void* ctx) {
        static_cast<Sunk*>(ctx)->units.emplace_back(p, p + n);
    }
    // Lets a test compare content and order without fixing how the frames were grouped into units.
    Bytes Joined() const {
        Bytes out;
        for (const auto& u : units) out.insert(out.end(), u.begin(), u.end());
        return out;
    }
};

// Encrypt rounds up to the next multiple of 16 and adds a full block when n is already one: 43
// gives 48, 48 gives 64. Encode adds the 8-byte head, and decode removes it, stopping at 0 for 8
// or less. In the last row n + 8 would wrap in 32 bits, and 0 is expected instead of a small bogus
// size. The decrypt length is n itself, an upper bound, as the padding is known only after
// decrypting.
TEST(SarvoCipherHelpers, Lengths) {
    struct Case {
        uint32_t n, encrypt, encode, decode;
    } cases[] = {{0, 16, 8, 0}, {8, 16, 16, 0}, {9, 16, 17, 1}, {15, 16, 23, 7},
                 {16, 32, 24, 8}, {43, 48, 51, 35}, {48, 64, 56, 40}, {0xFFFFFFF8u, 0, 0, 0xFFFFFFF0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(c.encrypt, Sarvo_GetEncryptLen(c.n));
        EXPECT_EQ(c.encode, Sarvo_GetEncodeLen(c.n));
        EXPECT_EQ(c.decode, Sarvo_GetDecodeLen(c.n));
        EXPECT_EQ(c.n, SARVO_GetDecryptLen(c.n));
    }
}

TEST(SarvoCtrlFrame, ClientFrameLayout) {
    Bytes f(SARVO_CTRL_CLIENT_HEAD + 3);
    const char ident[] = "0123456789012345678901234567890123456789";  // longer than the block: cut at 31
    const uint8_t payload[] = {7, 8, 9};
    SarvoBuildClientFrame(20003, 2, ident, payload, 3, f.data());
    // 0x4E23 is 20003, and the stated length 34 is the 31-byte identifier block plus 3 payload
    // bytes. The payload thus starts at 12 + 31 = 43.
    Bytes head = {'d', 'd', 'd', 'd', 0x4E, 0x23, 0, 2, 0, 0, 0, 34};
    EXPECT_EQ(head, Bytes(f.begin(), f.begin() + 12));
    EXPECT_EQ(0, std::memcmp(f.data() + 12, ident, 31));
    EXPECT_EQ(Bytes({7, 8, 9}), Bytes(f.begin() + 43, f.end()));

    // The buffer is reused on purpose: it still holds the long identifier, so the zero check on
    // bytes 16 to 42 shows that the builder clears the unused part of the block.
    SarvoBuildClientFrame(20000, 0, "sess", nullptr, 0, f.data());
    EXPECT_EQ(31u, f[11]);
    EXPECT_EQ(0, std::memcmp(f.data() + 12, "sess", 4));
    for (size_t i = 16; i < 43; ++i) EXPECT_EQ(0, f[i]) << i;
}

// 43 -> 48 -> 56 and 48 -> 64 -> 72: the ciphertext is OpenSSL's AES-256-CBC with PKCS #7 under the same key.
TEST(SarvoCtrlFrame, EnvelopeVectorsMatchOpenssl) {
    struct Case {
        uint32_t payload, frame, cipher, envelope;
    } cases[] = {{0, 43, 48, 56}, {5, 48, 64, 72}, {21, 64, 80, 88}};
    const char transmit[] = "TRANSMIT-ID-0123456789abcdefghij";
    // The frame is 43 bytes plus the payload. Payloads of 5 and 21 give 48 and 64, exact multiples
    // of 16, where a full block of padding is added; the 8-byte head then makes 72 and 88.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        Bytes payload(c.payload, 0x5A);
        Bytes wire;
        ASSERT_EQ(0u, SarvoBuildCtrlWire(20003, 0, transmit, payload.data(), c.payload, kKey, kIv, 7, &wire));
        ASSERT_EQ(c.envelope, wire.size());
        Bytes frame(c.frame);
        SarvoBuildClientFrame(20003, 0, transmit, payload.data(), c.payload, frame.data());
        Bytes expected = OpensslEncrypt(frame);
        ASSERT_EQ(c.cipher, expected.size());
        // The ciphertext sizes here stay below 256, so only the lowest length byte is non-zero.
        EXPECT_EQ(Bytes({'[', '0', '7', ']', static_cast<uint8_t>(c.cipher), 0, 0, 0}),
                  Bytes(wire.begin(), wire.begin() + 8));
        EXPECT_EQ(expected, Bytes(wire.begin() + 8, wire.end()));

        std::vector<uint8_t> plain;
        ASSERT_EQ(0u, DecodeOnePack(wire.data(), wire.size(), kKey, kIv, &plain));
        EXPECT_EQ(frame, plain);
    }
    Bytes plainWire;
    // Without key and IV the wire is the bare frame: 12 + 31 bytes, with no envelope head and no
    // padding.
    ASSERT_EQ(0u, SarvoBuildCtrlWire(20000, 0, "s", nullptr, 0, nullptr, nullptr, 0, &plainWire));
    EXPECT_EQ(43u, plainWire.size());
}

TEST(SarvoCipherHelpers, EncryptDecryptChecks) {
    const uint8_t plain[43] = {1};
    uint8_t out[64];
    // outLen goes in as the capacity of out and comes back as the number of bytes written, so it
    // is set again before calls that depend on it.
    uint32_t outLen = 47;  // one byte below the padded length
    EXPECT_EQ(1u, Sarvo_Encrypt(kKey, 32, kIv, 16, plain, 43, out, &outLen));
    outLen = 48;
    EXPECT_EQ(0u, Sarvo_Encrypt(kKey, 32, kIv, 16, plain, 43, out, &outLen));
    EXPECT_EQ(48u, outLen);
    outLen = 64;
    EXPECT_NE(0u, Sarvo_Encrypt(kKey, 31, kIv, 16, plain, 43, out, &outLen));
    EXPECT_EQ(1u, Sarvo_Encrypt(nullptr, 32, kIv, 16, plain, 43, out, &outLen));

    Bytes cipher = OpensslEncrypt(Bytes(plain, plain + 43));
    uint8_t back[48];
    // Decrypt wants room for the whole ciphertext, 48 bytes, although only 43 remain once the
    // padding is removed.
    uint32_t backLen = 47;
    EXPECT_EQ(1u, Sarvo_Decrypt(kKey, 32, kIv, 16, cipher.data(), 48, back, &backLen));
    backLen = 48;
    ASSERT_EQ(0u, Sarvo_Decrypt(kKey, 32, kIv, 16, cipher.data(), 48, back, &backLen));
    EXPECT_EQ(43u, backLen);
    EXPECT_EQ(0, std::memcmp(plain, back, 43));
    // Wrong key: the padding check fails and nothing is handed back.
    uint8_t other[32];
    std::memcpy(other, kKey, 32);
    // One flipped bit is enough. Garbled plaintext can end in valid padding by chance, roughly
    // once in 256 keys, so the fixed key, IV and input matter: they keep the outcome the same on
    // each run.
    other[0] ^= 1;
    backLen = 48;
    EXPECT_NE(0u, Sarvo_Decrypt(other, 32, kIv, 16, cipher.data(), 48, back, &backLen));
    EXPECT_EQ(0u, backLen);
}

TEST(SarvoCipherHelpers, EncodeDecode) {
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    uint8_t env[16];
    // Five data bytes need 8 + 5 = 13.
    uint32_t envLen = 12;
    EXPECT_EQ(1u, Sarvo_Encode(3, data, 5, env, &envLen));  // one byte short
    envLen = 13;
    ASSERT_EQ(0u, Sarvo_Encode(3, data, 5, env, &envLen));
    EXPECT_EQ(13u, envLen);
    EXPECT_EQ(Bytes({'[', '0', '3', ']', 5, 0, 0, 0, 1, 2, 3, 4, 5}), Bytes(env, env + 13));
    envLen = 16;
    EXPECT_EQ(1u, Sarvo_Encode(100, data, 5, env, &envLen));  // does not fit the tag
    EXPECT_EQ(1u, Sarvo_Encode(0, data, 0, env, &envLen));
    EXPECT_EQ(1u, Sarvo_Encode(0, nullptr, 5, env, &envLen));
    envLen = 16;
    ASSERT_EQ(0u, Sarvo_Encode(99, data, 5, env, &envLen));
    EXPECT_EQ(Bytes({'[', '9', '9', ']'}), Bytes(env, env + 4));

    struct Case {
        const char* name;
        Bytes env;
        // Capacity of the output buffer on entry. It is measured against the bytes after the head,
        // not the stated length: the last row states 1 byte but carries 2, so a capacity of 1 is
        // refused.
        uint32_t dataSize;
        uint32_t ret;
        // A tag without digits still decodes and yields 0xFFFFFFFF as its serial, so a caller who
        // cares about the serial has to look for that value.
        uint32_t serial;
        uint32_t len;
    } cases[] = {
        {"whole", {'[', '4', '2', ']', 2, 0, 0, 0, 9, 8}, 2, 0, 42, 2},
        {"trailing bytes ignored", {'[', '0', '1', ']', 1, 0, 0, 0, 9, 8}, 2, 0, 1, 1},
        {"serial not checked", {'x', 'a', 'b', 'y', 1, 0, 0, 0, 9}, 1, 0, 0xFFFFFFFFu, 1},
        {"eight bytes only", {'[', '0', '1', ']', 0, 0, 0, 0}, 8, 1, 0, 0},
        {"stated beyond envelope", {'[', '0', '1', ']', 3, 0, 0, 0, 9, 8}, 8, 1, 0, 0},
        {"huge stated length", {'[', '0', '1', ']', 0xFF, 0xFF, 0xFF, 0xFF, 9}, 8, 1, 0, 0},
        {"data buffer too small", {'[', '0', '1', ']', 1, 0, 0, 0, 9, 8}, 1, 1, 0, 0},
    };
    // The huge length row guards against wrapping: 0xFFFFFFFF + 8 is 7 in 32 bits, which would
    // pass a simple comparison with the envelope size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[8] = {};
        uint32_t serial = 0, len = c.dataSize;
        ASSERT_EQ(c.ret, Sarvo_Decode(c.env.data(), static_cast<uint32_t>(c.env.size()), &serial, out, &len));
        if (c.ret == 0) {
            EXPECT_EQ(c.serial, serial);
            EXPECT_EQ(c.len, len);
            EXPECT_EQ(0, std::memcmp(out, c.env.data() + 8, len));
        }
    }
    uint32_t serial = 0, len = 8;
    uint8_t out[8];
    EXPECT_EQ(1u, Sarvo_Decode(nullptr, 10, &serial, out, &len));
    // env still holds the valid 13-byte envelope with serial 99, so the null serial pointer is
    // what makes this call fail.
    EXPECT_EQ(1u, Sarvo_Decode(env, 13, nullptr, out, &len));
}

TEST(SarvoCtrlFrame, ReadTerminalFrames) {
    SarvoTermFrame f;
    Bytes cmd = Cmd(21014, 3, 1, 0xFFFFFFFFu);
    ASSERT_EQ(SarvoFrameRead::Whole, SarvoReadTermFrame(cmd.data(), cmd.size(), &f));
    EXPECT_TRUE(f.command);
    EXPECT_EQ(21014, f.id);
    EXPECT_EQ(3, f.param);
    EXPECT_EQ(1u, f.param1);
    EXPECT_EQ(0xFFFFFFFFu, f.param2);
    EXPECT_EQ(16u, f.frameLen);
    Bytes data = Data(31000, "abc");
    ASSERT_EQ(SarvoFrameRead::Whole, SarvoReadTermFrame(data.data(), data.size(), &f));
    EXPECT_FALSE(f.command);
    EXPECT_EQ(3u, f.dataLen);
    EXPECT_EQ(15u, f.frameLen);
    EXPECT_EQ(0, std::memcmp(f.data, "abc", 3));
    // With the head complete, a short read still reports the full frame length, 15, which tells
    // the caller how much to wait for.
    EXPECT_EQ(SarvoFrameRead::Short, SarvoReadTermFrame(data.data(), data.size() - 1, &f));
    EXPECT_EQ(15u, f.frameLen);
    EXPECT_EQ(SarvoFrameRead::Short, SarvoReadTermFrame(cmd.data(), 15, &f));
    EXPECT_EQ(SarvoFrameRead::Short, SarvoReadTermFrame(cmd.data(), 2, &f));
    for (const char* bad : {"cdcc", "eeee", "dddc", "CCCC"}) {
        SCOPED_TRACE(bad);
        Bytes b(bad, bad + 4);
        // Padded to a full command frame, so that the answer cannot be Short.
        b.resize(16);
        EXPECT_EQ(SarvoFrameRead::BadMagic, SarvoReadTermFrame(b.data(), b.size(), &f));
    }
    // Two bytes are enough to reject a mixed magic, whereas "cc" above is still a possible start
    // and reads as Short.
    Bytes two = {'c', 'd'};
    EXPECT_EQ(SarvoFrameRead::BadMagic, SarvoReadTermFrame(two.data(), 2, &f));
}

// Every split point of a plain stream (a command frame, a data frame, another command) gives the same frames in
// order, each handed on once.
TEST(SarvoCtrlReceiver, PlainSplitAtEveryByte) {
    Bytes stream = Cat({Cmd(21000, 1, 0, 0), Data(21004, std::string(40, 'x')), Cmd(21003, 0, 0, 0)});
    // The stream is 16 + 52 + 16 = 84 bytes. Cuts 0 and 84 also feed an empty piece, which must
    // deliver nothing and report no error.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        SarvoCtrlReceiver rx;
        Sunk sunk;
        EXPECT_EQ(0u, rx.Feed(stream.data(), cut, Sunk::Sink, &sunk));
        EXPECT_EQ(0u, rx.Feed(stream.data() + cut, stream.size() - cut, Sunk::Sink, &sunk));
        EXPECT_EQ(stream, sunk.Joined());
        EXPECT_EQ(0u, rx.Pending());
        // A unit of a plain stream may hold several frames but never part of one. The ASSERT also
        // keeps the loop from spinning, since off moves on only after a whole frame.
        for (const auto& u : sunk.units) {
            size_t off = 0;
            SarvoTermFrame f;
            while (off < u.size()) {
                ASSERT_EQ(SarvoFrameRead::Whole, SarvoReadTermFrame(u.data() + off, u.size() - off, &f));
                off += f.frameLen;
            }
        }
    }
}

TEST(SarvoCtrlReceiver, PlainByteByByteAndBadMagic) {
    Bytes stream = Cat({Cmd(21000, 1, 0, 0), Data(31000, "upgrade")});
    SarvoCtrlReceiver rx;
    Sunk sunk;
    // Fed one byte at a time, a frame can be handed on only at its last byte, so here units and
    // frames match one to one.
    for (uint8_t b : stream) rx.Feed(&b, 1, Sunk::Sink, &sunk);
    EXPECT_EQ(2u, sunk.units.size());
    EXPECT_EQ(stream, sunk.Joined());

    // Whole frames before a bad magic are handed on; the rest is dropped and the next receive starts afresh.
    Bytes bad = Cat({Cmd(21003, 0, 0, 0), Bytes{'x', 'y', 'z', 'w', 1, 2}});
    sunk.units.clear();
    EXPECT_EQ(1u, rx.Feed(bad.data(), bad.size(), Sunk::Sink, &sunk));
    EXPECT_EQ(Cmd(21003, 0, 0, 0), sunk.Joined());
    EXPECT_EQ(0u, rx.Pending());
    Bytes next = Cmd(21009, 0, 0, 0);
    sunk.units.clear();
    EXPECT_EQ(0u, rx.Feed(next.data(), next.size(), Sunk::Sink, &sunk));
    EXPECT_EQ(next, sunk.Joined());

    // A data frame that states more than the limit is not waited for.
    Bytes huge = {'d', 'd', 'd', 'd', 0x79, 0x18, 0, 0, 0x7F, 0, 0, 0};
    sunk.units.clear();
    EXPECT_EQ(1u, rx.Feed(huge.data(), huge.size(), Sunk::Sink, &sunk));
    EXPECT_TRUE(sunk.units.empty());
    EXPECT_EQ(0u, rx.Pending());
}

TEST(SarvoCtrlReceiver, EncryptedSplitAndMerged) {
    Bytes plainA = Cat({Cmd(21000, 1, 0, 0), Cmd(21014, 0, 1, 0)});
    Bytes plainB = Data(31000, "version 3");
    Bytes stream = Cat({Envelope(1, plainA), Envelope(1, plainB)});
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        SarvoCtrlReceiver rx;
        rx.SetCipher(kKey, kIv);
        Sunk sunk;
        EXPECT_EQ(0u, rx.Feed(stream.data(), cut, Sunk::Sink, &sunk));
        EXPECT_EQ(0u, rx.Feed(stream.data() + cut, stream.size() - cut, Sunk::Sink, &sunk));
        // Unlike plain frames, decrypted content keeps its envelope's boundaries: plainA stays one
        // unit although it holds two commands, wherever the cut falls. The repeated serial 1 is
        // accepted.
        ASSERT_EQ(2u, sunk.units.size());
        EXPECT_EQ(plainA, sunk.units[0]);
        EXPECT_EQ(plainB, sunk.units[1]);
        EXPECT_EQ(0u, rx.Pending());
    }
}

TEST(SarvoCtrlReceiver, EncryptedFailures) {
    SarvoCtrlReceiver rx;
    rx.SetCipher(kKey, kIv);
    Sunk sunk;
    // A corrupted envelope fails alone; the one after it still decrypts.
    Bytes good = Envelope(2, Cmd(21003, 0, 0, 0));
    Bytes broken = good;
    // The 16-byte command encrypts to 32 bytes, so ciphertext offset 20 falls in the second block,
    // which holds nothing but padding.
    broken[8 + 20] ^= 0x55;  // inside the last block: its padding goes wrong
    Bytes stream = Cat({broken, good});
    EXPECT_EQ(1u, rx.Feed(stream.data(), stream.size(), Sunk::Sink, &sunk));
    ASSERT_EQ(1u, sunk.units.size());
    EXPECT_EQ(Cmd(21003, 0, 0, 0), sunk.units[0]);

    // A stated length that is not whole blocks.
    Bytes odd = {'[', '0', '1', ']', 5, 0, 0, 0, 1, 2, 3, 4, 5};
    sunk.units.clear();
    EXPECT_EQ(1u, rx.Feed(odd.data(), odd.size(), Sunk::Sink, &sunk));
    EXPECT_TRUE(sunk.units.empty());
    EXPECT_EQ(0u, rx.Pending());

    // A stated length above the limit drops what is pending instead of waiting for it.
    Bytes huge = {'[', '0', '1', ']', 0, 0, 0, 1};
    EXPECT_EQ(1u, rx.Feed(huge.data(), huge.size(), Sunk::Sink, &sunk));
    EXPECT_EQ(0u, rx.Pending());

    // An envelope whose stated length exceeds what arrived waits: nothing of it is parsed yet.
    Bytes part(good.begin(), good.end() - 1);
    EXPECT_EQ(0u, rx.Feed(part.data(), part.size(), Sunk::Sink, &sunk));
    EXPECT_TRUE(sunk.units.empty());
    EXPECT_EQ(part.size(), rx.Pending());
    // Reset drops the cipher as well as the pending bytes, so SetCipher has to be called again
    // before more envelopes are fed.
    rx.Reset();
    EXPECT_FALSE(rx.Encrypted());
    EXPECT_EQ(0u, rx.Pending());
}

// A head that no frame or envelope of a terminal can have is skipped at once: the real unit behind it is handed on
// in the same receive, whether it comes with the bad bytes or after them, and nothing waits for the bogus length.
TEST(SarvoCtrlReceiver, BadHeadsAreSkippedToTheNextUnit) {
    const Bytes real = Cmd(21014, 0, 1, 5);
    const Bytes plainTextFrame = Cmd(21003, 0, 0, 0);
    struct Case {
        const char* name;
        bool encrypted;
        // Lengths follow each format's byte order. The plain row just above the unit states 0x0FF5
        // = 4085 data bytes, 4097 with the head; the envelope row states 0x1000 = 4096 ciphertext
        // bytes, 4104 with the head.
        Bytes bad;
    } cases[] = {
        {"plain: junk", false, {'x', 'y', 'z', 'w', 1, 2}},
        {"plain: a false start", false, {'c', 'c', 'x', 'd', 'd'}},
        {"plain: data length 65536", false, {'d', 'd', 'd', 'd', 0x8d, 0x06, 0, 0, 0, 1, 0, 0}},
        {"plain: one byte above the unit", false, {'d', 'd', 'd', 'd', 0x8d, 0x06, 0, 0, 0, 0, 0x0f, 0xf5}},
        {"envelope: length 65536 then a plain-text frame", true,
         Cat({Bytes{'[', '0', '7', ']', 0, 0, 1, 0}, plainTextFrame})},
        {"envelope: a plain-text frame", true, plainTextFrame},
        {"envelope: length not whole blocks", true, {'[', '0', '1', ']', 17, 0, 0, 0, 1, 2, 3}},
        {"envelope: one block above the unit", true, {'[', '0', '1', ']', 0x00, 0x10, 0, 0}},
        {"envelope: a bad tag", true, {'[', '0', 'x', ']', 16, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (bool together : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (together ? ", one receive" : ", two receives"));
            SarvoCtrlReceiver rx;
            if (c.encrypted) rx.SetCipher(kKey, kIv);
            const Bytes unit = c.encrypted ? Envelope(7, real) : real;
            Sunk sunk;
            uint32_t bad = 0;
            if (together) {
                Bytes stream = Cat({c.bad, unit});
                bad = rx.Feed(stream.data(), stream.size(), Sunk::Sink, &sunk);
            } else {
                bad = rx.Feed(c.bad.data(), c.bad.size(), Sunk::Sink, &sunk);
                // A magic or tag is four characters, so at most three bytes can still be an
                // undecided start. In the false start row, the closing "dd" could yet open a data
                // frame.
                EXPECT_LT(rx.Pending(), 4u) << "only what may start a head is kept";
                bad += rx.Feed(unit.data(), unit.size(), Sunk::Sink, &sunk);
            }
            // Only a lower bound, because the two receives are summed and the exact count is not
            // part of what is checked.
            EXPECT_GE(bad, 1u);
            ASSERT_FALSE(sunk.units.empty());
            EXPECT_EQ(real, sunk.units.back());
            EXPECT_EQ(0u, rx.Pending());
        }
    }
}

}  // namespace

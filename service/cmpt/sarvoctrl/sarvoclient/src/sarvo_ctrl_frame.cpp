// Control frames, the cipher framing of newer terminals and the per-connection receive buffer.
#include <cstdlib>
#include <cstring>
#include <new>

#include "commonlib/kelto_crypt.h"
#include "kelto_os_adapter.h"
#include "sarvo_ctrl.h"
#include "sarvo_internal.h"
#include "wirebytes/wire_bytes.h"

namespace {

// Builds the frames this client sends, optionally encrypts them into "[NN]" envelopes, and cuts
// the received byte stream back into whole units for a sink. On the way out, SarvoBuildCtrlWire
// lays out the frame, encrypts it and adds the envelope head. On the way in, Feed appends to buf_,
// and the plain or encrypted loop hands on what is whole, keeps an incomplete tail for the next
// call and searches for a new head after bad bytes. SetCipher selects the encrypted loop and Reset
// goes back to the plain one; both discard bytes still waiting.
constexpr uint32_t kCipherIndex = 0;

// The ciphertext length an envelope head states (little-endian after "[NN]"); 0 when the head is not whole.
uint32_t StatedLength(const uint8_t* head, size_t n) {
    wirebytes::Reader r(head, n);
    r.skip(4);
    return r.le32();
}

void Wipe(std::vector<uint8_t>& v) {
    // clear() only sets the size to zero and leaves the bytes in the storage, so they are
    // overwritten first.
    if (!v.empty()) kelto_memset_s(v.data(), v.size(), 0, v.size());
    v.clear();
}

}  // namespace

// ---- Frames ----

void SarvoBuildClientFrame(uint16_t id, uint16_t param, const char* ident, const uint8_t* payload, uint32_t len,
                           uint8_t* out) {
    // The caller provides SARVO_CTRL_CLIENT_HEAD + len bytes at out; nothing here can check that.
    wirebytes::Writer head(out, SARVO_CTRL_CLIENT_HEAD);
    head.bytes("dddd", 4);
    head.be16(id);
    head.be16(param);
    // The length field counts the ident field as well as the payload, so a frame without payload
    // still states SARVO_CTRL_IDENT_LEN.
    head.be32(len + SARVO_CTRL_IDENT_LEN);
    // A longer ident is cut to the field, and one that fills it has no terminating zero. A null
    // ident leaves the field all zeros.
    const size_t identLen = ident != nullptr ? strnlen(ident, SARVO_CTRL_IDENT_LEN) : 0;
    head.bytes(ident, identLen);
    head.zeros(SARVO_CTRL_IDENT_LEN - identLen);
    if (len != 0 && payload != nullptr) std::memcpy(out + SARVO_CTRL_CLIENT_HEAD, payload, len);
}

// BadMagic is returned as soon as one byte rules a frame out, Short while more bytes could still
// complete it. The frame's data points into p, so it lives no longer than the caller's buffer.
SarvoFrameRead SarvoReadTermFrame(const uint8_t* p, size_t n, SarvoTermFrame* frame) {
    *frame = SarvoTermFrame{};
    // Only the bytes present are compared: "cc" is Short, while "cd" is already BadMagic. With n
    // at 0 the loop does not run and the result is Short.
    size_t magicLen = n < 4 ? n : 4;
    for (size_t i = 0; i < magicLen; ++i) {
        if (p[i] != p[0] || (p[0] != 'c' && p[0] != 'd')) return SarvoFrameRead::BadMagic;
    }
    if (n < 4) return SarvoFrameRead::Short;
    frame->command = p[0] == 'c';
    wirebytes::Reader r(p, n);
    r.skip(4);  // the magic
    if (frame->command) {
        frame->frameLen = SARVO_CTRL_CMD_LEN;
        if (n < SARVO_CTRL_CMD_LEN) return SarvoFrameRead::Short;
        frame->id = r.be16();
        frame->param = r.be16();
        frame->param1 = r.be32();
        frame->param2 = r.be32();
        return SarvoFrameRead::Whole;
    }
    if (n < SARVO_CTRL_DATA_HEAD) return SarvoFrameRead::Short;
    frame->id = r.be16();
    frame->param = r.be16();
    frame->dataLen = r.be32();
    // Set before the payload is known to be complete, so that FeedPlain can refuse an oversized
    // frame without first collecting it.
    frame->frameLen = SARVO_CTRL_DATA_HEAD + static_cast<size_t>(frame->dataLen);
    // The head was checked above, so this subtraction cannot wrap, whatever length the frame
    // states.
    if (n - SARVO_CTRL_DATA_HEAD < frame->dataLen) return SarvoFrameRead::Short;
    frame->data = p + SARVO_CTRL_DATA_HEAD;
    return SarvoFrameRead::Whole;
}

uint32_t SarvoBuildCtrlWire(uint16_t id, uint16_t param, const char* ident, const uint8_t* payload, uint32_t len,
                            const uint8_t* key, const uint8_t* iv, uint32_t serial, std::vector<uint8_t>* wire) {
    // Cleared first, so the caller finds an empty wire after any failure.
    wire->clear();
    std::vector<uint8_t> frame;
    try {
        frame.resize(SARVO_CTRL_CLIENT_HEAD + static_cast<size_t>(len));
    } catch (const std::bad_alloc&) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "pSendData malloc failed");
        return SARVO_ERR_NO_MEMORY;
    }
    SarvoBuildClientFrame(id, param, ident, payload, len, frame.data());
    // Without a key the plain frame itself is the wire data, and iv and serial are not used.
    if (key == nullptr) {
        wire->swap(frame);
        return SARVO_OK;
    }
    uint32_t frameLen = static_cast<uint32_t>(frame.size());
    uint32_t cipherLen = Sarvo_GetEncryptLen(frameLen);
    uint32_t envLen = Sarvo_GetEncodeLen(cipherLen);
    std::vector<uint8_t> cipher;
    try {
        // A computed length of 0 means it does not fit 32 bits or the cipher has no block size.
        // One byte keeps data() usable, and the length check in Sarvo_Encrypt or Sarvo_Encode then
        // returns the error.
        cipher.resize(cipherLen == 0 ? 1 : cipherLen);
        wire->resize(envLen == 0 ? 1 : envLen);
    } catch (const std::bad_alloc&) {
        Wipe(frame);
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "pSendData malloc failed");
        return SARVO_ERR_NO_MEMORY;
    }
    uint32_t ret = Sarvo_Encrypt(key, SARVO_CTRL_KEY_LEN, iv, SARVO_CTRL_IV_LEN, frame.data(), frameLen,
                                 cipher.data(), &cipherLen);
    if (ret == SARVO_OK) ret = Sarvo_Encode(serial, cipher.data(), cipherLen, wire->data(), &envLen);
    // Both buffers are wiped before the result is looked at, so success and failure leave neither
    // behind.
    Wipe(frame);
    Wipe(cipher);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Sarvo_Encrypt failed: %u", ret);
        Wipe(*wire);
        return ret;
    }
    wire->resize(envLen);
    return SARVO_OK;
}

// ---- Receive buffer ----

void SarvoCtrlReceiver::Reset() {
    encrypted_ = false;
    outOfStep_ = false;
    skipped_ = 0;
    kelto_memset_s(key_, sizeof(key_), 0, sizeof(key_));
    kelto_memset_s(iv_, sizeof(iv_), 0, sizeof(iv_));
    Wipe(buf_);
}

void SarvoCtrlReceiver::SetCipher(const uint8_t key[SARVO_CTRL_KEY_LEN], const uint8_t iv[SARVO_CTRL_IV_LEN]) {
    // Reset comes first because it clears the key fields and the mode. It also drops bytes
    // collected earlier, which would otherwise be read under the new key.
    Reset();
    std::memcpy(key_, key, sizeof(key_));
    std::memcpy(iv_, iv, sizeof(iv_));
    encrypted_ = true;
}

// Moves the unread tail to the front, so the next Feed starts at a possible head. Pointers into
// buf_ are invalid afterwards.
void SarvoCtrlReceiver::Drop(size_t n) {
    if (n >= buf_.size()) {
        Wipe(buf_);
        return;
    }
    kelto_memset_s(buf_.data(), n, 0, n);
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
}

// Returns how many times this call lost step, not how many bytes were skipped. The sink must not
// feed or reset this receiver, because the loops keep offsets into buf_ while it runs.
uint32_t SarvoCtrlReceiver::Feed(const uint8_t* bytes, size_t len, Sink sink, void* ctx) {
    if (bytes == nullptr || len == 0) return 0;
    buf_.insert(buf_.end(), bytes, bytes + len);
    return encrypted_ ? FeedEncrypted(sink, ctx) : FeedPlain(sink, ctx);
}

namespace {

// Whether the n bytes at p (n may be short of a whole head) can begin a terminal frame: "cccc" or "dddd".
bool MagicStart(const uint8_t* p, size_t n) {
    if (p[0] != 'c' && p[0] != 'd') return false;
    for (size_t i = 1; i < n && i < 4; ++i) {
        if (p[i] != p[0]) return false;
    }
    return true;
}

// Whether the n bytes at p can begin an envelope: "[", two digits, "]", then a ciphertext length that is whole
// blocks and fits one unit.
bool EnvelopeStart(const uint8_t* p, size_t n) {
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    // Each byte is tested only if it has arrived, so "[0" at the end of the buffer still counts as
    // a possible head.
    if (p[0] != '[' || (n > 1 && !digit(p[1])) || (n > 2 && !digit(p[2])) || (n > 3 && p[3] != ']')) return false;
    if (n < SARVO_ENVELOPE_HEAD_LEN) return true;
    uint32_t stated = StatedLength(p, n);
    // A stated length of 48 passes, 33 and 0 do not. The upper limit keeps a chance match from
    // making the receiver wait for a huge unit.
    return stated != 0 && stated % 16 == 0 && stated <= SARVO_CTRL_MAX_UNIT - SARVO_ENVELOPE_HEAD_LEN;
}

}  // namespace

// Returns the offset of the next possible head, or the buffer's size if there is none. Callers
// pass from as off + 1, which guarantees progress. In plain mode "xxcc" skips two bytes and stops
// at "cc", which later bytes may complete. Only the first skip after being in step is logged.
size_t SarvoCtrlReceiver::Skip(size_t off, size_t from, const char* what, size_t stated) {
    if (!outOfStep_) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "[tcp]clt<-srv: %s (%zu bytes stated), looking for the next head", what, stated);
        outOfStep_ = true;
    }
    const uint8_t* p = buf_.data();
    size_t n = buf_.size();
    size_t next = from;
    while (next < n && !(encrypted_ ? EnvelopeStart(p + next, n - next) : MagicStart(p + next, n - next))) ++next;
    // Adds up over several skips and Feed calls until BackInStep reports the total.
    skipped_ += next - off;
    return next;
}

void SarvoCtrlReceiver::BackInStep() {
    if (!outOfStep_) return;
    SARVO_LOG_CTRL(SARVO_LOG_WAR, "[tcp]clt<-srv: back in step after %zu bytes skipped", skipped_);
    outOfStep_ = false;
    skipped_ = 0;
}

// Neighbouring whole frames go to the sink in one call. The grouping matters to a reader like
// ParseCtrlReceive, where a data frame takes its parameters from the last command frame of the
// same buffer.
uint32_t SarvoCtrlReceiver::FeedPlain(Sink sink, void* ctx) {
    const size_t n = buf_.size();
    size_t off = 0;
    size_t run = 0;  // start of the run of whole frames not handed on yet
    uint32_t bad = 0;
    while (off < n) {
        SarvoTermFrame frame;
        SarvoFrameRead r = SarvoReadTermFrame(buf_.data() + off, n - off, &frame);
        // An oversized frame is refused even when its payload is still incomplete; waiting for it
        // would let buf_ grow to whatever length was stated.
        if (r != SarvoFrameRead::BadMagic && frame.frameLen <= SARVO_CTRL_MAX_UNIT) {
            if (r == SarvoFrameRead::Short) break;
            BackInStep();
            off += frame.frameLen;
            continue;
        }
        // The good frames before the bad byte are handed on now, as the next run starts behind the
        // skipped bytes.
        if (off > run) sink(buf_.data() + run, off - run, ctx);
        ++bad;
        off = Skip(off, off + 1, r == SarvoFrameRead::BadMagic ? "unsupport msg!" : "frame too long refused",
                   frame.frameLen);
        run = off;
    }
    if (off > run) sink(buf_.data() + run, off - run, ctx);
    // Comes after the last sink call, which still reads from buf_.
    Drop(off);
    return bad;
}

uint32_t SarvoCtrlReceiver::FeedEncrypted(Sink sink, void* ctx) {
    const size_t n = buf_.size();
    size_t off = 0;
    uint32_t bad = 0;
    std::vector<uint8_t> plain;
    while (off < n) {
        // Past this test the stated length, if the head is whole, is within the unit limit, so the
        // wait for the rest is bounded.
        if (!EnvelopeStart(buf_.data() + off, n - off)) {
            ++bad;
            uint32_t stated = StatedLength(buf_.data() + off, n - off);
            off = Skip(off, off + 1, "not an envelope", stated);
            continue;
        }
        if (n - off < SARVO_ENVELOPE_HEAD_LEN) break;
        size_t unit = SARVO_ENVELOPE_HEAD_LEN + static_cast<size_t>(StatedLength(buf_.data() + off, n - off));
        if (n - off < unit) break;
        uint32_t ret = DecodeOnePack(buf_.data() + off, unit, key_, iv_, &plain);
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "decode failed ulRet:%u", ret);
            ++bad;
            Wipe(plain);
            // The search resumes one byte on, not behind the stated unit: the head may have been a
            // chance match with a real envelope inside that span.
            off = Skip(off, off + 1, "envelope that does not decrypt", unit - SARVO_ENVELOPE_HEAD_LEN);
            continue;
        }
        // Only a successful decryption counts as being in step again; a plausible head is not
        // enough.
        BackInStep();
        // Each envelope's plaintext is a separate sink call and is not joined with the next one.
        if (!plain.empty()) sink(plain.data(), plain.size(), ctx);
        Wipe(plain);
        off += unit;
    }
    Drop(off);
    return bad;
}

uint32_t DecodeOnePack(const uint8_t* bytes, size_t len, const uint8_t* key, const uint8_t* iv,
                       std::vector<uint8_t>* out) {
    out->clear();
    // Ensures at least one ciphertext byte and a length that the 32-bit cast below keeps intact.
    if (bytes == nullptr || len <= SARVO_ENVELOPE_HEAD_LEN || len > UINT32_MAX) return SARVO_ERR;
    std::vector<uint8_t> cipher(len - SARVO_ENVELOPE_HEAD_LEN);
    // Goes in as the room available and comes back as the stated length, which may be smaller than
    // the bytes behind the head.
    uint32_t cipherLen = static_cast<uint32_t>(cipher.size());
    uint32_t serial = 0;
    uint32_t ret = Sarvo_Decode(bytes, static_cast<uint32_t>(len), &serial, cipher.data(), &cipherLen);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Sarvo_Decode failed: %u", ret);
        Wipe(cipher);
        return SARVO_ERR;
    }
    // The ciphertext length serves as the room for the plaintext; a length of 0 still gets one
    // byte so that data() is usable.
    out->resize(SARVO_GetDecryptLen(cipherLen) == 0 ? 1 : cipherLen);
    uint32_t plainLen = static_cast<uint32_t>(out->size());
    ret = Sarvo_Decrypt(key, SARVO_CTRL_KEY_LEN, iv, SARVO_CTRL_IV_LEN, cipher.data(), cipherLen, out->data(),
                        &plainLen);
    Wipe(cipher);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Decodebuf failed: %u", ret);
        Wipe(*out);
        return SARVO_ERR;
    }
    // Cuts the buffer to the length the decryption reported.
    out->resize(plainLen);
    return SARVO_OK;
}

// ---- Cipher helpers ----

extern "C" {

SARVO_API uint32_t Sarvo_GetEncryptLen(uint32_t plainLen) {
    uint32_t block = KELTO_CRYPT_GetblockSize(kCipherIndex);
    if (block == 0) return 0;
    // Padding always adds at least one byte: with 16-byte blocks, 15 bytes become 16 and 16 become
    // 32. The product is formed in 64 bits so that overflow shows and yields 0.
    uint64_t len = static_cast<uint64_t>(block) * (plainLen / block + 1);
    return len > UINT32_MAX ? 0 : static_cast<uint32_t>(len);
}

SARVO_API uint32_t SARVO_GetDecryptLen(uint32_t cipherLen) { return cipherLen; }

SARVO_API uint32_t Sarvo_GetEncodeLen(uint32_t cipherLen) {
    return cipherLen > UINT32_MAX - SARVO_ENVELOPE_HEAD_LEN ? 0 : cipherLen + SARVO_ENVELOPE_HEAD_LEN;
}

SARVO_API uint32_t Sarvo_GetDecodeLen(uint32_t envelopeLen) {
    return envelopeLen <= SARVO_ENVELOPE_HEAD_LEN ? 0 : envelopeLen - SARVO_ENVELOPE_HEAD_LEN;
}

SARVO_API uint32_t Sarvo_Encrypt(const uint8_t* key, uint32_t keyLen, const uint8_t* iv, uint32_t ivLen,
                                 const uint8_t* plain, uint32_t plainLen, uint8_t* out, uint32_t* outLen) {
    if (key == nullptr || iv == nullptr || plain == nullptr || out == nullptr || outLen == nullptr) return SARVO_ERR;
    uint32_t need = Sarvo_GetEncryptLen(plainLen);
    // *outLen must hold the available room on entry.
    if (need == 0 || *outLen < need) return SARVO_ERR;
    return KELTO_CPYPT_Encrypt(kCipherIndex, key, keyLen, iv, ivLen, plain, plainLen, out, outLen);
}

SARVO_API uint32_t Sarvo_Decrypt(const uint8_t* key, uint32_t keyLen, const uint8_t* iv, uint32_t ivLen,
                                 const uint8_t* cipher, uint32_t cipherLen, uint8_t* out, uint32_t* outLen) {
    if (key == nullptr || iv == nullptr || cipher == nullptr || out == nullptr || outLen == nullptr) return SARVO_ERR;
    if (*outLen < SARVO_GetDecryptLen(cipherLen)) return SARVO_ERR;
    return KELTO_CPYPT_Decrypt(kCipherIndex, key, keyLen, iv, ivLen, cipher, cipherLen, out, outLen);
}

SARVO_API uint32_t Sarvo_Encode(uint32_t serial, const uint8_t* data, uint32_t dataLen, uint8_t* out,
                                uint32_t* outLen) {
    if (data == nullptr || dataLen == 0 || out == nullptr || outLen == nullptr) return SARVO_ERR;
    // The head has exactly two digits for the serial, so 7 is written as "07" and 100 is refused.
    if (serial > 99) return SARVO_ERR;
    // The first test keeps the sum in the second from wrapping.
    if (dataLen > UINT32_MAX - SARVO_ENVELOPE_HEAD_LEN || *outLen < dataLen + SARVO_ENVELOPE_HEAD_LEN) {
        return SARVO_ERR;
    }
    wirebytes::Writer head(out, SARVO_ENVELOPE_HEAD_LEN);
    head.u8('[');
    head.u8(static_cast<uint8_t>('0' + serial / 10));
    head.u8(static_cast<uint8_t>('0' + serial % 10));
    head.u8(']');
    head.le32(dataLen);
    // memmove allows data to lie already in out behind the head; data overlapping the head itself
    // would have been overwritten above.
    std::memmove(out + SARVO_ENVELOPE_HEAD_LEN, data, dataLen);
    *outLen = dataLen + SARVO_ENVELOPE_HEAD_LEN;
    return SARVO_OK;
}

SARVO_API uint32_t Sarvo_Decode(const uint8_t* envelope, uint32_t envelopeLen, uint32_t* serial, uint8_t* data,
                                uint32_t* dataLen) {
    if (envelope == nullptr || serial == nullptr || data == nullptr || dataLen == nullptr) return SARVO_ERR;
    if (envelopeLen <= SARVO_ENVELOPE_HEAD_LEN) return SARVO_ERR;
    uint32_t room = envelopeLen - SARVO_ENVELOPE_HEAD_LEN;
    // The room must cover everything behind the head, even if the envelope states less.
    if (*dataLen < room) return SARVO_ERR;
    uint32_t stated = StatedLength(envelope, envelopeLen);
    // A smaller stated length is accepted and the bytes after it are ignored.
    if (stated > room) return SARVO_ERR;
    // Non-digits do not fail the call; the serial then becomes 0xFFFFFFFF, which no two digits can
    // give. "[42]" gives 42.
    bool digits = envelope[1] >= '0' && envelope[1] <= '9' && envelope[2] >= '0' && envelope[2] <= '9';
    *serial = digits ? static_cast<uint32_t>((envelope[1] - '0') * 10 + (envelope[2] - '0')) : 0xFFFFFFFFu;
    std::memcpy(data, envelope + SARVO_ENVELOPE_HEAD_LEN, stated);
    *dataLen = stated;
    return SARVO_OK;
}

}  // extern "C"

#ifndef SARVOCLIENT_SARVO_CTRL_H
#define SARVOCLIENT_SARVO_CTRL_H
// The terminal's control channel: frames, the cipher framing of newer terminals and the receive buffer that
// reassembles what TCP splits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sarvoclient/sarvo_cipher.h"

// ---- Frames ----
constexpr uint32_t SARVO_CTRL_IDENT_LEN = 31;      // identifier block of a client frame
constexpr uint32_t SARVO_CTRL_CLIENT_HEAD = 43;    // client frame without payload
constexpr uint32_t SARVO_CTRL_CMD_LEN = 16;        // terminal command frame ("cccc")
constexpr uint32_t SARVO_CTRL_DATA_HEAD = 12;      // terminal data frame ("dddd") without data
constexpr uint32_t SARVO_CTRL_MSG_ID_MIN = 20000;
constexpr uint32_t SARVO_CTRL_MSG_ID_MAX = 35005;
constexpr uint32_t SARVO_CTRL_KEY_LEN = 32;
constexpr uint32_t SARVO_CTRL_IV_LEN = 16;
// The largest frame or envelope the receive buffer waits for; a longer one is taken as a broken stream.
constexpr uint32_t SARVO_CTRL_MAX_UNIT = 64 * 1024;

// Writes a client frame (43 + len bytes) into out: "dddd", id, parameter, len + 31, the first 31 bytes of ident
// (zero-padded; ident may be null) and the payload. out must hold 43 + len bytes.
void SarvoBuildClientFrame(uint16_t id, uint16_t param, const char* ident, const uint8_t* payload, uint32_t len,
                           uint8_t* out);

// One frame of the terminal.
struct SarvoTermFrame {
    bool command = false;  // "cccc" (16 bytes) or "dddd" (12 + dataLen)
    uint16_t id = 0;
    uint16_t param = 0;
    uint32_t param1 = 0;  // command frames only
    uint32_t param2 = 0;
    const uint8_t* data = nullptr;  // data frames only, inside the read buffer
    uint32_t dataLen = 0;
    size_t frameLen = 0;
};
enum class SarvoFrameRead { Whole, Short, BadMagic };
// Reads the frame at p (n bytes there). Short when the head or the data has not all arrived (a data frame's
// length is then in frame->frameLen once its head is there, else 0); BadMagic when the first four bytes are not
// "cccc" or "dddd".
SarvoFrameRead SarvoReadTermFrame(const uint8_t* p, size_t n, SarvoTermFrame* frame);

// Builds the wire bytes of one client frame: plain, or encrypted and wrapped when key is given. 0, 19 without
// memory, or the cipher's or the envelope's code. Every intermediate buffer is wiped.
uint32_t SarvoBuildCtrlWire(uint16_t id, uint16_t param, const char* ident, const uint8_t* payload, uint32_t len,
                            const uint8_t* key, const uint8_t* iv, uint32_t serial, std::vector<uint8_t>* wire);

// Receive side of one connection. Plain streams hand on each run of whole frames; encrypted streams the plain
// text of each whole envelope (one or more frames). A partial frame or envelope waits for the next receive.
class SarvoCtrlReceiver {
public:
    using Sink = void (*)(const uint8_t* bytes, size_t len, void* ctx);
    SarvoCtrlReceiver() = default;
    ~SarvoCtrlReceiver() { Reset(); }
    SarvoCtrlReceiver(const SarvoCtrlReceiver&) = delete;
    SarvoCtrlReceiver& operator=(const SarvoCtrlReceiver&) = delete;

    // Plain mode, nothing pending; the key is wiped.
    void Reset();
    // Encrypted mode with the authentication's key and IV; nothing pending.
    void SetCipher(const uint8_t key[SARVO_CTRL_KEY_LEN], const uint8_t iv[SARVO_CTRL_IV_LEN]);
    bool Encrypted() const { return encrypted_; }
    size_t Pending() const { return buf_.size(); }
    // Appends received bytes and hands on what is whole. The number of units (frame runs or envelopes) that could
    // not be read: a bad magic or a frame or envelope above SARVO_CTRL_MAX_UNIT drops everything pending; an
    // envelope that does not unwrap or decrypt is dropped alone (its length keeps the stream in step).
    uint32_t Feed(const uint8_t* bytes, size_t len, Sink sink, void* ctx);

private:
    uint32_t FeedPlain(Sink sink, void* ctx);
    uint32_t FeedEncrypted(Sink sink, void* ctx);
    void Drop(size_t n);

    bool encrypted_ = false;
    uint8_t key_[SARVO_CTRL_KEY_LEN] = {};
    uint8_t iv_[SARVO_CTRL_IV_LEN] = {};
    std::vector<uint8_t> buf_;
};

// Unwraps and decrypts one whole envelope (the head's length must match len - 8 or be less): 0 and the plain text
// in out, else 1. Logged as the channel logs it.
uint32_t DecodeOnePack(const uint8_t* bytes, size_t len, const uint8_t* key, const uint8_t* iv,
                       std::vector<uint8_t>* out);

#endif

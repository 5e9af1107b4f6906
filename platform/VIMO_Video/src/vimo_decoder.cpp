// The decoder family: RTP and RTCP of one far-end stream in, decoded pictures out at hook point 7.
#include <dlfcn.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "Qor264Dec_Api.h"
#include "vimo_internal.h"
#include "wirebytes/wire_bytes.h"

using namespace vimo;

namespace {

// SetParams adds each new payload type to a list and removes none, so this caps the distinct types
// over a decoder's life. The 19th is refused before any setting changes.
constexpr uint32_t kMaxPayloadTypes = 18;
constexpr uint32_t kReorderPackets = 64;
constexpr uint64_t kKeyRequestRepeatMs = 1000;

// The H.264 decoder library, loaded by name from the engine's folder on first use.
struct QorLibrary {
    // The pointer types come from the header through decltype, which evaluates nothing, so these
    // members need no link-time reference to the decoder library.
    decltype(&IQor264D_Create) create = nullptr;
    decltype(&IQor264D_Delete) destroy = nullptr;
    decltype(&IQor264D_Decode) decode = nullptr;
};

// The static initialiser runs once, so the outcome of the first call holds for the process, a
// failure included. Callers must test for null; all three entry points have to be found before the
// table counts as usable.
const QorLibrary* Qor() {
    static const QorLibrary* lib = []() -> const QorLibrary* {
        void* handle = OpenBesideTheEngine("libQor264Dec_lib.so");
        if (handle == nullptr) return nullptr;
        auto* q = new QorLibrary;
        q->create = reinterpret_cast<decltype(q->create)>(dlsym(handle, "IQor264D_Create"));
        q->destroy = reinterpret_cast<decltype(q->destroy)>(dlsym(handle, "IQor264D_Delete"));
        q->decode = reinterpret_cast<decltype(q->decode)>(dlsym(handle, "IQor264D_Decode"));
        if (q->create == nullptr || q->destroy == nullptr || q->decode == nullptr) {
            delete q;
            return nullptr;
        }
        return q;
    }();
    return lib;
}

// These callbacks go into the init parameters in Renew. The two leading arguments are ignored, and
// blocks from malloc go back through free, so the pair must be changed together.
void* QorMalloc(uintptr_t, uintptr_t, uint32_t size) { return malloc(size); }
void QorFree(uintptr_t, uintptr_t, void* block) { free(block); }
void QorLog(uintptr_t, uintptr_t, int32_t, const char*, ...) {}

// Owned through a shared_ptr in the table, so a call that has already found the object keeps it
// alive while another thread deletes it. The fields are read and written under `lock` once the
// object is in the table.
struct DecoderObject {
    VIMO_V_HANDLE handle = 0;
    std::mutex lock;  // one packet at a time; settings
    VIMO_V_DECODER_PARAMS params{};
    std::vector<uint8_t> payloadTypes;
    VIMO_V_DECODER_JB_PARAMS jb{0, 2500, 0, 0};
    VIMO_V_DECODER_GRELL_PARAMS grell{};
    uint32_t grellEnable = 0;
    VIMO_V_DECODER_CHR_PARAMS chr{};
    VIMO_V_ENCODER_PRIVATE_FEC_PARAMS privateFec{};
    uint32_t arqLatency = 0, firMethod = 1;
    uint8_t harqId = 0;
    uint32_t tunnelTmmbr = 0;
    bool started = false;
    bool rtcpOnly = false;  // create mode 2: feedback for the linked encoder only
    VIMO_V_HANDLE encoder = 0;  // linked by VIMO_V_Encoder_Connect
    RtpDepacketizer rtp;
    IQOR264D_HANDLE qor = nullptr;
    bool waitKey = true;       // after a start or a loss: decode from the next IDR picture on
    bool keyRequested = false;  // a 401 was sent and no IDR picture came yet
    uint64_t lastRequestMs = 0;
    uint8_t firSeq = 0;
    uint32_t width = 0, height = 0;
    I420Frame picture;
    VIMO_V_DECODER_STATISTICS stats{};
    // Figures of the received stream: pictures and payload bytes per whole second, the interarrival jitter in
    // 90 kHz ticks (RFC 3550), the profile of the last SPS; and the far end's last report on the sent stream.
    uint64_t secondStartMs = 0;
    uint32_t framesThisSecond = 0, framesLastSecond = 0;
    uint64_t bytesThisSecond = 0, bytesLastSecond = 0;
    // Kept as a fraction, since each packet moves it by a sixteenth of a difference; the
    // statistics calls divide it by 90 to give milliseconds.
    double jitter = 0.0;
    bool haveTransit = false;
    int32_t lastTransit = 0;
    uint32_t profile = 0;
    VIMO_V_DECODER_SEND_STATISTICS send{};
    // DecoderSwapSession exchanges this pointer and the next under the lock. Whichever sessions
    // are held at the end are freed by the destructor, so a session must not be owned elsewhere
    // while it sits here.
    void* srtp = nullptr;   // inbound SRTP session, when switched on
    void* srtcp = nullptr;  // inbound SRTCP session
    std::vector<uint8_t> clear;  // a packet with SRTP removed
    ~DecoderObject() {
        DecoderFreeSession(srtp);
        DecoderFreeSession(srtcp);
    }
};

using DecoderTable = std::map<VIMO_V_HANDLE, std::shared_ptr<DecoderObject>>;
// These two mirror the function-local statics below, so that the unload code can tell whether the
// table was ever made without making it by asking.
std::atomic<std::mutex*> g_tableLock{nullptr};
std::atomic<DecoderTable*> g_table{nullptr};

// The mutex is on the heap and the static holds only a pointer, so no static destructor takes it
// away at exit while another thread may still be calling. Initialisation of the static is
// thread-safe by the language.
std::mutex& TableLock() {
    static std::mutex* lock = [] {
        auto* made = new std::mutex;
        g_tableLock = made;
        return made;
    }();
    return *lock;
}
DecoderTable& Table() {
    static DecoderTable* table = [] {
        auto* made = new DecoderTable;
        g_table = made;
        return made;
    }();
    return *table;
}

// The table and its lock go with the library when no decoder is left (see the engine's registries).
__attribute__((destructor)) void FreeTableAtUnload() {
    // Null when no call ever touched the table; the deletes below then have nothing to do.
    DecoderTable* table = g_table.load();
    // With the engine still busy or a decoder left in the table, the memory is kept: freeing it
    // could pull the lock or an object from under a running call.
    if (!EngineIdleAtUnload() || (table != nullptr && !table->empty())) return;
    delete g_table.exchange(nullptr);
    delete g_tableLock.exchange(nullptr);
}

// The shared_ptr is copied under the table lock, which is released on return. The caller takes the
// decoder's own lock afterwards; no function here holds both, so a long decode never blocks
// lookups of other decoders.
std::shared_ptr<DecoderObject> Find(VIMO_V_HANDLE handle) {
    std::lock_guard<std::mutex> hold(TableLock());
    auto it = Table().find(handle);
    return it == Table().end() ? nullptr : it->second;
}

// A receiver report about the far-end sender followed by a PLI or a FIR (RFC 4585, RFC 5104) through the connected
// encoder; without a link the request still goes out as message 401 alone.
void SendKeyRequest(DecoderObject& d) {
    // Called with the decoder's lock held. The report takes 32 bytes, and a FIR adds 20 or a PLI
    // 12, so the packet is 52 or 44 bytes and the buffer fits the larger.
    if (d.encoder == 0) return;
    uint8_t packet[8 + 24 + 20];
    const uint32_t own = EncoderSsrc(d.encoder), media = d.rtp.SenderSsrc();
    // RR with one report block: loss figures as far as this decoder knows them.
    wirebytes::Writer w(packet, sizeof packet);
    w.u8(0x81);
    w.u8(201);
    w.be16(7);
    w.be32(own);
    w.be32(media);
    // Fraction lost 0, then the cumulative loss in 24 bits.
    w.be32(std::min<uint32_t>(d.stats.uiLostPackets, 0x7fffff));
    w.be32(d.rtp.HighestSequence());
    // A zero LSR tells the receiver that no sender report has been seen, so it derives no round
    // trip from this block.
    w.zeros(12);  // jitter, LSR, DLSR
    if (d.firMethod == 2) {
        w.u8(0x84);  // FIR
        w.u8(206);
        w.be16(4);
        w.be32(own);
        // In a FIR the media SSRC of the header stays 0; the stream meant is named in the entry
        // that follows.
        w.be32(0);
        w.be32(media);
        // The number rises with each FIR so that the far end can tell a new request from a
        // repeated one. It wraps from 255 to 0.
        w.u8(d.firSeq++);
        w.zeros(3);
    } else {
        w.u8(0x81);  // PLI
        w.u8(206);
        w.be16(2);
        w.be32(own);
        w.be32(media);
    }
    EncoderSendRtcp(d.encoder, packet, w.offset());
}

// Closes the whole seconds gone by; a second without packets leaves nothing counted for it.
void RollSecond(DecoderObject& d, uint64_t now) {
    // Zero marks a clock not yet started. With a start at 5000 ms, a call at 5900 changes nothing,
    // one at 6300 moves the running counts to the last-second figures, and one at 7100 puts 0
    // there. The statistics calls come here too, so the figures fall to 0 when packets stop.
    if (d.secondStartMs == 0) d.secondStartMs = now;
    if (now - d.secondStartMs < 1000) return;
    const bool adjacent = now - d.secondStartMs < 2000;
    d.framesLastSecond = adjacent ? d.framesThisSecond : 0;
    d.bytesLastSecond = adjacent ? d.bytesThisSecond : 0;
    d.framesThisSecond = 0;
    d.bytesThisSecond = 0;
    d.secondStartMs = now;
}

// Interarrival jitter of one RTP packet (RFC 3550 6.4.1), arrival in 90 kHz ticks of the monotonic clock.
void TakeArrival(DecoderObject& d, const uint8_t* packet, size_t length, uint64_t now) {
    // Twelve bytes is the fixed RTP header; anything shorter has no complete one.
    if (length < 12) return;
    // The cast keeps the low 32 bits, so the arrival time wraps just as the RTP timestamp it is
    // compared with does.
    const uint32_t arrival = static_cast<uint32_t>(now * 90);
    wirebytes::Reader head(packet, length);
    head.skip(4);
    // The two clocks have unrelated starting points, so the transit value means nothing alone. The
    // constant offset cancels when two transits are subtracted below.
    const int32_t transit = static_cast<int32_t>(arrival - head.be32());
    if (d.haveTransit) {
        // Widened to 64 bits because the difference of two 32-bit values may not fit in 32.
        const int64_t change = static_cast<int64_t>(transit) - d.lastTransit;
        // Moves the estimate a sixteenth of the way to the new change. From 0, a change of 160
        // ticks gives 10; a following change of 0 brings it down to 9.375.
        d.jitter += (static_cast<double>(change < 0 ? -change : change) - d.jitter) / 16.0;
    }
    d.haveTransit = true;
    d.lastTransit = transit;
}

// The middle 32 bits of the NTP time now (the unit of LSR and DLSR: 1/65536 s).
uint32_t NtpMiddleNow() {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    // The constant is the number of seconds from 1900, where NTP time begins, to 1970. The sum may
    // wrap, which does no harm as only its low 16 bits are used.
    const uint32_t seconds = static_cast<uint32_t>(wall.tv_sec) + 2208988800u;
    // Scales nanoseconds to 1/2^32 of a second: 500000000 ns becomes 0x80000000. The shift needs
    // 64 bits.
    const uint32_t fraction = static_cast<uint32_t>((static_cast<uint64_t>(wall.tv_nsec) << 32) / 1000000000u);
    return seconds << 16 | fraction >> 16;
}

// A report block (RFC 3550 6.4.1) about the connected encoder's stream (any stream when none is linked).
void TakeReportBlock(DecoderObject& d, const uint8_t* block) {
    wirebytes::Reader r(block, 24);
    if (d.encoder != 0 && r.be32() != EncoderSsrc(d.encoder)) return;
    VIMO_V_DECODER_SEND_STATISTICS& s = d.send;
    s.fLossPercent = static_cast<float>(r.u8()) * 100.0f / 256.0f;
    s.uiCumulativeLost = r.be24();
    s.uiHighestSequence = r.be32();
    s.uiJitter = r.be32() / 90;
    const uint32_t lsr = r.be32();
    const uint32_t dlsr = r.be32();
    const uint32_t rtt = NtpMiddleNow() - lsr - dlsr;
    // No round trip is given when the far end has seen no sender report, or when the unsigned
    // difference is in its upper half, which means a negative time. Otherwise units of 1/65536 s
    // become milliseconds: 6554 gives 100.
    s.uiDelay = lsr == 0 || rtt > 0x7fffffffu ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(rtt) * 1000 / 65536);
}

// A fresh decoder instance: after a loss nothing decoded before the next IDR picture may come out or be referred to.
void Renew(DecoderObject& d) {
    const QorLibrary* q = Qor();
    if (q == nullptr) return;
    if (d.qor != nullptr) q->destroy(d.qor);
    d.qor = nullptr;
    IQOR264D_INIT_PARAM_S init{0, 0, 15, QorMalloc, QorFree, QorLog};
    // The handle is null after any failure, whatever create left in it. Start turns that into an
    // error, and DecodeUnit decodes nothing without an instance.
    if (q->create(&d.qor, &init) != QOR264D_OK) d.qor = nullptr;
}

// A key frame is needed: message 401 (again at most once a second while none comes) and the feedback packet.
void NeedKey(DecoderObject& d) {
    // While waitKey is already set, nothing has been decoded since the last renewal, so the
    // instance is still fresh and a burst of losses does not rebuild it again and again.
    if (!d.waitKey) Renew(d);
    d.waitKey = true;
    const uint64_t now = NowMs();
    // Only an unanswered request is paced. After one at 10000 ms, a loss at 10400 sends nothing
    // and one at 11000 asks again; once Deliver has cleared keyRequested, the next loss asks at
    // once.
    if (d.keyRequested && now - d.lastRequestMs < kKeyRequestRepeatMs) return;
    d.keyRequested = true;
    d.lastRequestMs = now;
    ++d.stats.uiKeyRequests;
    SendKeyRequest(d);
    PostMessage(VIMO_V_MSG_IDR_REQUEST, d.handle, nullptr);
}

// Copies a decoded picture out of the decoder's padded planes and hands it on.
void Deliver(DecoderObject& d, const IQOR264D_OUTARGS_S& out) {
    // Runs with the decoder's lock held, from InputPacket through DecodeUnit, and so do the hook
    // and render calls below.
    const uint32_t w = static_cast<uint32_t>(out.iWidth), h = static_cast<uint32_t>(out.iHeight);
    if (w == 0 || h == 0 || out.pY == nullptr || out.pU == nullptr || out.pV == nullptr || out.iStride <= 0) return;
    // Reported before the picture goes to the hook. Start zeroes the stored size, so the first
    // picture after each start is reported even when its size is the old one.
    if (w != d.width || h != d.height) {
        d.width = d.stats.uiWidth = w;
        d.height = d.stats.uiHeight = h;
        // Width in the low 16 bits, height in the high 16: 1280x720 is packed as 0x02D00500.
        uint32_t size = (w & 0xffff) | (h & 0xffff) << 16;
        PostMessage(VIMO_V_MSG_DECODE_SIZE_CHANGED, d.handle, &size);
    }
    // Ends the outstanding request, which also lifts the pacing in NeedKey for the next loss.
    if (out.iFrameType == 3 && d.keyRequested) {
        d.keyRequested = false;
        PostMessage(VIMO_V_MSG_IDR_RECIEVE, d.handle, nullptr);
    }
    d.picture.Resize(w, h);
    // Chroma sides round up, matching I420Size: a 5x3 picture has 15 luma bytes and two 3x2 chroma
    // planes, 27 bytes in all.
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t stride = static_cast<size_t>(out.iStride), cstride = stride / 2;
    uint8_t* dst = d.picture.data.data();
    // Copied row by row because the decoder's stride may be wider than the picture, while the
    // output rows are packed without gaps.
    for (uint32_t y = 0; y < h; ++y) memcpy(dst + static_cast<size_t>(y) * w, out.pY + y * stride, w);
    dst += static_cast<size_t>(w) * h;
    for (uint32_t y = 0; y < ch; ++y) memcpy(dst + static_cast<size_t>(y) * cw, out.pU + y * cstride, cw);
    dst += static_cast<size_t>(cw) * ch;
    for (uint32_t y = 0; y < ch; ++y) memcpy(dst + static_cast<size_t>(y) * cw, out.pV + y * cstride, cw);
    ++d.stats.uiFramesDecoded;
    ++d.framesThisSecond;
    // The record points into d.picture, whose buffer the next decoded picture overwrites.
    VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, w, h, d.picture.data.data(), static_cast<uint32_t>(d.picture.data.size())};
    CallHook(d.handle, VIMO_V_HOOK_DECODER_FRAME, &frame);
    RenderFeed(d.handle, d.picture);
}

// Decodes one access unit NAL unit by NAL unit; a refusal of the decoder asks for a key frame.
void DecodeUnit(DecoderObject& d, RtpDepacketizer::Unit& unit) {
    for (const auto& nal : unit.nals) {
        // NAL type 7 is an SPS, and the byte after its header is profile_idc. This scan comes
        // before the key frame check, so the profile is known even from a unit that is then
        // skipped.
        if (nal.second - nal.first >= 2 && (unit.bytes[nal.first] & 0x1f) == 7) d.profile = unit.bytes[nal.first + 1];
    }
    if (d.waitKey && !unit.idr) return;
    // What is taken for decoding is what a recording of this decoder keeps.
    RecorderFeed(d.handle, unit.bytes.data(), unit.bytes.size(), unit.idr);
    const QorLibrary* q = Qor();
    if (q == nullptr || d.qor == nullptr) return;
    // Cleared before decoding, because NeedKey renews the instance only when waitKey is false; a
    // failure inside this very IDR unit thus still gets a fresh decoder.
    if (unit.idr) d.waitKey = false;
    bool failed = false;
    for (const auto& nal : unit.nals) {
        // Each NAL unit is handed over with the four bytes in front of it, so the depacketizer
        // must keep four bytes before each one. A unit at offsets 4 to 104 goes in as 104 bytes
        // from offset 0.
        IQOR264D_INARGS_S in{unit.bytes.data() + nal.first - 4, static_cast<int32_t>(nal.second - nal.first + 4), 1};
        if (in.iStreamSize <= 4) continue;
        IQOR264D_OUTARGS_S out{};
        const uint32_t ret = q->decode(d.qor, &in, &out);
        // Checked before the return code, so a picture completed by a call that also reports an
        // error is still delivered.
        if (out.iFrameReady == 1) Deliver(d, out);
        // QOR264D_ERR_NAL is tolerated and decoding goes on with the next NAL unit; any other
        // error gives up the rest of the access unit.
        if (ret != QOR264D_OK && ret != QOR264D_ERR_NAL) {
            failed = true;
            break;
        }
    }
    if (failed) {
        ++d.stats.uiDecodeErrors;
        NeedKey(d);
    }
}

// Feedback of the far end about what this side's connected encoder sends: PLI and FIR ask for a key frame, TMMBR
// limits the rate (message 408, answered with a TMMBN), TMMBN is taken note of.
void TakeRtcp(DecoderObject& d, const uint8_t* p, size_t length) {
    size_t at = 0;
    while (at + 4 <= length) {
        // The top two bits hold the RTCP version. Anything but 2 ends the walk, though packets
        // earlier in the compound have already been acted on.
        if ((p[at] >> 6) != 2) return;
        wirebytes::Reader head(p + at, length - at);
        head.skip(2);
        // The length field counts 32-bit words less one, so 7 means 32 bytes. The size is at least
        // 4, which guarantees that the loop advances.
        const size_t size = 4 + 4 * size_t{head.be16()};
        if (size > length - at) return;
        const uint8_t fmt = p[at] & 0x1f, type = p[at + 1];
        const uint8_t* b = p + at;
        // Sender and receiver reports carry the far end's report blocks on what this side sends.
        const size_t blocksAt = type == 200 ? 28 : type == 201 ? 8 : 0;
        if (blocksAt != 0 && fmt >= 1 && size >= blocksAt + 24) TakeReportBlock(d, b + blocksAt);
        if (type == 206 && (fmt == 1 || fmt == 4) && size >= 12) {
            if (d.encoder != 0) EncoderRequestKeyFrame(d.encoder);
        } else if (type == 205 && fmt == 3 && size >= 20) {
            // TMMBR: the first entry; bit rate = mantissa << exponent (bit/s).
            wirebytes::Reader tmmbr(b, size);
            tmmbr.skip(16);  // header, the two SSRCs, the entry's SSRC
            const uint32_t word = tmmbr.be32();
            // The word holds a 6-bit exponent, a 17-bit mantissa and 9 bits of overhead, which is
            // not used. Mantissa 64000 with exponent 3 is 512000 bit/s, passed on as 512 kbit/s.
            const uint64_t bps = static_cast<uint64_t>((word >> 9) & 0x1ffff) << (word >> 26);
            uint32_t kbps = static_cast<uint32_t>(std::min<uint64_t>(bps / 1000, UINT32_MAX));
            if (d.encoder != 0) {
                EncoderAssignTmmbr(d.encoder, kbps);
                uint8_t answer[20];
                memcpy(answer, b, 20);
                // 0x84 is version 2 with format 4, a TMMBN. The type byte 205 and the rate word at
                // bytes 16 to 19 stay as copied, so the far end reads back the limit it asked for.
                answer[0] = 0x84;
                wirebytes::Writer w(answer, sizeof answer);
                w.skip(4);
                w.be32(EncoderSsrc(d.encoder));
                w.be32(0);
                // The entry names the owner of the limit, which is the sender of the TMMBR; its
                // SSRC stands at bytes 4 to 7.
                w.be32(wirebytes::Reader(b + 4, 4).be32());
                EncoderSendRtcp(d.encoder, answer, sizeof answer);
            }
            // Posted without a linked encoder too, so the owner can act on the limit itself.
            PostMessage(VIMO_V_MSG_RECV_TMMBR, d.handle, &kbps);
        }
        at += size;
    }
}

// Adds or replaces the decoder's link to an encoder; called with the table lock free.
void Link(const std::shared_ptr<DecoderObject>& d, VIMO_V_HANDLE encoder) {
    std::lock_guard<std::mutex> hold(d->lock);
    d->encoder = encoder;
}

}  // namespace

namespace vimo {

bool DecoderConnectEncoder(VIMO_V_HANDLE decoder, VIMO_V_HANDLE encoder) {
    auto d = Find(decoder);
    if (d == nullptr) return false;
    Link(d, encoder);
    return true;
}

// The exchange waits for the packet in progress, so the old session is no longer in use here when
// it is handed back, and it is then the caller's to free. On false nothing was taken, and the new
// session stays with the caller.
bool DecoderSwapSession(VIMO_V_HANDLE decoder, bool rtcp, void* session, void** previous) {
    auto d = Find(decoder);
    if (d == nullptr) return false;
    std::lock_guard<std::mutex> hold(d->lock);
    void*& slot = rtcp ? d->srtcp : d->srtp;
    *previous = slot;
    slot = session;
    return true;
}

void DecoderDetachEncoder(VIMO_V_HANDLE encoder) {
    std::vector<std::shared_ptr<DecoderObject>> all;
    {
        // The list is copied so that the table lock is not held while waiting for decoders that
        // may be busy with a packet.
        std::lock_guard<std::mutex> hold(TableLock());
        for (auto& entry : Table()) all.push_back(entry.second);
    }
    for (auto& d : all) {
        std::lock_guard<std::mutex> hold(d->lock);
        if (d->encoder == encoder) d->encoder = 0;
    }
}

}  // namespace vimo

extern "C" {

int32_t VIMO_V_Decoder_Create(VIMO_V_HANDLE* phDecoder, uint32_t uiKind, uint32_t uiReserved) {
    (void)uiKind;
    if (phDecoder == nullptr) return VIMO_V_ERR_PARAM;
    if (!EngineStarted()) return VIMO_V_ERR_STATE;
    auto d = std::make_shared<DecoderObject>();
    d->rtcpOnly = uiReserved == VIMO_V_MODE_RTCP_ONLY;
    d->params.uiDecoderType = VIMO_V_DECODER_H264;
    d->params.usCurrentPt = 96;
    d->params.uiMaxWidth = 1920;
    d->params.uiMaxHeight = 1088;
    // The handle registry receives a bare pointer and the table below the owning one. Lookups in
    // this family go through the table.
    d->handle = HandleAdd(Kind::Decoder, d.get());
    {
        std::lock_guard<std::mutex> hold(TableLock());
        Table()[d->handle] = d;
    }
    *phDecoder = d->handle;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_Delete(VIMO_V_HANDLE hDecoder) {
    std::shared_ptr<DecoderObject> d;
    {
        std::lock_guard<std::mutex> hold(TableLock());
        auto it = Table().find(hDecoder);
        if (it == Table().end()) return VIMO_V_ERR_HANDLE;
        d = it->second;
        // Finding and erasing happen under one hold of the lock, so of two threads deleting the
        // same handle only one gets past this point.
        Table().erase(it);
    }
    HandleRemove(hDecoder);
    // `d` is declared before this guard and so destroyed after it: the mutex is unlocked before
    // the object containing it can go.
    std::lock_guard<std::mutex> hold(d->lock);  // a packet in flight ends first
    if (d->qor != nullptr && Qor() != nullptr) Qor()->destroy(d->qor);
    d->qor = nullptr;
    d->started = false;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_Start(VIMO_V_HANDLE hDecoder) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(d->lock);
    if (d->started) return VIMO_V_ERR_STATE;
    // Feedback needs neither the H.264 library nor a decoder instance, so this mode starts without
    // them.
    if (d->rtcpOnly) {
        d->started = true;
        return VIMO_V_OK;
    }
    const QorLibrary* q = Qor();
    if (q == nullptr) return VIMO_V_ERR_UNSUPPORTED;
    Renew(*d);
    if (d->qor == nullptr) return VIMO_V_ERR_NO_MEMORY;
    d->rtp.Reset();
    d->rtp.SetPayloadTypes(d->payloadTypes);
    d->rtp.SetWindow(kReorderPackets, 90 * d->jb.uiMaxJbDepth);
    d->waitKey = true;
    // Lets the first request after a start go out at once instead of being held back by one from
    // an earlier run.
    d->keyRequested = false;
    d->width = d->height = 0;
    d->started = true;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_Stop(VIMO_V_HANDLE hDecoder) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(d->lock);
    if (!d->started) return VIMO_V_ERR_STATE;
    d->started = false;
    if (d->qor != nullptr && Qor() != nullptr) Qor()->destroy(d->qor);
    d->qor = nullptr;
    d->rtp.Reset();
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetParams(VIMO_V_HANDLE hDecoder, const VIMO_V_DECODER_PARAMS* pstParams) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr || pstParams->usCurrentPt > 127) return VIMO_V_ERR_PARAM;
    if (pstParams->uiDecoderType != VIMO_V_DECODER_H264 && pstParams->uiDecoderType != VIMO_V_DECODER_H264_HD)
        return VIMO_V_ERR_UNSUPPORTED;
    std::lock_guard<std::mutex> hold(d->lock);
    const uint8_t pt = static_cast<uint8_t>(pstParams->usCurrentPt);
    // Types add up over successive calls, so a stream may switch between those already set. A full
    // list returns before params is touched, leaving the earlier settings whole.
    if (std::find(d->payloadTypes.begin(), d->payloadTypes.end(), pt) == d->payloadTypes.end()) {
        if (d->payloadTypes.size() >= kMaxPayloadTypes) return VIMO_V_ERR_PARAM;
        d->payloadTypes.push_back(pt);
        d->rtp.SetPayloadTypes(d->payloadTypes);
    }
    d->params = *pstParams;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_GetParams(VIMO_V_HANDLE hDecoder, VIMO_V_DECODER_PARAMS* pstParams) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    *pstParams = d->params;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetJBParam(VIMO_V_HANDLE hDecoder, const VIMO_V_DECODER_JB_PARAMS* pstParams) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    d->jb = *pstParams;
    // The window is in 90 kHz ticks, 90 to the millisecond: a depth of 200 ms is 18000. The cap of
    // 60000 ms keeps the product at 5400000, well inside 32 bits.
    d->rtp.SetWindow(kReorderPackets, 90 * std::min<uint32_t>(pstParams->uiMaxJbDepth, 60000));
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetGRELLParam(VIMO_V_HANDLE hDecoder, uint32_t bEnable,
                                     const VIMO_V_DECODER_GRELL_PARAMS* pstParams) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    d->grellEnable = bEnable;
    d->grell = *pstParams;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetChrParams(VIMO_V_HANDLE hDecoder, const VIMO_V_DECODER_CHR_PARAMS* pstParams) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    d->chr = *pstParams;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetPrivateFecParams(VIMO_V_HANDLE hDecoder, const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS* pstParams) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    d->privateFec = *pstParams;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetArqParams(VIMO_V_HANDLE hDecoder, uint32_t uiLatencyMs) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(d->lock);
    d->arqLatency = uiLatencyMs;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetFirParams(VIMO_V_HANDLE hDecoder, uint32_t uiFirMethod) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    // Method 2 sends a FIR and method 1, the default, a PLI; the choice applies from the next
    // request on.
    if (uiFirMethod != 1 && uiFirMethod != 2) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    d->firMethod = uiFirMethod;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetHighExtAttribute(VIMO_V_HANDLE hDecoder, uint32_t uiAttribute, const void* pValue) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pValue == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    // The attribute decides how much is read from pValue: one byte for 101, four for 102. The
    // memcpy lets the caller's pointer be unaligned.
    if (uiAttribute == 101) {
        d->harqId = *static_cast<const uint8_t*>(pValue);
    } else if (uiAttribute == 102) {
        memcpy(&d->tunnelTmmbr, pValue, sizeof d->tunnelTmmbr);
    } else {
        return VIMO_V_ERR_PARAM;
    }
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_InputPacket(VIMO_V_HANDLE hDecoder, const uint8_t* pPacket, uint32_t uiLength, uint32_t uiKind) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pPacket == nullptr || uiLength == 0 || uiLength > 65535) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    if (!d->started) return VIMO_V_ERR_STATE;
    void* session = uiKind != 0 ? d->srtcp : d->srtp;
    if (session != nullptr) {
        // Protected packets are opened in a copy; one that fails authentication or replay is dropped.
        d->clear.assign(pPacket, pPacket + uiLength);
        int length = static_cast<int>(uiLength);
        // The length goes in as the protected size and comes back as the clear one. A refused
        // packet is only counted and the call still succeeds, as bad network input is no error of
        // the caller.
        if (!DecoderUnprotect(session, uiKind != 0, d->clear.data(), &length) || length <= 0) {
            ++d->stats.uiDroppedPackets;
            return VIMO_V_OK;
        }
        pPacket = d->clear.data();
        uiLength = static_cast<uint32_t>(length);
    }
    if (uiKind != 0) {
        ++d->stats.uiRtcpPackets;
        TakeRtcp(*d, pPacket, uiLength);
        return VIMO_V_OK;
    }
    // In this mode RTP is counted as dropped; feedback was handled above.
    if (d->rtcpOnly) {
        ++d->stats.uiDroppedPackets;
        return VIMO_V_OK;
    }
    ++d->stats.uiRtpPackets;
    const uint64_t now = NowMs();
    // Rolled before the packet is counted, so its bytes and pictures fall in the new second.
    RollSecond(*d, now);
    TakeArrival(*d, pPacket, uiLength, now);
    std::vector<RtpDepacketizer::Unit> units;
    RtpDepacketizer::Result result;
    // Because of reordering, one packet may complete no access unit or several.
    d->rtp.Push(pPacket, uiLength, units, result);
    d->bytesThisSecond += result.payloadBytes;
    d->stats.uiLostPackets += result.lost;
    d->stats.uiDroppedPackets += result.dropped;
    d->stats.ullBytesIn += result.payloadBytes;
    // Comes before the units are decoded: with waitKey set, those from this same call are skipped
    // up to the next IDR rather than decoded against missing references.
    if (result.lost != 0) NeedKey(*d);
    for (auto& unit : units) {
        DecodeUnit(*d, unit);
        // The unit is moved from and must not be read again. The check of units below still works,
        // since the vector keeps its number of elements.
        d->rtp.Recycle(std::move(unit));
    }
    if (d->waitKey && !units.empty()) NeedKey(*d);  // nothing decodable until a key frame: ask (paced)
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_SetAssignedTMMBR(VIMO_V_HANDLE hDecoder, uint32_t uiBitRate) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(d->lock);
    if (d->encoder == 0) return VIMO_V_ERR_STATE;
    // Takes the same path as a TMMBR from the far end, so the value is in kbit/s.
    EncoderAssignTmmbr(d->encoder, uiBitRate);
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_RequestIDR(VIMO_V_HANDLE hDecoder) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(d->lock);
    // Asked by the owner: the feedback goes out now, whatever the pacing of loss-driven requests.
    d->keyRequested = true;
    // Restarts the pacing interval, so a loss within the next second sends no second request.
    // Decoding goes on meanwhile, as waitKey is left alone.
    d->lastRequestMs = NowMs();
    ++d->stats.uiKeyRequests;
    SendKeyRequest(*d);
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_GetStatistics(VIMO_V_HANDLE hDecoder, VIMO_V_DECODER_STATISTICS* pstStats) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstStats == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    *pstStats = d->stats;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_GetSendStatistics(VIMO_V_HANDLE hDecoder, uint32_t uiReserved,
                                         VIMO_V_DECODER_SEND_STATISTICS* pstStats) {
    (void)uiReserved;
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstStats == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    *pstStats = d->send;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_GetRecvStatistics(VIMO_V_HANDLE hDecoder, uint32_t uiReserved,
                                         VIMO_V_DECODER_RECV_STATISTICS* pstStats) {
    (void)uiReserved;
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstStats == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    RollSecond(*d, NowMs());
    VIMO_V_DECODER_RECV_STATISTICS out{};
    out.uiWidth = d->stats.uiWidth;
    out.uiHeight = d->stats.uiHeight;
    out.fFrameRate = static_cast<float>(d->framesLastSecond);
    // Bytes of one second to kbit/s: 125000 bytes give 1000.
    out.uiBitRate = static_cast<uint32_t>(d->bytesLastSecond * 8 / 1000);
    // Expected packets are those received plus those lost: 980 and 20 give a loss of 2 percent.
    // The zero test below covers a decoder that has received nothing yet.
    const uint64_t expected = static_cast<uint64_t>(d->rtp.Received()) + d->stats.uiLostPackets;
    out.fLossPercent = expected == 0 ? 0.0f
                                     : static_cast<float>(static_cast<double>(d->stats.uiLostPackets) * 100.0 /
                                                          static_cast<double>(expected));
    out.uiJitter = static_cast<uint32_t>(d->jitter / 90.0);
    *pstStats = out;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_GetChrStatistics(VIMO_V_HANDLE hDecoder, VIMO_V_DECODER_CHR_STATISTICS* pstStats) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstStats == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    RollSecond(*d, NowMs());
    VIMO_V_DECODER_CHR_STATISTICS out{};
    out.uiFrameRate = d->framesLastSecond;
    out.uiJitter = static_cast<uint32_t>(d->jitter / 90.0);
    out.uiWidth = d->stats.uiWidth;
    out.uiHeight = d->stats.uiHeight;
    out.ullBytesReceived = d->stats.ullBytesIn;
    out.ullRtcpPackets = d->stats.uiRtcpPackets;
    out.ullPacketsReceived = d->stats.uiRtpPackets;
    out.ullPacketsDropped = d->stats.uiDroppedPackets;
    out.ullPacketsLost = d->stats.uiLostPackets;
    out.ullFramesDecoded = d->stats.uiFramesDecoded;
    out.ullDecodeErrors = d->stats.uiDecodeErrors;
    out.ullKeyRequests = d->stats.uiKeyRequests;
    *pstStats = out;
    return VIMO_V_OK;
}

int32_t VIMO_V_Decoder_GetVideoProfileInfo(VIMO_V_HANDLE hDecoder, uint32_t* puiProfile) {
    auto d = Find(hDecoder);
    if (d == nullptr) return VIMO_V_ERR_HANDLE;
    if (puiProfile == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(d->lock);
    // Zero means that no SPS has been seen so far.
    if (d->profile == 0) return VIMO_V_ERR_STATE;
    *puiProfile = d->profile;
    return VIMO_V_OK;
}

}  // extern "C"

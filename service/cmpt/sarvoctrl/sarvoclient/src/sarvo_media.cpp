// The media adapter: one control block with the host's callbacks, the capabilities, the terminal's codec
// information and the channel; every operation on it runs under one lock. The codec send thread reads the screen
// size without that lock: the main thread may hold it while the media service waits for the encoder, and the
// encoder may wait for the send thread.
#include "sarvo_media.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <type_traits>
#include <new>

#include "kelto_os_adapter.h"
#include "sarvo_internal.h"
#include "wirebytes/wire_bytes.h"

namespace {

// The figure is stored in blockSize and logged; allocation uses new and the final wipe uses
// sizeof, so nothing depends on it matching the struct.
constexpr uint32_t kBlockSize = 7744;
// LevelIdc hands this back when no row matches; SarvoCM_SetCommonCaps stores it in usLevel like a
// real level.
constexpr uint32_t kUnsupportedLevel = 203;
// These are the profile numbers of the H.264 stream itself. The terminal's records carry 64 and 8
// for the same two profiles, so a value must be converted before it crosses from one form to the
// other.
constexpr uint8_t kProfileBaseline = 66;
constexpr uint8_t kProfileHigh = 100;

// The share channel's data stream: what the policy chose for the data part.
struct SarvoDataChannel {
    // All three stay 0 until the policy callback has run, and zeros are published to
    // SarvoCM_GetFinalEncParam as they are.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
};

// The control block (one per process).
struct SarvoBasic {
    // 1 selects the audio process's channel; every other value is treated as the share.
    uint32_t moduleType = 0;
    // The screen size, user capability and policy callbacks are called from here with g_blockMutex
    // held. That mutex is not recursive, so a host callback that calls back into a function taking
    // it on the same thread would block itself.
    tagSARVO_S_CALLBACK_EVENT_PROC callbacks{};
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    uint32_t isNew = 0;
    uint32_t deviceType = 0;
    // The same capabilities are kept in two forms: localCaps as the host gave them, transCaps as
    // ConvertToTransport turned them into the terminal's values. Both must be refreshed together.
    tagSARVO_S_USER_SET_MEDIA_CAPS localCaps{};
    tagSARVOIN_S_LOCAL_VIDEO_CAP transCaps{};
    // Meaningful only while sessCreated is true; SarvoCM_MediaSession reports 0 otherwise.
    uint32_t sessId = 0;
    bool sessCreated = false;
    uint32_t micIndex = 0;
    uint32_t speakerIndex = 0;
    // Set only after the channel was both opened and started. g_enc_opened mirrors it for readers
    // without the lock, so the two change together.
    uint32_t bIsEncOpened = 0;
    // The last full codec information. A bandwidth-only message does not replace it, because
    // SarvoCM_UpdateEncResolution runs the policy on it again when the screen changes.
    tagSARVOIN_S_CODEC_INFO codecInfo{};
    // The frame rate right after the policy ran, before the table lowered it. It is the ceiling
    // for AdjustByTable on opening, flow control and frame control.
    uint32_t baseFrameRate = 0;
    // The channel bandwidth as of the last full codec information, before the opening takes its 5
    // percent off; it caps later bandwidth-only messages, and 0 means that no cap is known yet.
    uint32_t dataRate = 0;
    // The last bandwidth-only figure, kept to recognise a repeated message.
    uint32_t uiFlowBdw = 0;
    SarvoDataChannel dataChannel;
    _SessVideoStatistic statistic{};
    // The wanted channel settings, read as audio or video according to enMediaType. The media
    // service gets copies of it when the channel is opened or updated, so a change here has no
    // effect on a running channel until one of those calls.
    tagMEDIA_CHAN_PARAMS chan{};
    // Raw crypto records with keys, filled by SarvoCM_SetIcpAudioCaps and used when the channel
    // opens. They are wiped with the session and again with the block.
    uint8_t sendCrypto[SARVO_ICP_CRYPTO_LEN] = {};
    uint8_t recvCrypto[SARVO_ICP_CRYPTO_LEN] = {};
    uint32_t gain = 0;
    uint32_t micMuted = 0;
    uint32_t speakerMuted = 0;
    uint32_t mtu = 0;
    uint32_t blockSize = 0;
    // Comes with the codec information and acts in three places: it is passed to the policy, picks
    // the frame-rate table, and is configured in the media service on opening.
    uint32_t insertSkip = 0;
    uint32_t emptyFrame = 0;
    // Nothing clears this but a new block, so the output device is reset at most once in the
    // block's life, not once per session.
    uint32_t outputResetDone = 0;
    // Tells a real time in lastIFrame from its zeroed start value. Without it, a first request at
    // second 1 of minute 0 would look like one that follows a forwarded request and would be
    // dropped.
    bool iFrameForwarded = false;
    std::tm lastIFrame{};
};

// Guards the block and the pointer to it. Where both locks are needed, this one is taken first and
// g_finalMutex second; the reverse order could deadlock with PublishLocked.
std::mutex g_blockMutex;
SarvoBasic* g_pstSarvoCtrlBlockList = nullptr;
// Whether this client started the media service (and so ends it) and registered its notify function.
bool g_mediaStarted = false;
// Read by the codec send thread without the block's lock.
std::atomic<SARVO_SCREEN_INFO_FUNC> g_screenSizeFunc{nullptr};
// Copies of the block's screen size, which let SarvoCM_DetectScrnResolution compare sizes without
// the block's lock.
std::atomic<uint32_t> g_encScreenWidth{0};
std::atomic<uint32_t> g_encScreenHeight{0};
std::atomic<bool> g_enc_opened{false};
// The channel's enProtocolType for SarvoCM_VideoProto; 0 stands for H.264 as in the share's
// creation values.
std::atomic<uint32_t> g_videoProtocol{0};
// The final encoder parameters as last published: read by threads that must never wait for the block's lock (the
// upload's send thread asks them per frame while the main thread may hold that lock closing the encoder, which
// waits for the encoder, which waits for the send thread).
std::mutex g_finalMutex;
// False while there is no block; SarvoCM_GetFinalEncParam then fails instead of handing out zeros.
bool g_finalValid = false;
tagSARVO_S_FINAL_ENC_PARAM g_final{};
// The UTC clock of the I-frame throttle (replaceable by tests).
std::atomic<time_t (*)(time_t*)> g_utcClock{&std::time};

// The 32-bit word at an offset of a record of len bytes (in this machine's order, as its maker filled it); 0
// past the end.
uint32_t Word(const uint8_t* record, size_t len, size_t at) {
    wirebytes::Reader r(record, len);
    r.seek(at);
    return r.le32();
}

// The enable word of an ICP crypto record.
bool CryptoEnabled(const uint8_t* record) { return Word(record, SARVO_ICP_CRYPTO_LEN, 4) != 0; }

// With both records zeroed, CryptoEnabled reads 0 for them, so the next session does not open its
// channel with the keys of the previous one.
void WipeKeys(SarvoBasic* b) {
    kelto_memset_s(b->sendCrypto, sizeof(b->sendCrypto), 0, sizeof(b->sendCrypto));
    kelto_memset_s(b->recvCrypto, sizeof(b->recvCrypto), 0, sizeof(b->recvCrypto));
}

// The product is formed in 64 bits, since at 133 percent a 32-bit product would overflow from a
// value of about 32.3 million. The fraction is cut off: 1920 at 133 percent is 2553.6 and gives
// 2553.
uint32_t Scale(uint32_t value, uint32_t percent) {
    return static_cast<uint32_t>(static_cast<uint64_t>(value) * percent / 100u);
}

// There is no check of enMediaType here; the caller must know that the channel carries video.
tagMEDIA_VIDEO_CHAN_PARAMS& Video(tagMEDIA_CHAN_PARAMS& c) { return c.unMediaParam.stVideoParam; }

// The creation values of the audio process's channel: audio both ways, G711A.
void SetAudioCreationValues(tagMEDIA_CHAN_PARAMS* c) {
    // Everything not set below is 0, including the remote address and bSrtp, until
    // SarvoCM_SetIcpAudioCaps replaces the whole channel.
    std::memset(c, 0, sizeof(*c));
    c->enMediaType = MEDIA_TYPE_AUDIO;
    c->enMediaDir = MEDIA_DIR_TXRX;
    c->uiBandwidth = 64;
    tagMEDIA_AUDIO_CHAN_PARAMS& a = c->unMediaParam.stAudioParam;
    // Payload type 8 is RTP's fixed number for A-law G.711. At 8 kHz and 64 kbit/s a 20 ms packet
    // holds 160 samples of one byte each.
    a.enProtocolType = 1;
    a.ulPayloadType = 8;
    a.ulPacketTime = 20;
    a.ulSampleRate = 8;
    // The 6 bytes are the five letters and the terminating zero.
    std::memcpy(a.acCodecName, "G711A", 6);
}

// The creation values of the share channel: second video, send only, H.264 High 4.0 at 1280x720.
void SetShareCreationValues(tagMEDIA_CHAN_PARAMS* c, uint32_t quality) {
    std::memset(c, 0, sizeof(*c));
    c->enMediaType = MEDIA_TYPE_SECOND_VIDEO;
    c->enMediaDir = MEDIA_DIR_TX;
    // The starting bandwidth and the maximum of 2560 below are a 3:4 pair. Once the terminal names
    // a bandwidth, the maximum is computed as 133 percent of it instead, which for 1920 would be
    // 2553.
    c->uiBandwidth = 1920;
    c->bChange = 1;
    tagMEDIA_VIDEO_CHAN_PARAMS& v = Video(*c);
    v.enStreamSrcType = 3;
    v.enProtocolType = 0;
    v.ulPayloadType = 105;
    v.ucProfile = kProfileHigh;
    v.usLevel = 40;
    // Size and frame rate are not only a start: RunPolicy leaves them in force when the policy
    // gives no complete answer.
    v.uiFrameWidth = 1280;
    v.uiFrameHeight = 720;
    v.uiMinDataRate = 10;
    v.uiMaxDataRate = 2560;
    v.uiFrameRate = 10;
    v.uiMinFrameRate = 5;
    // The packet mode starts at 0; SarvoCM_OpenChannel raises it to 1 when the profile is High.
    v.enPacketMode = 0;
    v.uiDataEncQuality = quality;
}

// The transport capabilities before the host sets its own: entries 0 (High) and 3 (Baseline), level 85, 15 fps.
void SetTransportDefaults(tagSARVOIN_S_LOCAL_VIDEO_CAP* t) {
    std::memset(t, 0, sizeof(*t));
    t->head0 = 30000;
    t->head1 = 15;
    t->flags = 1u << 5;
    // Must agree with the number of entries marked as existing below.
    t->ucH264Num = 2;
    const uint8_t profiles[2] = {8, 64};
    const int entries[2] = {0, 3};
    // Entries 1 and 2 keep the zeros of the memset and so count as absent. ConvertToTransport
    // relies on the values set here: a level it cannot express leaves the 85 of entries 0 and 3
    // standing.
    for (int i = 0; i < 2; ++i) {
        tagSARVOIN_S_H264_ENTRY& e = t->entry[entries[i]];
        e.exists = 1;
        e.profile = profiles[i];
        e.payload = 127;
        e.level = 85;
        e.frame_rate = 15;
    }
}

// The user's capabilities in the terminal's form: profile and level as H.241 values; a profile or level the
// terminal's form has no value for keeps the entry's previous one.
void ConvertToTransport(const tagSARVO_S_USER_SET_MEDIA_CAPS& u, tagSARVOIN_S_LOCAL_VIDEO_CAP* t) {
    t->ucH264Num = u.ucH264Num;
    t->reverse_ctrl = u.reverse_ctrl;
    t->data_cap = u.data_cap;
    // All four slots are converted, the absent ones too. A slot with profile 100 and level 40
    // becomes 8 and 85, while one with level 41 gets its profile but keeps the level it had
    // before.
    for (int i = 0; i < 4; ++i) {
        const tagSARVO_S_H264_CAP& in = u.H264_cap[i];
        tagSARVOIN_S_H264_ENTRY& e = t->entry[i];
        e.exists = in.is_exist;
        e.payload = in.H264_payload;
        e.frame_rate = in.H264_frame_rate;
        if (in.H264_profile == kProfileBaseline) e.profile = 64;
        if (in.H264_profile == kProfileHigh) e.profile = 8;
        if (in.H264_level == 31) e.level = 71;
        if (in.H264_level == 40) e.level = 85;
    }
}

// H.241 level value to level_idc (x10); 203 for a value with no level.
uint16_t LevelIdc(uint32_t h241) {
    // Left is the H.241 value, right the level times ten. The search is for equality, not for the
    // nearest level: 71 gives 31, but 80, which lies between two rows, gives the unsupported
    // value.
    static constexpr uint32_t kLevels[][2] = {{15, 10}, {22, 11}, {29, 12}, {36, 13}, {43, 20},
                                              {50, 21}, {57, 22}, {64, 30}, {71, 31}, {78, 32},
                                              {85, 40}, {92, 41}, {99, 42}, {106, 50}, {113, 51}};
    for (const auto& row : kLevels) {
        if (row[0] == h241) return static_cast<uint16_t>(row[1]);
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "unsupport level:%d", static_cast<int32_t>(h241));
    return kUnsupportedLevel;
}

// The block's size and its atomic copies are written together here. If just one side were changed,
// SarvoCM_DetectScrnResolution would compare against a size the block does not hold.
void StoreScreen(SarvoBasic* b, const tagSARVO_S_SCREEN_INFO& screen) {
    b->screenWidth = screen.width;
    b->screenHeight = screen.height;
    g_encScreenWidth = screen.width;
    g_encScreenHeight = screen.height;
}

// The host's policy chooses size and frame rate for the codec information; a policy that gives no size or frame
// rate leaves the channel's.
void RunPolicy(SarvoBasic* b, tagMEDIA_CHAN_PARAMS* chan, SarvoDataChannel* data, const tagSARVOIN_S_CODEC_INFO& info) {
    // Works on the channel and data record it is given, which may be the block's own or trial
    // copies. The screen size, however, goes straight into the block, so a caller that may have to
    // back out must save the old size first.
    if (b->callbacks.pScreenInfoCallBack != nullptr) {
        tagSARVO_S_SCREEN_INFO screen{};
        // The record starts zeroed, so a host that writes nothing into it leaves a stored size of
        // 0x0.
        b->callbacks.pScreenInfoCallBack(&screen);
        StoreScreen(b, screen);
        SARVO_LOG_DATA(SARVO_LOG_INF, "screen size: %ux%u", screen.width, screen.height);
    }
    // Without a policy the channel and the data record stay as they are; only the screen size has
    // been refreshed.
    if (b->callbacks.pAuxEncPolicyCallBack == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "pAuxEncPolicyCallBack [%p] is null", nullptr);
        return;
    }
    tagSARVO_S_S2CCODEC_INFO in{};
    in.proto = info.proto;
    in.level = info.level;
    in.profile = info.profile;
    // The terminal's number is unchecked until here; anything beyond the known formats is passed
    // to the host as SARVO_VIDEO_FMT_NONE.
    in.format = info.format < SARVO_VIDEO_FMT_NONE ? info.format : SARVO_VIDEO_FMT_NONE;
    in.fps = info.fps;
    in.bandwidth = info.bw;
    in.reverse_ctrl = info.reverse_ctrl;
    in.data_cap = info.data_cap;
    // Zeroed first, so that a policy which fills in nothing falls into the branch that keeps the
    // channel's values.
    tagSARVO_S_POLICYCODEC_INFO out{};
    SARVO_LOG_DATA(SARVO_LOG_INF, "pAuxEncPolicyCallBack enter. skip frame:%u", b->insertSkip);
    b->callbacks.pAuxEncPolicyCallBack(&in, b->isNew, b->insertSkip, &out);
    SARVO_LOG_DATA(SARVO_LOG_INF, "pAuxEncPolicyCallBack leave");
    tagMEDIA_VIDEO_CHAN_PARAMS& v = Video(*chan);
    // The three values are taken together or not at all. An answer of 1920x1080 at 0 fps leaves a
    // channel of 1280x720 at 10 fps unchanged, rather than mixing the new size with the old rate.
    if (out.width == 0 || out.height == 0 || out.frame_rate == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "policy gave %ux%u@%u, the channel keeps %ux%u@%u", out.width, out.height,
                       out.frame_rate, v.uiFrameWidth, v.uiFrameHeight, v.uiFrameRate);
    } else {
        v.uiFrameWidth = out.width;
        v.uiFrameHeight = out.height;
        v.uiFrameRate = out.frame_rate;
    }
    // The data part is taken as it comes, zeros included, whichever branch ran above.
    data->width = out.data_width;
    data->height = out.data_height;
    data->frameRate = out.data_frame_rate;
    SARVO_LOG_DATA(SARVO_LOG_INF, "bIsNew:%u, enc %ux%u@%u, data %ux%u@%u", b->isNew, v.uiFrameWidth,
                   v.uiFrameHeight, v.uiFrameRate, data->width, data->height, data->frameRate);
}

// Lowers the frame rate to what the table allows for the picture size and bandwidth, never above the base rate.
void AdjustByTable(const SarvoBasic* b, tagMEDIA_CHAN_PARAMS* chan, uint32_t baseFrameRate) {
    SARVO_LOG_DATA(SARVO_LOG_INF, "skip frame:%u", b->insertSkip);
    // The shared pointer keeps the rows alive for the whole search, even if the configuration lets
    // go of its table meanwhile.
    const std::shared_ptr<const SarvoFrameRows> table =
        b->insertSkip != 0 ? SarvoConfigGetSkipFrameAdjustTable() : SarvoConfigGetFrameAdjustTable();
    if (table == nullptr || table->empty()) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "pstFrameAdjTable null");
        return;
    }
    tagMEDIA_VIDEO_CHAN_PARAMS& v = Video(*chan);
    // Macroblocks are 16x16 pixels, hence 256. The division is over the whole picture and does not
    // round the height up: 1280x720 gives 3600, 1920x1080 gives 8100.
    const uint64_t mbs = static_cast<uint64_t>(v.uiFrameWidth) * v.uiFrameHeight / 256u;
    // The channel counts in kbit/s, the rows in bit/s.
    const uint64_t bw = static_cast<uint64_t>(chan->uiBandwidth) * 1000u;
    // The first match wins, so the order of the rows decides. For 3600 macroblocks at 1500 kbit/s,
    // a row of {3600, 2000000, 8} matches: its size is not above the picture's, and its bandwidth
    // is above the 1500000 available. With a base rate of 10 the result is 8.
    for (uint32_t i = 0; i < table->size(); ++i) {
        const tagSARVO_S_AUXFRAME_ADJ_ROW& row = (*table)[i];
        if (row.uiPicMBs > mbs) continue;
        if (row.uiBandWidth > bw) {
            // The current frame rate plays no part: a match sets the smaller of the row's and the
            // base rate, so a rate reduced at a low bandwidth can rise again when the bandwidth
            // grows. Without a match the rate stays as the caller left it.
            v.uiFrameRate = row.uiFrameRate < baseFrameRate ? row.uiFrameRate : baseFrameRate;
            SARVO_LOG_DATA(SARVO_LOG_INF, "row %u: {%u, %u, %u}", i, row.uiPicMBs, row.uiBandWidth, row.uiFrameRate);
            break;
        }
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "frame rate:%u, bw:%llu, mbs:%llu", v.uiFrameRate,
                   static_cast<unsigned long long>(bw), static_cast<unsigned long long>(mbs));
}

// The capture callback reaches the call-video library's capture thread as it is: one type on both sides.
static_assert(std::is_same_v<SARVO_CAPTURE_FUNC, PFN_MMV_CAPTURE_DATA>, "the capture callback's type");

// The common settings (session 0) serve sessions created later; the open session, made from the common
// settings of its time, takes them too. Called with the block's lock held.
uint32_t SetSecondVideoCaps(const SarvoBasic* b, uint32_t mask, SARVO_CAPTURE_FUNC capture, SARVO_AUX_DATA_FUNC hook) {
    // The zeroed record addresses session 0. The mask says which pointer is meant: callers pass
    // 0x40 with the capture function and 0x80 with the encoder hook, and null for the other one.
    tagMEDIA_SECOND_VIDEO_CAPS caps{};
    caps.uiParamMask = 1;
    caps.stSecondVideoDevice.uiParamMask = mask;
    caps.stSecondVideoDevice.pCaptureFunc = capture;
    caps.stSecondVideoDevice.pSarvoAuxSendFunc = hook;
    int32_t ret = MEDIA_SetSecondVideoCaps(&caps);
    // The open session is addressed only after the common settings were accepted. If this second
    // call fails, the error is returned although the common settings have already changed.
    if (ret == 0 && b->sessCreated) {
        caps.m_uiSsd = b->sessId;
        ret = MEDIA_SetSecondVideoCaps(&caps);
    }
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SetSecondVideoCaps failed[%d]!", ret);
        return static_cast<uint32_t>(ret);
    }
    return SARVO_OK;
}

uint32_t CloseLocked(SarvoBasic* b) {
    // Closing a closed channel succeeds, so callers need not check the state first.
    if (b->bIsEncOpened == 0) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo enc had closed");
        return SARVO_OK;
    }
    const uint32_t type = b->chan.enMediaType;
    const uint32_t dir = b->chan.enMediaDir;
    int32_t ret = MEDIA_StopChannel(b->sessId, type, dir);
    // A failed stop is only logged; the close is still tried.
    if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_StopChannel failed[%d]!", ret);
    ret = MEDIA_CloseChannel(b->sessId, type, dir);
    // The flags stay set when the close fails, so a later call tries again instead of reporting
    // the channel as already closed.
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_CloseChannel failed[%d]!", ret);
        return static_cast<uint32_t>(ret);
    }
    b->bIsEncOpened = 0;
    g_enc_opened = false;
    return SARVO_OK;
}

uint32_t DeleteLocked(SarvoBasic* b, uint32_t sessId) {
    // An id other than the current one is treated as already deleted and reported as success; the
    // open session is not touched.
    if (!b->sessCreated || sessId != b->sessId) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "MediaSess had been deleted![%u][%u]", sessId, b->sessId);
        return SARVO_OK;
    }
    // The channel goes before the session that holds it. The result is not used: the session is
    // deleted even if the close reported an error.
    CloseLocked(b);
    SARVO_LOG_DATA(SARVO_LOG_INF, "MEDIA_DeleteSession:%u", sessId);
    int32_t ret = MEDIA_DeleteSession(sessId);
    // On failure the session stays recorded with its id and keys, so the deletion can be repeated.
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_DeleteSession failed[%d]!", ret);
        return SARVO_ERR;
    }
    b->sessCreated = false;
    b->sessId = 0;
    WipeKeys(b);
    return SARVO_OK;
}

uint32_t UpdateLocked(SarvoBasic* b, uint32_t sessId) {
    b->chan.bChange = 1;
    // The service is handed a copy, so whatever it may write into the record does not reach the
    // block.
    tagMEDIA_CHAN_PARAMS copy = b->chan;
    int32_t ret = MEDIA_UpdateChannel(sessId, &copy);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_UpdateChannel failed[%d]!", ret);
        return static_cast<uint32_t>(ret);
    }
    return SARVO_OK;
}

// Publishes what SarvoCM_GetFinalEncParam reads; called with the block's lock held after every change.
void PublishLocked(const SarvoBasic* b) {
    // This is the place where both locks are held at once, the block's lock outside and this one
    // inside. It covers just a few assignments, so readers wait briefly at most.
    std::lock_guard<std::mutex> lock(g_finalMutex);
    g_finalValid = b != nullptr;
    // Cleared first, so that publishing null leaves no parameters of the former block behind.
    g_final = {};
    if (b == nullptr) return;
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = b->chan.unMediaParam.stVideoParam;
    g_final.width = v.uiFrameWidth;
    g_final.height = v.uiFrameHeight;
    g_final.frame_rate = v.uiFrameRate;
    // Translates the channel's 0 to the 2 that the terminal's codec information uses for the same
    // protocol, and anything else to 6. SarvoCM_VideoProto uses the same mapping.
    g_final.video_proto = v.enProtocolType == 0 ? 2 : 6;
    g_final.data_frame_rate = b->dataChannel.frameRate;
    g_final.data_width = b->dataChannel.width;
    g_final.data_height = b->dataChannel.height;
    g_final.screen_width = b->screenWidth;
    g_final.screen_height = b->screenHeight;
}

// To be called with g_blockMutex held; the pointer is good only as long as the lock is kept,
// because SarvoCM_MediaServiceUnInit deletes the block.
SarvoBasic* BlockOrLog() {
    SarvoBasic* b = g_pstSarvoCtrlBlockList;
    if (b == nullptr) SARVO_LOG_DATA(SARVO_LOG_ERR, "pstSarvoBasic null");
    return b;
}

}  // namespace

// ---- Start and end ----

uint32_t SarvoCM_MediaServiceInit(uint32_t moduleType) {
    // A host that runs the message layer itself owns the media service too.
    if (SarvoClientRunsMsgProc()) {
        _MediaInit init{};
        // The audio process switches on audio alone, the share switches on video and data.
        if (moduleType == 1) {
            init.ulAudioSwitch = 1;
        } else {
            init.ulVideoSwitch = 1;
            init.ulDataSwitch = 1;
        }
        int32_t ret = MEDIA_Init(&init);
        if (ret != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Init failed[%d]!", ret);
            return SARVO_ERR;
        }
        ret = MEDIA_SetNotifyCallback(MediaCallBackFunc, nullptr);
        if (ret != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SetNotifyCallback failed[%d]!", ret);
            // g_mediaStarted is not yet set at this point, so the later shutdown would not end the
            // service; it has to be undone here.
            MEDIA_Uninit();
            return SARVO_ERR;
        }
        g_mediaStarted = true;
    }
    // Taken only after the service has started, because its notify thread may already call
    // MediaCallBackFunc, which takes this lock for one of its events.
    std::lock_guard<std::mutex> lock(g_blockMutex);
    // A repeated call keeps the existing block with its session and callbacks, but sets the module
    // type and the starting values below again.
    if (g_pstSarvoCtrlBlockList == nullptr) {
        g_pstSarvoCtrlBlockList = new (std::nothrow) SarvoBasic;
        if (g_pstSarvoCtrlBlockList == nullptr) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "sarvo ctrl block malloc failed!");
            // The service was started for this block, so it is ended again when there is no
            // memory. If the host owns the service, g_mediaStarted is false and it is left alone.
            if (g_mediaStarted) {
                MEDIA_SetNotifyCallback(nullptr, nullptr);
                MEDIA_Uninit();
                g_mediaStarted = false;
            }
            return SARVO_ERR;
        }
    }
    SarvoBasic* b = g_pstSarvoCtrlBlockList;
    b->moduleType = moduleType;
    b->blockSize = kBlockSize;
    SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo ctrl block mem size:%u", b->blockSize);
    if (moduleType == 1) {
        SetAudioCreationValues(&b->chan);
    } else {
        // The largest allowed MTU holds until SarvoCM_MTUControl sets a smaller one.
        b->mtu = SARVO_MEDIA_MTU_MAX;
        SetTransportDefaults(&b->transCaps);
    }
    PublishLocked(b);
    return SARVO_OK;
}

uint32_t SarvoCM_MediaServiceUnInit() {
    // Its frame-rate report timer goes with the encoder.
    MediaCloseEncoder();
    {
        // The lock is held for the deletion of the session and released before the media service
        // ends. A notify call waiting for the lock during MEDIA_Uninit could otherwise keep the
        // service from finishing.
        std::lock_guard<std::mutex> lock(g_blockMutex);
        SarvoBasic* b = g_pstSarvoCtrlBlockList;
        if (b != nullptr && b->sessCreated) DeleteLocked(b, b->sessId);
    }
    // The media service ends before the block goes: its notify thread may still be calling back until then.
    if (g_mediaStarted) {
        int32_t ret = MEDIA_Uninit();
        if (ret != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Uninit failed[%d]!", ret);
        } else {
            SARVO_LOG_DATA(SARVO_LOG_INF, "MEDIA_Uninit ok");
        }
        MEDIA_SetNotifyCallback(nullptr, nullptr);
        g_mediaStarted = false;
    }
    SarvoCM_CloseMediaLogs();
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = g_pstSarvoCtrlBlockList;
    // The pointer is cleared under the lock before the block is deleted, so a caller that was
    // waiting for the lock finds null and gets an error, not freed memory.
    g_pstSarvoCtrlBlockList = nullptr;
    PublishLocked(nullptr);
    // The copies outside the block are reset by hand, since they would otherwise outlive it and
    // show the old state to threads that do not take the lock.
    g_screenSizeFunc = nullptr;
    g_encScreenWidth = 0;
    g_encScreenHeight = 0;
    g_enc_opened = false;
    g_videoProtocol = 0;
    if (b != nullptr) {
        // The block holds keys and the host's callbacks, so it is overwritten before its memory is
        // given back.
        kelto_memset_s(b, sizeof(*b), 0, sizeof(*b));
        delete b;
    }
    return SARVO_OK;
}

// ---- Capabilities ----

uint32_t SarvoCM_SetCallBackEvents(const tagSARVO_S_CALLBACK_EVENT_PROC* proc) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr || proc == nullptr) return SARVO_ERR;
    // The record is copied, so the host need not keep it. This call must come before
    // SarvoCM_SetLocalCapsEX, which needs the user capability callback, and before the policy is
    // to be used.
    b->callbacks = *proc;
    // The send thread calls this function through the atomic copy. Changing
    // callbacks.pScreenInfoCallBack without it would leave that thread with the old function.
    g_screenSizeFunc = proc->pScreenInfoCallBack;
    SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo ScrnCapture:%p ScrnSize:%p UserSetCaps:%p AuxEncPolicy:%p",
                   reinterpret_cast<void*>(proc->pCaptureCallBack), reinterpret_cast<void*>(proc->pScreenInfoCallBack),
                   reinterpret_cast<void*>(proc->pUserSetCapsCallBack),
                   reinterpret_cast<void*>(proc->pAuxEncPolicyCallBack));
    return SARVO_OK;
}

uint32_t SarvoCM_SetLocalCaps(const tagSARVO_S_LOCAL_VIDEO_CAP* caps) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = g_pstSarvoCtrlBlockList;
    if (caps == nullptr || b == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid params![%p][%p]", static_cast<const void*>(caps),
                       static_cast<void*>(b));
        return SARVO_ERR;
    }
    // Replaces two of the host's callbacks; the user capability and policy callbacks stay as
    // SarvoCM_SetCallBackEvents set them.
    b->callbacks.pCaptureCallBack = caps->pCaptureCallBack;
    b->callbacks.pScreenInfoCallBack = caps->pScreenInfoCallBack;
    g_screenSizeFunc = caps->pScreenInfoCallBack;
    static_assert(sizeof(tagSARVO_S_USER_SET_MEDIA_CAPS) == 548, "user capabilities are 548 bytes");
    // Copies the front of the host's larger record, so that record must begin with exactly the
    // fields of tagSARVO_S_USER_SET_MEDIA_CAPS. The assertion above fixes the length, not the
    // order of the fields.
    std::memcpy(&b->localCaps, caps, sizeof(b->localCaps));
    ConvertToTransport(b->localCaps, &b->transCaps);
    return SetSecondVideoCaps(b, 0x40, caps->pCaptureCallBack, nullptr);
}

uint32_t SarvoCM_SetLocalCapsEX(uint32_t isNew) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = g_pstSarvoCtrlBlockList;
    if (b == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid params![%p]", nullptr);
        return SARVO_ERR;
    }
    if (b->callbacks.pUserSetCapsCallBack == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "pUserSetCapsCallBack is null![%p]", nullptr);
        return SARVO_ERR;
    }
    tagSARVO_S_USER_SET_MEDIA_CAPS caps{};
    SARVO_LOG_DATA(SARVO_LOG_INF, "get UserSetMediaCaps enter bIsNew[%u]", isNew);
    // Runs with the block's lock held. The record is zeroed beforehand, so a callback that fills
    // in nothing yields capabilities with no existing entry.
    b->callbacks.pUserSetCapsCallBack(&caps, isNew);
    SARVO_LOG_DATA(SARVO_LOG_INF, "get UserSetMediaCaps leave bIsNew[%u] bw is %u", isNew, caps.band_width);
    const tagSARVO_S_H264_CAP& h = caps.H264_cap[0];
    SARVO_LOG_DATA(SARVO_LOG_INF, "H264[0] exist:%u profile:%u level:%u payload:%u fps:%u %ux%u", h.is_exist,
                   h.H264_profile, h.H264_level, h.H264_payload, h.H264_frame_rate, h.width, h.height);
    SARVO_LOG_DATA(SARVO_LOG_INF, "data_cap %ux%u@%u", caps.data_cap.width, caps.data_cap.height,
                   caps.data_cap.frame_rate);
    b->localCaps = caps;
    ConvertToTransport(b->localCaps, &b->transCaps);
    // Uses the capture function stored earlier by SarvoCM_SetCallBackEvents or
    // SarvoCM_SetLocalCaps; the capability callback does not supply one.
    return SetSecondVideoCaps(b, 0x40, b->callbacks.pCaptureCallBack, nullptr);
}

uint32_t SarvoCM_RegisterSarvoAuxDataCallback(SARVO_AUX_DATA_FUNC hook) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    // Null is refused, so this function can replace a hook but not remove it.
    if (hook == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "no encoder hook");
        return SARVO_ERR;
    }
    return SetSecondVideoCaps(b, 0x80, nullptr, hook);
}

uint32_t SarvoCM_GetLocalCaps(uint32_t, tagSARVOIN_S_LOCAL_VIDEO_CAP* out) {
    if (out == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid params null");
        return SARVO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    *out = b->transCaps;
    return SARVO_OK;
}

uint32_t SarvoCM_SetDeviceType(uint32_t type) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    b->deviceType = type;
    SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo clt device type:%d", static_cast<int32_t>(type));
    return SARVO_OK;
}

// ---- Sessions ----

uint32_t SarvoCM_CreateSession(const char* sessText, uint32_t* sessId) {
    if (sessText == nullptr || sessId == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid param[%p][%p]!", static_cast<const void*>(sessText),
                       static_cast<void*>(sessId));
        return SARVO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    // There is one session at a time. A second creation gets the existing id, and the channel's
    // settings are not reset.
    if (b->sessCreated) {
        // The id is given again, so that no caller holds a stale one.
        SARVO_LOG_DATA(SARVO_LOG_INF, "MediaSess had created:%u", b->sessId);
        *sessId = b->sessId;
        return SARVO_OK;
    }
    uint32_t id = 0;
    int32_t ret = MEDIA_CreateSession(0, 3, 0, &id);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_CreateSession failed[%d]!", ret);
        return SARVO_ERR;
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "media session %u created", id);
    b->sessId = id;
    b->sessCreated = true;
    // A new session starts from the creation values, so bandwidth, size and protocol of the
    // previous session's channel do not carry over.
    if (b->moduleType == 1) {
        SetAudioCreationValues(&b->chan);
    } else {
        // The configured encoder quality outlives sessions.
        const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
        // Points into the local copy, which lives until the end of this branch. Without a
        // configuration the quality is 0.
        const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
        SetShareCreationValues(&b->chan, cfg != nullptr ? cfg->uiEncQuality : 0);
        g_videoProtocol = Video(b->chan).enProtocolType;
    }
    std::memset(&b->statistic, 0, sizeof(b->statistic));
    PublishLocked(b);
    *sessId = id;
    return SARVO_OK;
}

uint32_t SarvoCM_DeleteSession(uint32_t sessId) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    return DeleteLocked(b, sessId);
}

uint32_t SarvoCM_MediaSession() {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = g_pstSarvoCtrlBlockList;
    // 0 stands for no session; SarvoCM_MediaEvent depends on that when it compares ids.
    return b != nullptr && b->sessCreated ? b->sessId : 0;
}

// ---- The terminal's codec information ----

uint32_t SarvoCM_ReadCodecInfo(const uint8_t* data, uint32_t len, tagSARVOIN_S_CODEC_INFO* out) {
    if (out == nullptr) return SARVO_ERR_INVALID_PARAM;
    // Zeroed before any check of the data, so the output is defined on failure too, and the fields
    // a short record does not reach read as 0.
    std::memset(out, 0, sizeof(*out));
    if (data == nullptr || len == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "no codec information");
        return SARVO_ERR_INVALID_PARAM;
    }
    if (len != SARVO_CODEC_INFO_LEN) {
        SARVO_LOG_DATA(SARVO_LOG_WAR, "codec information of %u bytes, %u read", len,
                       len < SARVO_CODEC_INFO_LEN ? len : SARVO_CODEC_INFO_LEN);
    }
    // The shorter of the two lengths is copied: a 20-byte record fills the first 20 bytes, and of
    // a longer one the surplus is ignored. The bytes are taken over unchanged, so the record must
    // already be in this machine's layout.
    std::memcpy(out, data, len < SARVO_CODEC_INFO_LEN ? len : SARVO_CODEC_INFO_LEN);
    return SARVO_OK;
}

uint32_t SarvoCM_SetCommonCaps(uint32_t sessId, uint32_t isNew, const tagSARVOIN_S_CODEC_INFO* info,
                               uint32_t* isGoPolicy) {
    if (isGoPolicy == nullptr || info == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "pbIsGoPolicy null");
        return SARVO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    SARVO_LOG_DATA(SARVO_LOG_INF,
                   "ssd:%u proto:%u level:%u profile:%u format:%u fps:%u bw:%u skip:%u empty:%u reverse:%u "
                   "data %ux%u@%u",
                   sessId, info->proto, info->level, info->profile, info->format, info->fps, info->bw,
                   info->insert_skip_frame, info->enable_empty_frame, info->reverse_ctrl, info->data_cap.width,
                   info->data_cap.height, info->data_cap.frame_rate);
    // Checked before anything is stored, so refused information leaves the block as it was.
    if (info->bw > SARVO_MEDIA_MAX_KBPS) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "bandwidth %u kbit/s refused", info->bw);
        return SARVO_ERR_INVALID_PARAM;
    }
    // These three are taken from both kinds of message, the bandwidth-only one included.
    b->insertSkip = info->insert_skip_frame;
    b->emptyFrame = info->enable_empty_frame;
    b->isNew = isNew;
    tagMEDIA_CHAN_PARAMS& c = b->chan;
    tagMEDIA_VIDEO_CHAN_PARAMS& v = Video(c);
    // No frame rate and no profile but a bandwidth marks a bandwidth-only message. It changes the
    // rates alone and skips the policy, which the caller learns from the 0 in isGoPolicy. Nothing
    // needs publishing, as the published record holds no bandwidth.
    if (info->fps == 0 && info->profile == 0 && info->bw != 0) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "ssd:%u, sec ctrl bw:%u uiFlowBdw:%u", sessId, info->bw, b->uiFlowBdw);
        if (info->bw == b->uiFlowBdw) {
            SARVO_LOG_DATA(SARVO_LOG_INF, "datarate no change %u %u", info->bw, b->uiFlowBdw);
        } else {
            // With a dataRate of 1500, a message of 2000 gives a bandwidth of 1500 but a maximum
            // of 2660, because the maximum is taken from the terminal's figure. A message of 1000
            // gives 1000 and 1330.
            b->uiFlowBdw = info->bw;
            v.uiMaxDataRate = Scale(info->bw, 133);
            // No full information yet: nothing caps the terminal's figure.
            c.uiBandwidth = b->dataRate != 0 && b->dataRate < info->bw ? b->dataRate : info->bw;
            SARVO_LOG_DATA(SARVO_LOG_INF, "sec control frame rate:%u, bw:%u", v.uiFrameRate, c.uiBandwidth);
        }
        *isGoPolicy = 0;
        return SARVO_OK;
    }
    b->codecInfo = *info;
    // The terminal's 2 and 1 become the channel's 0 and 1. Any other number is logged and the
    // channel keeps the protocol it had.
    if (info->proto == 2) {
        v.enProtocolType = 0;
    } else if (info->proto == 1) {
        v.enProtocolType = 1;
    } else {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "unsupport protocal[%u]!", info->proto);
    }
    g_videoProtocol = v.enProtocolType;
    // The terminal sends the H.241 value: 71 becomes 31, 85 becomes 40.
    v.usLevel = LevelIdc(info->level);
    SARVO_LOG_DATA(SARVO_LOG_INF, "Level:%u, %u", info->level, v.usLevel);
    if (info->profile == 64) {
        v.ucProfile = kProfileBaseline;
    } else if (info->profile == 8) {
        v.ucProfile = kProfileHigh;
    } else {
        SARVO_LOG_DATA(SARVO_LOG_WAR, "profile %u kept as %u", info->profile, v.ucProfile);
    }
    // A bandwidth of 0 means none was given; the channel then keeps its current bandwidth and
    // maximum.
    if (info->bw != 0) {
        c.uiBandwidth = info->bw;
        v.uiMaxDataRate = Scale(info->bw, 133);
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "daterate avg:%u, max:%u", c.uiBandwidth, v.uiMaxDataRate);
    // Works directly on the block's channel, after protocol, level and profile are set, so the
    // policy's size and frame rate come last.
    RunPolicy(b, &c, &b->dataChannel, b->codecInfo);
    // Both are recorded after the policy and before the table or the opening changes the channel:
    // they are the reference the later reductions are measured against.
    b->dataRate = c.uiBandwidth;
    b->baseFrameRate = v.uiFrameRate;
    PublishLocked(b);
    *isGoPolicy = 1;
    return SARVO_OK;
}

uint32_t SarvoCM_GetFinalEncParam(tagSARVO_S_FINAL_ENC_PARAM* out) {
    if (out == nullptr) return SARVO_ERR;
    // Takes only this lock and never the block's, which is what lets the send thread ask while the
    // main thread is closing the encoder.
    std::lock_guard<std::mutex> lock(g_finalMutex);
    if (!g_finalValid) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "pstSarvoBasic null");
        return SARVO_ERR;
    }
    *out = g_final;
    // An unsupported protocol is only logged; the parameters are handed out and the call succeeds.
    if (out->video_proto != 2) SARVO_LOG_DATA(SARVO_LOG_ERR, "unsupport sarvo aux proto!");
    return SARVO_OK;
}

uint32_t SarvoCM_GetChannelParams(tagMEDIA_CHAN_PARAMS* out) {
    if (out == nullptr) return SARVO_ERR;
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    *out = b->chan;
    return SARVO_OK;
}

uint32_t SarvoCM_GetRealTimeFrameRate(uint32_t sessId, tagSARVO_S_ENC_PARAMS_REPORT* report) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    // The result is 1 here as at the end; without a block the report is left untouched.
    if (b == nullptr || report == nullptr) return 1;
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = Video(b->chan);
    // A failed query clears the statistics, so that an older measurement is not reported as
    // current and the configured rate below is used.
    if (MEDIA_GetSessVideoStatistic(sessId, &b->statistic) != 0) std::memset(&b->statistic, 0, sizeof(b->statistic));
    uint32_t frameRate = b->statistic.stData.uiEncFramerate;
    // The encoder's measured rate is preferred; 0, as before the first frames, falls back to the
    // channel's rate.
    report->frame_rate = frameRate != 0 ? frameRate : v.uiFrameRate;
    report->width = v.uiFrameWidth;
    report->height = v.uiFrameHeight;
    report->format = SARVO_VIDEO_FMT_NONE;
    // Row 0 counts as no match.
    for (uint32_t i = 1; i < SARVO_VIDEO_FMT_NUM; ++i) {
        if (g_astH264FmtPixel[i].width == v.uiFrameWidth && g_astH264FmtPixel[i].height == v.uiFrameHeight) {
            report->format = i;
            break;
        }
    }
    if (report->format == SARVO_VIDEO_FMT_NONE) SARVO_LOG_DATA(SARVO_LOG_ERR, "Format err!");
    report->data_frame_rate = 0;
    report->data_width = 0;
    report->data_height = 0;
    report->screen_width = b->screenWidth;
    report->screen_height = b->screenHeight;
    return 1;
}

// ---- The channel ----

uint32_t SarvoCM_OpenChannel(uint32_t sessId, uint32_t adjust) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR_NOT_READY;
    // An open channel is left alone: the crypto, bandwidth and configuration steps below do not
    // run a second time.
    if (b->bIsEncOpened != 0) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo enc had opened");
        return SARVO_OK;
    }
    tagMEDIA_CHAN_PARAMS& c = b->chan;
    const bool share = c.enMediaType == MEDIA_TYPE_SECOND_VIDEO;
    const auto protocol = static_cast<uint8_t>(share ? Video(c).enProtocolType
                                                     : c.unMediaParam.stAudioParam.enProtocolType);
    // Each direction has its own record and is enabled separately, so one side alone can be
    // encrypted. This comes before MEDIA_OpenChannel, so the keys are in place when the channel
    // starts.
    for (uint32_t dir : {static_cast<uint32_t>(MEDIA_DIR_TX), static_cast<uint32_t>(MEDIA_DIR_RX)}) {
        const uint8_t* record = dir == MEDIA_DIR_TX ? b->sendCrypto : b->recvCrypto;
        if (!CryptoEnabled(record)) continue;
        // The 80 bytes lead the media service's crypto record.
        _MEDIA_CRYPTO_PARAMS crypto{};
        std::memcpy(&crypto, record, SARVO_ICP_CRYPTO_LEN);
        SARVO_LOG_DATA(SARVO_LOG_INF, "%s", dir == MEDIA_DIR_TX ? "MEDIA_DIR_TX" : "MEDIA_DIR_RX");
        MEDIA_SetCryptoInfo(sessId, c.enMediaType, dir, protocol, &crypto);
        // The local copy holds the keys as well and is wiped before it leaves scope.
        kelto_memset_s(&crypto, sizeof(crypto), 0, sizeof(crypto));
    }
    if (share) {
        tagMEDIA_VIDEO_CHAN_PARAMS& v = Video(c);
        if (v.ucProfile == kProfileHigh) v.enPacketMode = 1;
        SARVO_LOG_DATA(SARVO_LOG_INF, "enPacketMode:%d uiBandwidth:%u", static_cast<int32_t>(v.enPacketMode),
                       c.uiBandwidth);
        // Must run before the bandwidth is lowered below, since the table is searched with the
        // full figure; after the 5 percent cut a different row could match.
        if (adjust != 0) AdjustByTable(b, &c, b->baseFrameRate);
        // Room for the transport's overhead; every opening lowers them again.
        c.uiBandwidth = Scale(c.uiBandwidth, 95);
        // A bandwidth of 2000 with a maximum of 2660 opens as 1900 and 2527. Closing and opening
        // again without new figures would give 1805 and 2400.
        v.uiMaxDataRate = Scale(v.uiMaxDataRate, 95);
        c.bChange = 1;
        _MediaConfig config{};
        config.ulFlags = 0x4;
        config.stSecondVideo.ulFlags = 0x20000;
        config.stSecondVideo.ulInsertSkipFrame = b->insertSkip;
        SARVO_LOG_DATA(SARVO_LOG_INF, "inSetInsertSkipFrame:%u", b->insertSkip);
        int32_t ret = MEDIA_Config(&config);
        if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Config Error %d, when set insert skip frame", ret);
        // The flag is replaced, not added to, so the second call names only the empty-frame
        // setting. A failure of either setting is logged and the opening goes on.
        config.stSecondVideo.ulFlags = 0x40000;
        config.stSecondVideo.ulEmptyFrame = b->emptyFrame;
        SARVO_LOG_DATA(SARVO_LOG_INF, "SarvoCM_SetEmptyFrame:%u", b->emptyFrame);
        ret = MEDIA_Config(&config);
        if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Config Error %d, when set empty frame", ret);
    } else {
        SARVO_LOG_DATA(SARVO_LOG_INF, "enPacketMode:%d uiBandwidth:%u", 0, c.uiBandwidth);
    }
    // Published before the service opens the channel, so a thread that asks for the parameters
    // during the opening already sees the frame rate the table chose.
    PublishLocked(b);
    tagMEDIA_CHAN_PARAMS copy = c;
    int32_t ret = MEDIA_OpenChannel(sessId, &copy);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_OpenChannel failed[%d]!", ret);
        return SARVO_ERR;
    }
    ret = MEDIA_StartChannel(sessId, c.enMediaType, c.enMediaDir);
    if (ret != 0) {
        // bIsEncOpened is still 0 here, so CloseLocked would skip this channel; it has to be
        // closed on the spot.
        MEDIA_CloseChannel(sessId, c.enMediaType, c.enMediaDir);
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_StartChannel failed[%d]!", ret);
        return SARVO_ERR;
    }
    // Set last, when the channel really runs; the update and MTU calls and the handling of failed
    // starts rely on it.
    b->bIsEncOpened = 1;
    g_enc_opened = true;
    return SARVO_OK;
}

uint32_t SarvoCM_CloseChannel(uint32_t) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    // The caller's session id is not looked at; the channel of the block's own session is closed.
    return CloseLocked(b);
}

bool SarvoCM_IsEncOpened() { return g_enc_opened.load(); }

uint32_t SarvoCM_VideoProto() {
    if (g_videoProtocol.load() == 0) return 2;
    SARVO_LOG_DATA(SARVO_LOG_ERR, "unsupport sarvo aux proto!");
    return 6;
}

uint32_t SarvoCM_UpdateChannel(uint32_t sessId) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    // Reported as success: the settings are kept in the block and go out with the next opening.
    if (b->bIsEncOpened == 0) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "pstSarvoBasic->bIsEncOpened is false");
        return SARVO_OK;
    }
    b->chan.bChange = 1;
    tagMEDIA_CHAN_PARAMS copy = b->chan;
    int32_t ret = MEDIA_UpdateChannel(sessId, &copy);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_UpdateChannel failed! lRet:%u", static_cast<uint32_t>(ret));
        return SARVO_ERR;
    }
    return SARVO_OK;
}

uint32_t SarvoCM_UpdateEncResolution(uint32_t sessId, uint32_t adjust) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    // The policy works on copies, and the block takes the result only after the service has
    // accepted it, so a failed update leaves the channel's settings as they were.
    tagMEDIA_CHAN_PARAMS copy = b->chan;
    SarvoDataChannel data = b->dataChannel;
    // Saved because RunPolicy stores the new screen size in the block even when the update fails
    // afterwards.
    const uint32_t oldWidth = b->screenWidth;
    const uint32_t oldHeight = b->screenHeight;
    RunPolicy(b, &copy, &data, b->codecInfo);
    // The ceiling is the rate the policy has just given, not baseFrameRate, which belongs to the
    // last codec information.
    if (adjust != 0) AdjustByTable(b, &copy, Video(copy).uiFrameRate);
    copy.bChange = 1;
    int32_t ret = MEDIA_UpdateChannel(sessId, &copy);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_UpdateChannel failed! lRet:%u", static_cast<uint32_t>(ret));
        // The old size stays the encoder's, so that the change is seen (and tried) again.
        StoreScreen(b, tagSARVO_S_SCREEN_INFO{oldWidth, oldHeight});
        PublishLocked(b);
        return SARVO_ERR;
    }
    tagMEDIA_VIDEO_CHAN_PARAMS& v = Video(b->chan);
    // Size and frame rate are the fields the policy and the table can change, so copying these
    // three back is enough.
    v.uiFrameWidth = Video(copy).uiFrameWidth;
    v.uiFrameHeight = Video(copy).uiFrameHeight;
    v.uiFrameRate = Video(copy).uiFrameRate;
    b->dataChannel = data;
    PublishLocked(b);
    return SARVO_OK;
}

uint32_t SarvoCM_FlowControl(uint32_t sessId, uint32_t rate, uint32_t adjust) {
    if (rate == 0 || rate > SARVO_MEDIA_MAX_KBPS) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "bandwidth %u kbit/s refused", rate);
        return SARVO_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    tagMEDIA_CHAN_PARAMS& c = b->chan;
    // Compared with the channel's current figure, which an opening has lowered: after opening with
    // 2000 the channel holds 1900, so a request for 1900 counts as unchanged and one for 2000 does
    // not.
    if (rate == c.uiBandwidth) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "datarate no change %u %u", rate, c.uiBandwidth);
        return SARVO_OK;
    }
    // The rate is used in full, without the 5 percent taken off on opening: 1500 gives a bandwidth
    // of 1500 and a maximum of 1995.
    Video(c).uiMaxDataRate = Scale(rate, 133);
    SARVO_LOG_DATA(SARVO_LOG_INF, "uiMaxDataRate[%u]!", Video(c).uiMaxDataRate);
    c.uiBandwidth = rate;
    // The bandwidth must be set first, because the table is searched with it.
    if (adjust != 0) AdjustByTable(b, &c, b->baseFrameRate);
    PublishLocked(b);
    return UpdateLocked(b, sessId);
}

uint32_t SarvoCM_FrameControl(uint32_t sessId, uint32_t rate, uint32_t adjust) {
    if (rate == 0 || rate > SARVO_MEDIA_MAX_FPS) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "frame rate %u refused", rate);
        return SARVO_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    tagMEDIA_VIDEO_CHAN_PARAMS& v = Video(b->chan);
    if (rate == v.uiFrameRate) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "framerate no change %u %u", rate, v.uiFrameRate);
        return SARVO_OK;
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "change framerate from %u to %u", v.uiFrameRate, rate);
    v.uiFrameRate = rate;
    // With adjust set, a matching row replaces the requested rate. With a base rate of 15 and a
    // request of 12, a row of 8 gives 8 and a row of 20 gives 15; without a match the 12 stands.
    if (adjust != 0) AdjustByTable(b, &b->chan, b->baseFrameRate);
    PublishLocked(b);
    return UpdateLocked(b, sessId);
}

uint32_t SarvoCM_MTUControl(uint32_t mtu) {
    SARVO_LOG_DATA(SARVO_LOG_INF, "set mtu value:%u", mtu);
    if (mtu == 0 || mtu > SARVO_MEDIA_MTU_MAX) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "param invalid!");
        return SARVO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    b->mtu = mtu;
    // With no encoder open the value is just kept, for SarvoCM_GetMTU to return.
    if (b->bIsEncOpened == 0) return SARVO_OK;
    int32_t ret = MEDIA_SetSarvoAuxMTU(b->sessId, mtu);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_UpdateChannel failed[%d]!", ret);
        return static_cast<uint32_t>(ret);
    }
    return SARVO_OK;
}

uint32_t SarvoCM_GetMTU() {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = g_pstSarvoCtrlBlockList;
    return b != nullptr ? b->mtu : 0;
}

uint32_t SarvoCM_ForceSendIFrame(uint32_t sessId) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    time_t now = g_utcClock.load()(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    // A request in the second right after a forwarded one is dropped: the encoder is still answering it.
    if (b->iFrameForwarded && t.tm_sec == b->lastIFrame.tm_sec + 1 && t.tm_min == b->lastIFrame.tm_min) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "skip i frame request in one sec");
        return SARVO_OK;
    }
    // Only forwarded requests are recorded, so a stream of requests cannot suppress itself for
    // good: with one forwarded at second 30, the one at 31 is dropped and the one at 32 goes
    // through. Across a minute change nothing is dropped, since 59 + 1 never equals 0.
    b->lastIFrame = t;
    b->iFrameForwarded = true;
    int32_t ret = MEDIA_SendIdr(sessId, 2);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SendIdr failed[%d]!", ret);
        return static_cast<uint32_t>(ret);
    }
    return SARVO_OK;
}

uint32_t SarvoCM_DetectScrnResolution() {
    tagSARVO_S_SCREEN_INFO screen{};
    // Loaded once into a local, so the null test and the call use the same function even if
    // another thread changes the registration in between.
    SARVO_SCREEN_INFO_FUNC size = g_screenSizeFunc.load();
    if (size != nullptr) size(&screen);
    const uint32_t width = g_encScreenWidth.load();
    const uint32_t height = g_encScreenHeight.load();
    // The new size is not stored here. The answer stays 1 until SarvoCM_UpdateEncResolution or new
    // codec information runs the screen callback and records it.
    if (screen.width != width || screen.height != height) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "screen size change %ux%u, %ux%u", width, height, screen.width, screen.height);
        return 1;
    }
    return 0;
}

// ---- Other settings ----

uint32_t SarvoCM_SetVideoControl(uint32_t sessId, const tagSARVO_S_VIDEO_CONTROL* control) {
    if (control == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid params![%p]", nullptr);
        return SARVO_ERR;
    }
    tagMEDIA_STREAM_CONTROL media{};
    media.ulSsd = sessId;
    // Operation and module are narrowed to one byte, so only their low 8 bits reach the service.
    media.ucOption = static_cast<uint8_t>(control->ulOperation);
    media.ucModule = static_cast<uint8_t>(control->ulModule);
    media.ulSync = control->bIsSync;
    int32_t ret = MEDIA_SecondVideoControl(&media);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_VideoControl failed[%d]!", ret);
        return static_cast<uint32_t>(ret);
    }
    return SARVO_OK;
}

uint32_t SarvoCM_SetAuxHDAccelerate(const uint8_t hd[8]) {
    // Null means nothing to set and counts as success.
    if (hd == nullptr) return SARVO_OK;
    wirebytes::Reader flags(hd, 8);
    // The reader moves on by 4 bytes with each read, so the order of these two lines decides which
    // word is the encoder's and which the decoder's.
    const uint32_t encoder = flags.le32();
    const uint32_t decoder = flags.le32();
    SARVO_LOG_DATA(SARVO_LOG_INF, "ulHdDecoder = %d, ulHdEncoder = %d", static_cast<int32_t>(decoder),
                   static_cast<int32_t>(encoder));
    _MediaConfig config{};
    config.ulFlags = 0x4;
    config.stSecondVideo.ulFlags = 0x30;
    config.stSecondVideo.stCommon.bHdEncoder = encoder;
    config.stSecondVideo.stCommon.bHdDecoder = decoder;
    int32_t ret = MEDIA_Config(&config);
    // A refused setting is only logged; the caller gets success all the same.
    if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Config Error %d", ret);
    return SARVO_OK;
}

uint32_t SarvoCM_EnableNetAte(uint32_t mode) {
    MEDIA_EnableVideoNetAte(mode);
    return SARVO_OK;
}

uint32_t SarvoCM_SetDataEncQuality(uint32_t quality) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    // Changes the stored channel only; it takes effect with the next opening or update, and a new
    // session puts the configured quality back.
    Video(b->chan).uiDataEncQuality = quality;
    return SARVO_OK;
}

// ---- Media events ----

namespace {

// The kind and side of a failed channel start (MEDIA_NTF_START_ERROR): the data channel's send side is the share's
// encoder.
constexpr uint8_t kKindData = 3, kSideSend = 1;
// The host's code of a share that could not start or go on (its "Failed to start sharing." text).
constexpr uint32_t kShareFailed = 12;

}  // namespace

void SarvoCM_MediaEvent(const void* data, uint32_t len) {
    _CallBackParams params;
    // The record may be followed by a buffer, so longer data is accepted; only less than a whole
    // record is refused.
    if (data == nullptr || len < sizeof params) return;
    // Copied out because a plain byte buffer need not be aligned for the record's pointer-sized
    // words.
    std::memcpy(&params, data, sizeof params);
    if (params.notifyType != MEDIA_NTF_START_ERROR) return;
    const uint32_t session = static_cast<uint32_t>(params.auWord[0]);
    // The event has been queued, so its session may have ended or been replaced meanwhile; a late
    // one must not stop a newer share. The block's lock must not be held here, as
    // SarvoCM_MediaSession takes it.
    if (session == 0 || session != SarvoCM_MediaSession() || !SarvoCM_IsEncOpened()) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "a failed send start of session %u, which no share's encoder holds", session);
        return;
    }
    // The encoder codes nothing more: the share fails, and the host stops it as it stops a refused one.
    SARVO_LOG_DATA(SARVO_LOG_ERR, "the share's encoder cannot code the screen: the share failed");
    SarvoClientNotifyRsqSendData(kShareFailed);
}

void MediaCallBackFunc(void*, _CallBackParams* params) {
    if (params == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid input param!");
        return;
    }
    const uintptr_t* w = params->auWord;
    switch (params->notifyType) {
        // Raw audio and raw data are handled at once on the calling thread, while the service's
        // buffers are still valid; nothing is queued for them.
        case MEDIA_NTF_RAW_AUDIO:
            MEDIA_DoAudioCallBack(reinterpret_cast<void*>(w[0]), static_cast<uint32_t>(w[1]),
                                  reinterpret_cast<void*>(w[3]), static_cast<uint32_t>(w[4]));
            break;
        case MEDIA_NTF_RAW_DATA:
            MEDIA_DoSecondVideoCallBack(reinterpret_cast<void*>(w[0]), static_cast<uint32_t>(w[1]),
                                        reinterpret_cast<void*>(w[3]), static_cast<uint32_t>(w[4]));
            break;
        case MEDIA_NTF_START_ERROR: {
            // The send side of the data channel (the share's encoder) failed: the main thread ends the share.
            const auto* side = reinterpret_cast<const uint8_t*>(&w[1]);
            if (side[0] == kKindData && side[1] == kSideSend) SarvoCM_NotifyCallBack(nullptr, params);
            break;
        }
        case 105: {
            // A playback diagnosis: the output device is reset once after a play error.
            const auto result = static_cast<uint32_t>(w[0]);
            const auto source = static_cast<uint32_t>(w[1]);
            uint32_t sessId = 0;
            {
                // The lock covers the test and the marking, so two events arriving together cannot
                // both reset the device. The break also leaves the switch and releases the lock.
                std::lock_guard<std::mutex> lock(g_blockMutex);
                SarvoBasic* b = g_pstSarvoCtrlBlockList;
                if (b == nullptr || result != 1 || source != 4 || b->outputResetDone != 0) break;
                SARVO_LOG_DATA(SARVO_LOG_INF, "bAudioDevicePlayErrHandled:%u ulDiagnosesResult:%u ulDianosesSrc:%u",
                               b->outputResetDone, result, source);
                b->outputResetDone = 1;
                sessId = b->sessId;
            }
            // Called after the lock is released, so the service is not entered with the block
            // locked. The mark is already set, so a failed reset is not repeated.
            int32_t ret = MEDIA_ResetOutputDevice(sessId);
            if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_ResetOutputDevice Error=0x%x", static_cast<uint32_t>(ret));
            break;
        }
        default: break;
    }
}

uint32_t SarvoCM_RegisterNotifyCallback() {
    // Registers the function that queues every event, in place of handling audio and data directly
    // as MediaCallBackFunc does. g_mediaStarted is not touched, so SarvoCM_MediaServiceUnInit does
    // not end a service that this client did not start.
    int32_t ret = MEDIA_SetNotifyCallback(SarvoCM_NotifyCallBack, nullptr);
    if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_SetNotifyCallback failed[%d]!", ret);
    return ret == 0 ? SARVO_OK : SARVO_ERR;
}

void SarvoCM_NotifyCallBack(void*, _CallBackParams* params) {
    if (params == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid input param!");
        return;
    }
    // The record and what it points to live only during this call: the main thread gets a copy of both.
    const void* buffer = nullptr;
    uint32_t bufferLen = 0;
    // Only raw data events are sent with a buffer, word 3 being its address and word 4 its length;
    // for the others the words are copied as plain values.
    if (params->notifyType == MEDIA_NTF_RAW_DATA && params->auWord[3] != 0) {
        buffer = reinterpret_cast<const void*>(params->auWord[3]);
        bufferLen = static_cast<uint32_t>(params->auWord[4]);
    }
    // An oversized buffer is left out and the record is posted alone with a length of 0. The check
    // also keeps the sum below within SARVO_MSG_MAX_DATA.
    if (bufferLen > SARVO_MSG_MAX_DATA - sizeof(_CallBackParams)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "media event buffer too large: %u", bufferLen);
        bufferLen = 0;
    }
    const uint32_t len = static_cast<uint32_t>(sizeof(_CallBackParams)) + bufferLen;
    auto* data = new (std::nothrow) uint8_t[len];
    if (data == nullptr) {
        if (bufferLen == 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "SarvoCM_MediaCallbackNotify malloc err");
        } else {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "malloc pucBuffer fail");
        }
        return;
    }
    std::memcpy(data, params, sizeof(_CallBackParams));
    // The buffer's bytes lie directly behind the record, and that is where the receiver must read
    // them: word 3 of the copied record still holds the service's own address.
    if (bufferLen != 0) std::memcpy(data + sizeof(_CallBackParams), buffer, bufferLen);
    uint32_t ret = SarvoPostRequest(SARVO_E_MSG_MEDIA_SERVICE_CALLBACK, params->notifyType, bufferLen, data, len);
    if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "post media event %u fail: 0x%x", params->notifyType, ret);
    // Freed whether or not the post succeeded, so nothing may keep this pointer after
    // SarvoPostRequest returns.
    delete[] data;
}

// ---- Audio process ----

uint32_t SarvoCM_SetIcpAudioPortRange(uint32_t startPort, uint32_t endPort) {
    if (startPort == 0 || endPort > 65535 || startPort > endPort) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "audio port range refused: %u-%u", startPort, endPort);
        return SARVO_ERR;
    }
    _MediaConfig config{};
    config.ulFlags = 0x1;
    config.stAudio.ulFlags = 0x1;
    // The start port goes into the low 16 bits and the end port into the high 16: 10000 to 10010
    // is 0x2710 and 0x271A, together 0x271A2710. The check above keeps both within 16 bits, so
    // they cannot run into each other.
    config.stAudio.ulPorts = startPort | (endPort << 16);
    int32_t ret = MEDIA_Config(&config);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Config failed[%d]!", ret);
        return SARVO_ERR;
    }
    return SARVO_OK;
}

uint32_t SarvoCM_SetIcpAudioCaps(uint32_t sessId, uint32_t len, const uint8_t* record) {
    // The length must be exact because the fields are read at fixed offsets up to the last word at
    // 252; two of the copies below take raw pointers into the record and have no bounds check of
    // their own.
    if (record == nullptr || len != 256) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "uiDataLen error:%u %u", len, 256u);
        return SARVO_ERR;
    }
    // Everything is gathered in a local channel and stored only at the end, so a refused record
    // leaves the block's channel and keys unchanged.
    tagMEDIA_CHAN_PARAMS c{};
    c.enMediaType = MEDIA_TYPE_AUDIO;
    c.enMediaDir = MEDIA_DIR_TXRX;
    c.uiBandwidth = Word(record, len, 4);
    tagMEDIA_AUDIO_CHAN_PARAMS& a = c.unMediaParam.stAudioParam;
    a.enProtocolType = Word(record, len, 8);
    a.ulPayloadType = Word(record, len, 12);
    a.ulPacketTime = Word(record, len, 16);
    a.ulSampleRate = Word(record, len, 20);
    a.ulCodecParamA = Word(record, len, 24);
    std::memcpy(a.acCodecName, record + 28, sizeof(a.acCodecName));
    // The record's name field need not end in a zero, so one is forced in, at the cost of the last
    // character if the field is full.
    a.acCodecName[sizeof(a.acCodecName) - 1] = '\0';
    // The far end's address text (16 bytes, IPv4) and its RTP port; RTCP is the next port.
    char remote[17] = {};
    // Sixteen bytes are copied into seventeen zeroed ones, so the text is terminated even when the
    // field is full.
    std::memcpy(remote, record + 44, 16);
    in_addr v4;
    uint32_t rtpPort = Word(record, len, 84);
    // The RTP port stops at 65534 because RTCP takes the next one: 65535 + 1 would become 0 in 16
    // bits.
    if (inet_pton(AF_INET, remote, &v4) != 1 || rtpPort == 0 || rtpPort > 65534) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "remote audio address refused, rtp port %u", rtpPort);
        return SARVO_ERR;
    }
    a.stRemoteAddr.enAddrType = MEDIA_NET_ADDR_IPV4;
    std::memcpy(a.stRemoteAddr.unAddrIP.addrIpV4, remote, sizeof(remote));
    a.stRemoteAddr.usRtpPort = static_cast<uint16_t>(rtpPort);
    a.stRemoteAddr.usRtcpPort = static_cast<uint16_t>(rtpPort + 1);
    a.ulAudioOptC = Word(record, len, 248);
    a.ulAudioOptD = Word(record, len, 252);
    // The two crypto records lie back to back, 80 bytes each: 88 to 167 for sending and 168 to 247
    // for receiving, right before the last two words at 248 and 252.
    const uint8_t* sendCrypto = record + 88;
    const uint8_t* recvCrypto = record + 168;
    // One enabled direction is enough to mark the channel as encrypted; SarvoCM_OpenChannel later
    // sets keys just for the directions that are enabled.
    if (CryptoEnabled(sendCrypto) || CryptoEnabled(recvCrypto)) {
        c.bSrtp = 1;
        SARVO_LOG_DATA(SARVO_LOG_INF, "srtp isEnable %u", 1u);
    }
    std::lock_guard<std::mutex> lock(g_blockMutex);
    SarvoBasic* b = BlockOrLog();
    if (b == nullptr) return SARVO_ERR;
    // The session must exist first: creating one resets the channel to its starting values, which
    // would discard what is stored here.
    if (!b->sessCreated || sessId != b->sessId) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "no media session %u", sessId);
        return SARVO_ERR;
    }
    // Replaces the whole channel, not single fields; it is used by the next SarvoCM_OpenChannel.
    b->chan = c;
    std::memcpy(b->sendCrypto, sendCrypto, SARVO_ICP_CRYPTO_LEN);
    std::memcpy(b->recvCrypto, recvCrypto, SARVO_ICP_CRYPTO_LEN);
    return SARVO_OK;
}

uint32_t SarvoCM_GetIcpAudioPreUdpPort(uint32_t sessId, _MEDIA_NET_ADDR_S* addr) {
    if (addr == nullptr) return SARVO_ERR;
    in6_addr probe;
    // The record works both ways: on entry it must hold a terminated address text, from which the
    // address family for the query is chosen. Text that is not a valid IPv6 address, empty text
    // included, counts as IPv4.
    addr->enAddrType = inet_pton(AF_INET6, addr->unAddrIP.addrIpV6, &probe) == 1 ? MEDIA_NET_ADDR_IPV6
                                                                                : MEDIA_NET_ADDR_IPV4;
    int32_t ret = MEDIA_GetLocalAddr(sessId, MEDIA_TYPE_AUDIO, addr);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_GetLocalAddr failed[%d]!", ret);
        return SARVO_ERR;
    }
    // Makes sure that the returned text is terminated within its field, whatever the service
    // wrote.
    addr->unAddrIP.addrIpV4[sizeof(addr->unAddrIP.addrIpV4) - 1] = '\0';
    SARVO_LOG_DATA(SARVO_LOG_INF, "type:%d[2:ipv4, 23:ipv6], scope:%u, rtp:%u, rtcp:%u", addr->enAddrType,
                   addr->ulScopeId, addr->usRtpPort, addr->usRtcpPort);
    // A port of 0 means that no local port is bound yet and is reported as a failure, although the
    // query itself succeeded.
    return addr->usRtpPort != 0 ? SARVO_OK : SARVO_ERR;
}

// ---- Tests ----

void SarvoCM_SetUtcClockForTest(time_t (*clock)(time_t*)) { g_utcClock = clock != nullptr ? clock : &std::time; }

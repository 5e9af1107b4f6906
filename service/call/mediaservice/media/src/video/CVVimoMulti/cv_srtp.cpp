// Per-SSRC SRTP sessions and the SRTCP sessions over libsrtp2, with MKI handling, receive statistics and the
// roll-over estimate that feeds them.
#include "cv_srtp.h"

#include <dlfcn.h>
#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <new>

#include "cv_rtp_util.h"
#include "media_log.h"
#include "wirebytes/wire_bytes.h"

// Wraps libsrtp2 for a fixed table of sessions shared by the whole process, one set for sending
// and one for receiving. Init and lock creation come first, then enabling a direction stores the
// key and policy and creates its sessions up front; only later does a look-up tie an SSRC to a
// block, whose index the packet calls take. On sending, the packet is protected and then gets its
// MKI; on receiving, the MKI is cut out, the statistics are updated and the packet is unprotected.
// The SRTCP lock of a direction also guards its MKI parameters, its SSRC look-ups and writes to
// the policy, while each SRTP session has a lock of its own. Sessions must be disabled before
// uninit, which clears the table without freeing them.
#define CV_LOG_ERR(...) MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Error, __VA_ARGS__)
#define CV_LOG_WARN(...) MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Warning, __VA_ARGS__)
#define CV_LOG_INFO(...) MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Info, __VA_ARGS__)
#define CV_TRACE_INFO(...) MEDIA_LOG(MEDIA_LOG_VIDEO_TRACE, MediaLogLevel::Info, __VA_ARGS__)

namespace {

using Lock = std::recursive_mutex;

// One session slot. uiSsrc 0 marks the block as unclaimed, and a null srtp makes the packet calls
// refuse it. The two conditions are independent: enabling creates sessions in blocks that have no
// SSRC yet. uiLastSn is used by the send blocks alone.
struct Block {
    uint32_t uiSsrc;
    uint32_t uiLastSn;
    srtp_t srtp;
};

// What is needed to find and write the MKI in a packet. The tag length is kept here because the
// MKI stands directly before the tag, so its position is counted back from the packet's end. All
// zeros means off.
struct MkiParam {
    uint8_t bEnable;
    uint32_t uiAuthType;
    uint32_t uiAuthTagLen;
    uint32_t uiMkiLen;
    uint8_t aucMki[16];
};

// stPolicy.key points at aucKey in this same object, so a copy of the struct would still refer to
// the original's key. astRecvStat[i] belongs to astSrtpRecv[i].
struct SrtpGlobal {
    uint8_t aucKey[32];
    srtp_policy_t stPolicy;
    Block stSrtcpSend;
    Block stSrtcpRecv;
    Block astSrtpSend[kSrtpSendBlocks];
    Block astSrtpRecv[kSrtpRecvBlocks];
    _VIMO_SRTP_RECV_STAT astRecvStat[kSrtpRecvBlocks];
};

SrtpGlobal g_stSrtpGlobalVar;
// Per direction; read on the send path and the receive thread, written by enable/disable: under the SRTCP lock.
MkiParam g_st_send_srtp_mki_param;
MkiParam g_st_recv_srtp_mki_param;
// Null until VIMO_SvcSrtpLockInit. When a block lock and the SRTCP lock are both needed, the block
// lock is taken first, as VIMO_SrtpReinitSendSession does; taking them the other way round could
// deadlock with it.
Lock* pstSrctpSendLock = nullptr;
Lock* pstSrctpRecvLock = nullptr;
Lock* pstSrtpSendLock[kSrtpSendBlocks] = {};
Lock* pstSrtpRecvLock[kSrtpRecvBlocks] = {};

// The smallest lengths accepted: the fixed RTP header without CSRCs or extension, and the first
// RTCP header with the sender's SSRC.
constexpr uint32_t kRtpHeader = 12;
constexpr uint32_t kRtcpHeader = 8;
constexpr uint32_t kSrtcpIndex = 4;
constexpr uint32_t kErrAuth = 7, kErrReplay = 9, kErrReplayOld = 10;

// Locks a possibly missing lock; a null lock is not an error (module not started).
struct Hold {
    explicit Hold(Lock* lock) : lock_(lock) {
        if (lock_ != nullptr) lock_->lock();
    }
    ~Hold() {
        if (lock_ != nullptr) lock_->unlock();
    }
    // A copy would unlock the same lock a second time.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Lock* lock_;
};

void ClearTable() {
    // The table holds the key copy: wipe it, never just drop it.
    volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(&g_stSrtpGlobalVar);
    // The writes go through a volatile pointer so that the compiler cannot drop them as dead
    // stores. Zeroing also leaves every block unclaimed and every session pointer null.
    for (size_t i = 0; i < sizeof g_stSrtpGlobalVar; ++i) bytes[i] = 0;
}

void WipeKey() {
    volatile uint8_t* key = g_stSrtpGlobalVar.aucKey;
    for (size_t i = 0; i < sizeof g_stSrtpGlobalVar.aucKey; ++i) key[i] = 0;
}

bool MakeLock(Lock** lock, const char* name, int index) {
    char label[64];
    if (index < 0) {
        snprintf(label, sizeof label, "%s", name);
    } else {
        snprintf(label, sizeof label, "%s[%d]", name, index);
    }
    // An existing lock is kept, since another thread may hold it. It also lets a repeated init
    // after a partial failure make just the missing ones.
    if (*lock != nullptr) {
        CV_LOG_INFO("%s is inited, not init again!", label);
        return true;
    }
    *lock = new (std::nothrow) Lock;
    if (*lock == nullptr) {
        CV_LOG_ERR("%s malloc fail", label);
        return false;
    }
    CV_LOG_INFO("SvcSrtpInit ok");
    return true;
}

void FreeLock(Lock** lock) {
    // Deleting null does nothing, and the pointer is nulled afterwards, so freeing twice in a row
    // is harmless.
    delete *lock;
    *lock = nullptr;
}

// 0 and 1 are mapped to libsrtp2's identifiers and any other value is handed on unchanged. AuthOf
// does the same with 0 and 3.
srtp_cipher_type_id_t CipherOf(uint32_t type) { return type == 1 ? SRTP_AES_ICM_128 : type == 0 ? SRTP_NULL_CIPHER : type; }
srtp_auth_type_id_t AuthOf(uint32_t type) { return type == 3 ? SRTP_HMAC_SHA1 : type == 0 ? SRTP_NULL_AUTH : type; }

// Fills the RTP and the RTCP half of the policy alike, so both get the same tag length. The
// services follow from the types: cipher 1 with authentication 3 gives confidentiality and
// authentication, while a type of 0 drops its service. libsrtp2 counts the salt in cipher_key_len,
// so AES-128 takes 30: 16 key bytes and 14 of salt.
void FillCrypto(srtp_crypto_policy_t* crypto, const _VIMO_V_SRTP_PARAMS& p) {
    crypto->cipher_type = CipherOf(p.uiCipherType);
    crypto->cipher_key_len = static_cast<int>(p.uiCipherKeyLen);
    crypto->auth_type = AuthOf(p.uiAuthType);
    crypto->auth_key_len = static_cast<int>(p.uiAuthKeyLen);
    crypto->auth_tag_len = static_cast<int>(p.uiAuthTagLen);
    crypto->sec_serv = static_cast<srtp_sec_serv_t>((p.uiCipherType != 0 ? sec_serv_conf : 0) |
                                                    (p.uiAuthType != 0 ? sec_serv_auth : 0));
}

// Returns a reference into shared state: the caller must hold the direction's SRTCP lock while
// using it.
MkiParam& MkiOf(bool send) { return send ? g_st_send_srtp_mki_param : g_st_recv_srtp_mki_param; }

// A copy of the direction's MKI parameters, taken under the direction's SRTCP lock.
MkiParam MkiCopy(bool send) {
    Hold hold(send ? pstSrctpSendLock : pstSrctpRecvLock);
    return MkiOf(send);
}

// Inserts the MKI before the tag (RFC 3711 layout) when it fits `room`.
bool AddMki(const MkiParam& mki, uint8_t* packet, int32_t* length, uint32_t room) {
    // With no MKI configured the packet is left as it is, which counts as success.
    if (mki.bEnable == 0 || mki.uiMkiLen == 0) return true;
    const uint32_t len = static_cast<uint32_t>(*length);
    const uint32_t tag = mki.uiAuthType != 0 ? mki.uiAuthTagLen : 0;
    // The first test keeps len - tag from wrapping below zero, the second keeps the tag from being
    // moved past the buffer.
    if (tag > len || len + mki.uiMkiLen > room) return false;
    // With 1210 bytes, a tag of 10 and an MKI of 4, the tag moves from offset 1200 to 1204, the
    // MKI goes in at 1200 and the length becomes 1214. The two tag ranges overlap, hence memmove.
    memmove(packet + len - tag + mki.uiMkiLen, packet + len - tag, tag);
    memcpy(packet + len - tag, mki.aucMki, mki.uiMkiLen);
    *length = static_cast<int32_t>(len + mki.uiMkiLen);
    return true;
}

// Removes the MKI standing before the tag; the packet must hold the header, the MKI and the tag.
bool RemoveMki(const MkiParam& mki, uint8_t* packet, int32_t* length, uint32_t header) {
    // A negative length would become a huge value in the unsigned arithmetic below.
    if (*length < 0) return false;
    const uint32_t len = static_cast<uint32_t>(*length);
    if (mki.bEnable == 0 || mki.uiMkiLen == 0) return len >= header;
    const uint32_t tag = mki.uiAuthType != 0 ? mki.uiAuthTagLen : 0;
    // Guarantees that the subtraction for `at` stays inside the packet and behind the header.
    if (len < header + mki.uiMkiLen + tag) return false;
    uint8_t* at = packet + len - tag - mki.uiMkiLen;
    // The reverse of AddMki: of 1214 bytes with a tag of 10 and an MKI of 4, the tag moves from
    // 1204 back to 1200, the 4 bytes left over at 1210 are zeroed and the length becomes 1210.
    // libsrtp2 is called without an MKI and expects the tag right behind the payload.
    memmove(at, at + mki.uiMkiLen, tag);
    memset(packet + len - mki.uiMkiLen, 0, mki.uiMkiLen);
    *length = static_cast<int32_t>(len - mki.uiMkiLen);
    return true;
}

// Bytes protection adds: the tag (and for SRTCP the index word).
uint32_t Trailer(const MkiParam& mki, bool rtcp) {
    // A tag of 10 and an MKI of 4 make 14 bytes for RTP and 18 for RTCP.
    return (mki.uiAuthType != 0 ? mki.uiAuthTagLen : 0) + (rtcp ? kSrtcpIndex : 0) + mki.uiMkiLen;
}

// A look-up that also claims: an unknown SSRC is written into the lowest free block. Returning
// count means no block, and callers test for it with index >= count.
uint32_t FindBlock(Block* blocks, uint32_t count, Lock* lock, uint32_t ssrc, bool recv) {
    // 0 is the mark of a free block, so it can never be looked up as an SSRC.
    if (ssrc == 0) return count;
    Hold hold(lock);  // enabling and disabling write the blocks from the channel interface's thread
    uint32_t free = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (blocks[i].uiSsrc == ssrc) return i;
        // Only the first free block is remembered, and the scan goes on because the SSRC may still
        // stand in a later block.
        if (blocks[i].uiSsrc == 0 && free == count) free = i;
    }
    if (free == count) return count;
    blocks[free].uiSsrc = ssrc;
    if (recv) {
        g_stSrtpGlobalVar.astRecvStat[free].uiSsrc = ssrc;
        CV_TRACE_INFO("SRTPINFO set RecvStat(%u) ssrc to %u", free, ssrc);
        VIMO_SrtpPrintRecvStat(free, 0, "INIT");
    }
    CV_LOG_INFO("find free srtp block for ssrc(%u) index(%u)", ssrc, free);
    return free;
}

// Replaces the block's session with one made from the stored policy, so enabling twice does not
// leak the first. The SSRC is left alone: a block that was already claimed stays with its stream.
uint32_t Create(Block* block, Lock* lock) {
    Hold hold(lock);
    if (block->srtp != nullptr) {
        srtp_dealloc(block->srtp);
        block->srtp = nullptr;
    }
    return static_cast<uint32_t>(srtp_create(&block->srtp, &g_stSrtpGlobalVar.stPolicy));
}

// Clearing the SSRC as well makes the block claimable by another stream.
void Free(Block* block, Lock* lock) {
    Hold hold(lock);
    if (block->srtp != nullptr) srtp_dealloc(block->srtp);
    block->srtp = nullptr;
    block->uiSsrc = 0;
}

}  // namespace

uint32_t VIMO_SvcSrtpInit() {
    // libsrtp2's crypto (NSS over NSPR) keeps process-life tables that nothing frees, and NSPR cannot be
    // unloaded: the SRTP library stays loaded when this library is unloaded after an exit.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&srtp_init), &info) != 0 && info.dli_fname != nullptr) {
        // RTLD_NOLOAD opens the library only if it is already in memory, and RTLD_NODELETE marks
        // it as never to be unloaded. The mark outlives the handle, so dlclose merely gives back
        // the extra reference.
        if (void* pinned = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pinned);
    }
    const uint32_t ret = static_cast<uint32_t>(srtp_init());
    ClearTable();
    return ret;
}

// Clearing the table drops the session pointers without srtp_dealloc, so both directions must have
// been disabled before. No lock is taken: no packet call may still be running.
void VIMO_SvcSrtpUninit() {
    srtp_shutdown();
    ClearTable();
    // The MKI parameters live outside the table, so ClearTable does not reach them.
    g_st_send_srtp_mki_param = {};
    g_st_recv_srtp_mki_param = {};
}

// Stops at the first lock that cannot be made and keeps the earlier ones; calling again continues
// from there, and VIMO_SvcSrtpLockUninit frees them.
uint32_t VIMO_SvcSrtpLockInit() {
    if (!MakeLock(&pstSrctpSendLock, "pstSrctpSendLock", -1)) return 1;
    for (uint32_t i = 0; i < kSrtpSendBlocks; ++i)
        if (!MakeLock(&pstSrtpSendLock[i], "pstSrtpSendLock", static_cast<int>(i))) return 1;
    if (!MakeLock(&pstSrctpRecvLock, "pstSrctpRecvLock", -1)) return 1;
    for (uint32_t i = 0; i < kSrtpRecvBlocks; ++i)
        if (!MakeLock(&pstSrtpRecvLock[i], "pstSrtpRecvLock", static_cast<int>(i))) return 1;
    return 0;
}

// No thread may hold or wait for a lock here, since destroying a mutex in use is undefined.
// Afterwards Hold finds null pointers and locks nothing.
void VIMO_SvcSrtpLockUninit() {
    FreeLock(&pstSrctpSendLock);
    FreeLock(&pstSrctpRecvLock);
    for (Lock*& lock : pstSrtpSendLock) FreeLock(&lock);
    for (Lock*& lock : pstSrtpRecvLock) FreeLock(&lock);
}

// Builds the policy, stores it with the key, creates the SRTCP session and then the block
// sessions, and sets the MKI parameters last. A failure on the way returns before the MKI
// parameters are touched.
uint32_t VIMO_EnableSvcSrtp(const _VIMO_V_SRTP_PARAMS* params, uint32_t send) {
    if (params == nullptr) return 1;
    const bool out = send != 0;
    srtp_policy_t policy;
    // srtp_create follows the policy's next pointer as a list, so it has to be null; the other
    // unused fields must not hold stack garbage either.
    memset(&policy, 0, sizeof policy);
    // Kind 3 of the channel's record: any SSRC, in the session's own direction.
    policy.ssrc.type = out ? ssrc_any_outbound : ssrc_any_inbound;
    policy.ssrc.value = 0;
    FillCrypto(&policy.rtp, *params);
    FillCrypto(&policy.rtcp, *params);
    policy.window_size = params->window_size;
    // Lets srtp_protect accept a sequence number it has already protected, as happens when a
    // packet is retransmitted.
    policy.allow_repeat_tx = 1;
    CV_LOG_INFO("SRTPINFO set window_size to (%u)", params->window_size);

    Lock* srtcpLock = out ? pstSrctpSendLock : pstSrctpRecvLock;
    {
        Hold hold(srtcpLock);
        memcpy(g_stSrtpGlobalVar.aucKey, params->aucKey, sizeof g_stSrtpGlobalVar.aucKey);
        g_stSrtpGlobalVar.stPolicy = policy;
        // The key pointer must refer to the stored copy: the caller's params need not outlive this
        // call, while a later re-creation reads the policy again.
        g_stSrtpGlobalVar.stPolicy.key = g_stSrtpGlobalVar.aucKey;
    }
    uint32_t ret = Create(out ? &g_stSrtpGlobalVar.stSrtcpSend : &g_stSrtpGlobalVar.stSrtcpRecv, srtcpLock);
    if (ret != 0) return ret;
    if (out) {
        for (uint32_t i = 0; i < kSrtpSendBlocks; ++i) {
            ret = Create(&g_stSrtpGlobalVar.astSrtpSend[i], pstSrtpSendLock[i]);
            if (ret != 0) return ret;
            Hold hold(pstSrtpSendLock[i]);
            // 0x10000 lies outside the 16-bit range, so it cannot be mistaken for a real sequence
            // number.
            g_stSrtpGlobalVar.astSrtpSend[i].uiLastSn = kSrtpNoSn;
        }
    } else {
        for (uint32_t i = 0; i < kSrtpRecvBlocks; ++i) {
            ret = Create(&g_stSrtpGlobalVar.astSrtpRecv[i], pstSrtpRecvLock[i]);
            if (ret != 0) return ret;
        }
    }
    Hold hold(srtcpLock);
    MkiParam& mki = MkiOf(out);
    mki.bEnable = 1;
    mki.uiAuthType = params->uiAuthType;
    mki.uiAuthTagLen = params->uiAuthTagLen;
    // Clamped to the 16 bytes aucMki holds, because AddMki copies uiMkiLen bytes out of it.
    mki.uiMkiLen = params->uiMkiLen <= sizeof mki.aucMki ? params->uiMkiLen : sizeof mki.aucMki;
    memcpy(mki.aucMki, params->aucMki, sizeof mki.aucMki);
    return 0;
}

// Once the sessions are null, the packet calls of this direction return 1 until it is enabled
// again.
uint32_t VIMO_DisableSvcSrtp(uint32_t send) {
    const bool out = send != 0;
    Lock* srtcpLock = out ? pstSrctpSendLock : pstSrctpRecvLock;
    Free(out ? &g_stSrtpGlobalVar.stSrtcpSend : &g_stSrtpGlobalVar.stSrtcpRecv, srtcpLock);
    if (out) {
        for (uint32_t i = 0; i < kSrtpSendBlocks; ++i) Free(&g_stSrtpGlobalVar.astSrtpSend[i], pstSrtpSendLock[i]);
    } else {
        for (uint32_t i = 0; i < kSrtpRecvBlocks; ++i) {
            Free(&g_stSrtpGlobalVar.astSrtpRecv[i], pstSrtpRecvLock[i]);
            Hold hold(pstSrtpRecvLock[i]);
            g_stSrtpGlobalVar.astRecvStat[i] = {};
        }
    }
    Hold hold(srtcpLock);
    // Also turns MKI handling off, so nothing is inserted or cut with stale lengths.
    MkiOf(out) = {};
    // The key copy serves re-creating sessions; with both directions off it is wiped.
    if (g_stSrtpGlobalVar.stSrtcpSend.srtp == nullptr && g_stSrtpGlobalVar.stSrtcpRecv.srtp == nullptr) WipeKey();
    return 0;
}

uint32_t VIMO_SrtpGetSend(uint32_t ssrc) {
    return FindBlock(g_stSrtpGlobalVar.astSrtpSend, kSrtpSendBlocks, pstSrctpSendLock, ssrc, false);
}

uint32_t VIMO_SrtpGetRecv(uint32_t ssrc) {
    return FindBlock(g_stSrtpGlobalVar.astSrtpRecv, kSrtpRecvBlocks, pstSrctpRecvLock, ssrc, true);
}

uint32_t VIMO_SrtpProtectById(uint32_t index, uint8_t* packet, int32_t* length, uint32_t room) {
    if (index >= kSrtpSendBlocks) {
        CV_LOG_ERR("fail to get send block: no free block");
        return 1;
    }
    if (packet == nullptr || length == nullptr || *length < static_cast<int32_t>(kRtpHeader)) return 1;
    // Copied before the block lock is taken, so the SRTCP lock is not held during encryption and
    // the two are not nested.
    const MkiParam mki = MkiCopy(true);
    // Checked before protection because srtp_protect appends the tag without knowing the buffer's
    // size. The sum is made in 64 bits so it cannot wrap: 1200 + 14 fits a room of 1400.
    if (static_cast<uint64_t>(*length) + Trailer(mki, false) > room) return 1;
    Block& block = g_stSrtpGlobalVar.astSrtpSend[index];
    Hold hold(pstSrtpSendLock[index]);
    if (block.srtp == nullptr) {
        CV_LOG_WARN("NULL == srtp");
        return 1;
    }
    wirebytes::Reader head(packet, static_cast<size_t>(*length));
    // Skips the two flag and payload type bytes; the sequence number is in bytes 2 and 3.
    head.skip(2);
    block.uiLastSn = head.be16();
    const int ret = srtp_protect(block.srtp, packet, length);
    if (ret != 0) {
        CV_LOG_ERR("srtp_protect rtp fail, index:%u, ret:%u", index, static_cast<uint32_t>(ret));
        return 1;
    }
    // The MKI goes in after protection, so the tag is computed over a packet without it.
    return AddMki(mki, packet, length, room) ? 0 : 1;
}

uint32_t VIMO_SrtpUnprotectById(uint32_t index, uint8_t* packet, int32_t* length) {
    if (index >= kSrtpRecvBlocks) {
        CV_LOG_ERR("fail to get recv block: no free block");
        return 1;
    }
    // Changes the packet and its length before the session is looked at. After a failure further
    // down the MKI is already gone, so the same buffer must not be passed in again.
    if (packet == nullptr || length == nullptr || !RemoveMki(MkiCopy(false), packet, length, kRtpHeader)) return 1;
    Block& block = g_stSrtpGlobalVar.astSrtpRecv[index];
    _VIMO_SRTP_RECV_STAT& stat = g_stSrtpGlobalVar.astRecvStat[index];
    Hold hold(pstSrtpRecvLock[index]);
    if (block.srtp == nullptr) {
        CV_LOG_WARN("NULL == srtp");
        return 1;
    }
    // Counted before unprotection, so uiRecvPkt includes the packets that are refused afterwards.
    ++stat.uiRecvPkt;
    wirebytes::Reader head(packet, static_cast<size_t>(*length));
    head.skip(2);
    stat.uiRecvSn = head.be16();
    stat.uiRecvTs = head.be16();
    stat.auiSn[stat.uiPos] = stat.uiRecvSn;
    stat.auiTs[stat.uiPos] = stat.uiRecvTs;
    // uiPos names the slot to write next, which in a full ring is the oldest entry; after 24 it
    // returns to 0.
    stat.uiPos = (stat.uiPos + 1) % kSrtpRingSize;
    // The first packet sets the starting point of the estimate, as there is no earlier maximum to
    // compare with.
    if (stat.uiRecvPkt == 1) {
        stat.uiMyRoc = 0;
        stat.ullRocResult = 0;
        stat.uiRecvMaxSn = stat.uiRecvSn;
        VIMO_SrtpPrintRecvStat(index, 0, "FIRST");
    } else {
        VIMO_SrtpCalcRocValue(index);
    }
    if (stat.uiRecvPkt % 10000 == 0) VIMO_SrtpPrintRecvStat(index, 0, "STAT");
    const uint32_t ret = static_cast<uint32_t>(srtp_unprotect(block.srtp, packet, length));
    if (ret == 0) return 0;
    // Maps results 7, 9 and 10 to counters 0, 1 and 2. Any other failure gives -1 and shows up in
    // uiRecvErrPkt alone.
    const int err = ret == kErrAuth ? 0 : ret == kErrReplay ? 1 : ret == kErrReplayOld ? 2 : -1;
    if (err >= 0) {
        // Tested before the increment, so the first failure of a kind is logged, then the 10001st
        // and so on.
        if (stat.auiErr[err] % 10000 == 0) VIMO_SrtpPrintRecvStat(index, static_cast<int32_t>(ret), "ERR");
        ++stat.auiErr[err];
    }
    ++stat.uiRecvErrPkt;
    return ret;
}

uint32_t VIMO_SrtpProtectRtcp(uint8_t* packet, int32_t* length, uint32_t room) {
    if (packet == nullptr || length == nullptr || *length < static_cast<int32_t>(kRtcpHeader)) return 1;
    // Held for the whole call: there is a single SRTCP session per direction, and its MKI
    // parameters are under the same lock.
    Hold hold(pstSrctpSendLock);
    const MkiParam mki = g_st_send_srtp_mki_param;
    if (g_stSrtpGlobalVar.stSrtcpSend.srtp == nullptr) {
        CV_LOG_ERR("NULL == g_srtp_send_session");
        return 1;
    }
    // Besides tag and MKI this counts the index word that srtp_protect_rtcp appends: a 100-byte
    // compound needs 118 with a tag of 10 and an MKI of 4.
    if (static_cast<uint64_t>(*length) + Trailer(mki, true) > room) return 1;
    const int ret = srtp_protect_rtcp(g_stSrtpGlobalVar.stSrtcpSend.srtp, packet, length);
    if (ret != 0) {
        CV_LOG_ERR("srtp_protect rtcp fail, len:%d, ret:%u", *length, static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    return AddMki(mki, packet, length, room) ? 0 : 1;
}

uint32_t VIMO_SrtpUnprotectRtcp(uint8_t* packet, int32_t* length) {
    if (packet == nullptr || length == nullptr) return 1;
    Hold hold(pstSrctpRecvLock);
    // Must precede srtp_unprotect_rtcp, which looks for the index word directly before the tag.
    if (!RemoveMki(g_st_recv_srtp_mki_param, packet, length, kRtcpHeader)) return 1;
    if (g_stSrtpGlobalVar.stSrtcpRecv.srtp == nullptr) {
        CV_LOG_ERR("NULL == g_stSrtpGlobalVar.stSrtcpRecv.srtp");
        return 1;
    }
    const int ret = srtp_unprotect_rtcp(g_stSrtpGlobalVar.stSrtcpRecv.srtp, packet, length);
    if (ret != 0) {
        CV_LOG_ERR("srtp_unprotect rtcp fail, len:%d, ret:%u", *length, static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    return 0;
}

uint32_t VIMO_SrtpGetLastSendSn(uint32_t ssrc) {
    // This look-up claims a free block if the SSRC has none yet.
    const uint32_t index = VIMO_SrtpGetSend(ssrc);
    if (index >= kSrtpSendBlocks) {
        CV_LOG_ERR("ssrc not found");
        return kSrtpNoSn;
    }
    Hold hold(pstSrtpSendLock[index]);
    const Block& block = g_stSrtpGlobalVar.astSrtpSend[index];
    if (block.srtp == nullptr) {
        CV_LOG_WARN("NULL == srtp");
        return kSrtpNoSn;
    }
    CV_LOG_INFO("get sn: %u", block.uiLastSn);
    return block.uiLastSn;
}

uint32_t VIMO_SrtpReinitSendSession(uint32_t ssrc) {
    uint32_t index = kSrtpSendBlocks;
    {
        Hold hold(pstSrctpSendLock);
        // Searched here rather than through VIMO_SrtpGetSend, which would claim a block for an
        // unknown SSRC. SSRC 0 skips the loop and ends in the return of 1.
        for (uint32_t i = 0; i < kSrtpSendBlocks && ssrc != 0; ++i)
            if (g_stSrtpGlobalVar.astSrtpSend[i].uiSsrc == ssrc) index = i;
    }
    if (index == kSrtpSendBlocks) return 1;
    Block& block = g_stSrtpGlobalVar.astSrtpSend[index];
    {
        Hold hold(pstSrtpSendLock[index]);
        // No lock is passed because the block's lock is already held here, and it stays held until
        // the new session stands, so no sender sees the gap between them.
        Free(&block, nullptr);
        block.uiLastSn = kSrtpNoSn;
        Hold policy(pstSrctpSendLock);
        srtp_create(&block.srtp, &g_stSrtpGlobalVar.stPolicy);  // the result is not needed: a null session refuses
    }
    CV_LOG_INFO("VIMO_SrtpReinitSendSession Ssrc(%d) ok", static_cast<int32_t>(ssrc));
    return 0;
}

// Guesses which 65536-number cycle the latest packet belongs to by comparing it with the highest
// number so far; a jump of more than half the range is read as a wrap. The estimate goes into the
// statistics and is not given to libsrtp2. Takes no lock: VIMO_SrtpUnprotectById calls it with the
// block's lock held.
uint32_t VIMO_SrtpCalcRocValue(uint32_t index) {
    if (index >= kSrtpRecvBlocks) return 0;
    _VIMO_SRTP_RECV_STAT& stat = g_stSrtpGlobalVar.astRecvStat[index];
    const uint32_t s = stat.uiRecvSn;
    const uint32_t m = stat.uiRecvMaxSn;
    uint64_t v = stat.uiMyRoc;
    if (m <= 32767) {
        // With a roll-over count of 1 and a maximum of 10, number 65530 is taken as late and
        // placed in cycle 0. Its index 65530 is below the best one, so nothing is updated.
        if (s > m + 32768) {
            if (stat.uiMyRoc == 0) return 0;  // from before the first packet: no index below 0
            v = stat.uiMyRoc - 1u;            // a late packet from before the wrap
        }
    } else if (m > s + 32768) {
        // A maximum of 65535 followed by 3 raises the count from 0 to 1. The index becomes 65536 +
        // 3 = 65539, which is above the old one, so the maximum drops to 3 and the next packet
        // does not count the same wrap again.
        v = stat.uiMyRoc + 1u;
        stat.uiMyRoc = static_cast<uint32_t>(v);
        VIMO_SrtpPrintRecvStat(index, 0, "ROC");
    }
    const uint64_t packetIndex = (static_cast<uint64_t>(static_cast<uint32_t>(v)) << 16) + s;
    // Only a higher index moves the maximum, so reordered packets cannot pull it back.
    if (packetIndex > stat.ullRocResult) {
        stat.ullRocResult = packetIndex;
        stat.uiRecvMaxSn = s;
    }
    return 0;
}

uint32_t VIMO_SrtpResetRecvStat(uint32_t index) {
    // With the packet count at zero, the next packet is handled as the first one and restarts the
    // estimate.
    if (index < kSrtpRecvBlocks) g_stSrtpGlobalVar.astRecvStat[index] = {};
    return 0;
}

// Takes no lock itself, so that it can be called from the receive path in the middle of an update.
uint32_t VIMO_SrtpPrintRecvStat(uint32_t index, int32_t code, const char* label) {
    if (index >= kSrtpRecvBlocks) return 0;
    const _VIMO_SRTP_RECV_STAT& s = g_stSrtpGlobalVar.astRecvStat[index];
    char line[1524];
    int at = snprintf(line, sizeof line,
                      "SRTPINFO ssrc(%u) %s(%d) index(%u) myroc(%u) recv_max_sn(%u) roc_result(%llu) recv sn(%u) "
                      "recv pkt(%u) recv err pkt(%u)(7:%u 9:%u 10:%u) saved %d sn : ",
                      s.uiSsrc, label != nullptr ? label : "", code, index, s.uiMyRoc, s.uiRecvMaxSn,
                      static_cast<unsigned long long>(s.ullRocResult), s.uiRecvSn, s.uiRecvPkt, s.uiRecvErrPkt,
                      s.auiErr[0], s.auiErr[1], s.auiErr[2], static_cast<int>(kSrtpRingSize));
    // Two passes, sequence numbers and then timestamps, each starting at uiPos so that the oldest
    // entry comes first; until the ring has filled, the unused slots print as 0.
    for (int ring = 0; ring < 2; ++ring) {
        if (ring == 1 && at >= 0 && static_cast<size_t>(at) < sizeof line)
            at += snprintf(line + at, sizeof line - at, ", saved %d ts : ", static_cast<int>(kSrtpRingSize));
        const uint32_t* values = ring == 0 ? s.auiSn : s.auiTs;
        // snprintf returns the length it wanted to write, so `at` can pass the end of the buffer.
        // The test stops the loop then, before sizeof line - at could wrap.
        for (uint32_t i = 0; i < kSrtpRingSize && at >= 0 && static_cast<size_t>(at) < sizeof line; ++i)
            at += snprintf(line + at, sizeof line - at, "%u ", values[(s.uiPos + i) % kSrtpRingSize]);
    }
    CV_TRACE_INFO("%s", line);
    return 0;
}

_VIMO_SRTP_RECV_STAT VIMO_SrtpGetRecvStat(uint32_t index) {
    if (index >= kSrtpRecvBlocks) return {};
    // The lock keeps the copy consistent, as the receive path changes several fields for each
    // packet.
    Hold hold(pstSrtpRecvLock[index]);
    return g_stSrtpGlobalVar.astRecvStat[index];
}

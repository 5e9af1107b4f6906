/*
 * Keeps a media session's state for audio, main video and second video, and the manager that
 * numbers, finds and deletes sessions. A session owns one parameter record per stream; addresses,
 * SRTP or SECS keys and direction options are written there first, and the engines reached through
 * the running service are given the record when a socket is pre-opened. Direction values become
 * switch words whose bits name the components to open, start or stop. The manager's lock covers
 * the session map and the storing of stream handles, while run states have a lock of their own.
 * The engines can be absent, so their pointers are checked before use.
 */
#include "MediaSessionImpl.h"

#include <string.h>

#include <algorithm>

#include "ParserImpl.h"
#include "kelto_mask_keyword.h"
#include "kelto_os_mem.h"

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaVideo.h"
#include "MediaSessionInternal.h"

namespace {

// All ones rather than 0, because 0 is a real entry in the table: it is PCMU's payload type.
constexpr uint32_t kKeep = 0xFFFFFFFFu;

// One codec's fixed properties. A row's position is the protocol value, so rows can't be
// reordered, and a new one belongs at the end unless the protocol values move with it.
struct AudioCodecRow {
    const char* name;
    uint32_t payloadType; // kKeep: unchanged
    uint32_t sampleRate;  // kKeep: unchanged
};

// Indexed by protocol.
constexpr AudioCodecRow kAudioCodecs[] = {
    {"PCMU", 0, 8},         {"PCMA", 8, 8},        {"G719", 88, 48},         {"G722", 9, 16},
    {"G722_1", kKeep, kKeep}, {"G722_2", kKeep, 16}, {"G7231", 4, 0},          {"G728", 15, 8},
    {"G729", 18, 8},        {"G729", 18, 8},       {"AMR", kKeep, 8},        {"QorA_LD", kKeep, kKeep},
    {"AAC_LD", kKeep, 48},  {"iLBC", kKeep, 8},    {"opus", kKeep, kKeep},
};

} // namespace

// The codec name is set for every known protocol; the two numbers change only where the row fixes
// them. Protocol 3 gives G722, 9 and 16, while protocol 5 gives G722_2 and 16 and keeps the
// caller's payload type.
void GetAudioCodecName_Pt_SampleRate(uint32_t protocol, uint32_t& payloadType, uint32_t& sampleRate,
                                     std::string& name) {
    // A protocol beyond the table leaves all three outputs as the caller set them.
    if (protocol >= sizeof(kAudioCodecs) / sizeof(kAudioCodecs[0])) return;
    const AudioCodecRow& row = kAudioCodecs[protocol];
    name = row.name;
    if (row.payloadType != kKeep) payloadType = row.payloadType;
    if (row.sampleRate != kKeep) sampleRate = row.sampleRate;
}

// Receive components sit in the low 16 bits and send components in the high 16, so both directions
// together are 0x3 | 0x30000 = 0x30003. An unknown direction gives 0, which selects nothing.
uint32_t ConvertAudioDirectionToSwitch(uint32_t direction) {
    switch (direction) {
    case MEDIA_DIR_RX:
        return 0x3;
    case MEDIA_DIR_TX:
        return 0x30000;
    case MEDIA_DIR_TXRX:
        return 0x30003;
    default:
        return 0;
    }
}

// Bits are ORed into switchWord, so the caller has to pass in 0 to get the plain result. The
// sending side is 0x07 and the receiving side 0x18, together 0x1F. An unknown direction resets the
// word to 0.
void ConvertVideoDirectionToSwitch(uint32_t sourceKind, uint32_t direction, uint32_t mainEncoderMode,
                                   uint32_t& switchWord) {
    switch (direction) {
    case MEDIA_DIR_TXRX:
        switchWord |= 0x1F;
        break;
    case MEDIA_DIR_TX:
        switchWord |= 0x07;
        break;
    case MEDIA_DIR_RX:
        switchWord |= 0x18;
        break;
    default:
        switchWord = 0;
        break;
    }
    // Source kind 3 goes without bits 0x02 and 0x10: send 0x07 becomes 0x05, receive 0x18 becomes
    // 0x08 and both directions 0x1F become 0x0D.
    if (sourceKind == 3) switchWord &= ~0x12u;
    if (mainEncoderMode == 1) {
        // In this mode bit 0x04 is dropped, so a send switch of 0x07 becomes 0x03 and only the
        // local preview is opened.
        switchWord &= ~0x04u;
        MEDIA_LOG(MEDIA_LOG_DEBUG, "open local preview");
    }
}

// ---- The session record ----

namespace media_session {

// Null while no service is set. The three helpers below pass that on as a null engine, so their
// callers need just one check.
CMediaService* RunningService() { return GetMediaServiceGlobal()->m_pMediaService; }
CAudio* ServiceAudio() { return RunningService() != nullptr ? RunningService()->GetAudioPtr() : nullptr; }
CVideo* ServiceVideo() { return RunningService() != nullptr ? RunningService()->GetVideoPtr() : nullptr; }
CVideo* ServiceData() { return RunningService() != nullptr ? RunningService()->GetDataPtr() : nullptr; }

// Gives a copy of the text with its IP address masked, for use in logs. The buffer starts zeroed
// and its size is passed along.
std::string Masked(const std::string& text) {
    char masked[KELTO_MASK_IPADDR_LEN] = {};
    kelto_filter_ipaddr_str(text.c_str(), masked, sizeof(masked));
    return masked;
}

// An address can be sent to only if it has a port and a text other than the IPv4 wildcard.
bool UsableAddr(const CMediaTransAddr& addr) {
    return addr.usRtpPort != 0 && !addr.strAddr.empty() && addr.strAddr != "0.0.0.0";
}

// Borrows a stream's remote address for the length of a scope. The original text and port are
// saved before the body can replace them, and the destructor puts them back. In a preview the
// remote becomes the local address, so the stream is directed at this device. The record must
// outlive the keeper.
RemoteAddrKeeper::RemoteAddrKeeper(CMediaTransAddr& remote, const CMediaTransAddr& local, uint32_t& previewState)
    : m_remote(remote), m_addr(remote.strAddr), m_port(remote.usRtpPort) {
    // Only MEDIA_PREVIEW_SET_ON triggers the swap, and the state then moves to MEDIA_PREVIEW_DONE,
    // so a second keeper for the same preview leaves the address alone.
    if (previewState != MEDIA_PREVIEW_SET_ON) return;
    MEDIA_LOG(MEDIA_LOG_INFO, "[preview]now preview,change from set_on to done");
    remote.strAddr = local.strAddr;
    remote.usRtpPort = local.usRtpPort;
    previewState = MEDIA_PREVIEW_DONE;
}

// Restores in every case, even without a swap, so a change made to the remote text or port during
// the keeper's life is undone.
RemoteAddrKeeper::~RemoteAddrKeeper() {
    m_remote.strAddr = m_addr;
    m_remote.usRtpPort = m_port;
}

} // namespace media_session

using namespace media_session;

namespace {

constexpr uint32_t kQosSeriesCount = 6;

} // namespace

// The three parameter records exist from here on, value-initialised, which is why many methods use
// them without a null check. An engine is told about the new session only if it is there.
CMediaSession::CMediaSession()
    : m_pQosSeries(new CMediaSession::QosSeries[kQosSeriesCount]()), m_pVideoParams(new CMediaVideoParams()),
      m_pAudioParams(new CMediaAudioParams()), m_pDataParams(new CMediaVideoParams()) {
    if (CAudio* audio = ServiceAudio()) audio->GrellInitSubTunnel();
    if (CVideo* video = ServiceVideo()) video->GrellInitSubTunnel();
}

// Teardown goes stream by stream: close the pre-opened sockets, release the engine's tunnel, then
// delete the record. The record comes last because it holds the socket handles.
CMediaSession::~CMediaSession() {
    // The stream handles are dropped, not closed. Streams have to be closed before the session is
    // deleted, as DeleteSessionByType does for video.
    m_pAudioHandle = nullptr;
    m_pVideoHandle = nullptr;
    m_pDataHandle = nullptr;
    CAudio* audio = ServiceAudio();
    CVideo* video = ServiceVideo();
    CVideo* data = ServiceData();
    // The tunnel is released only for a session whose call protocol uses one.
    const bool tunnel = callProtocol != MEDIA_CALL_PROTOCOL_NO_TUNNEL;
    if (m_pAudioParams != nullptr) {
        // Audio can hold two pre-opened sockets, one for the main stream and one for ICP audio.
        // Both pointers are cleared even if the engine is already gone and PostClose can't be
        // called.
        for (void** preOpen : {&m_pAudioParams->hLocalPreOpen, &m_pAudioParams->hIcpPreOpen}) {
            if (*preOpen != nullptr && audio != nullptr) audio->PostClose(*preOpen);
            *preOpen = nullptr;
        }
    }
    if (tunnel && audio != nullptr) audio->GrellUninitSubTunnel();
    delete m_pAudioParams;
    if (m_pVideoParams != nullptr) {
        if (m_pVideoParams->pPreOpenSocket != nullptr && video != nullptr) video->PostClose(m_pVideoParams->pPreOpenSocket);
        m_pVideoParams->pPreOpenSocket = nullptr;
    }
    if (tunnel && video != nullptr) video->GrellUninitSubTunnel();
    delete m_pVideoParams;
    if (m_pDataParams != nullptr) {
        if (m_pDataParams->pPreOpenSocket != nullptr && data != nullptr) data->PostClose(m_pDataParams->pPreOpenSocket);
        m_pDataParams->pPreOpenSocket = nullptr;
    }
    delete m_pDataParams;
    m_pAudioParams = nullptr;
    m_pVideoParams = nullptr;
    m_pDataParams = nullptr;
    m_pfnCallback = nullptr;
    m_pCallbackUserData = nullptr;
}

// The session takes a copy, so the caller keeps its own record. The old record is deleted, so
// pointers or references into it are invalid afterwards. Null leaves the current record in place.
void CMediaSession::SetAudioParams(const CMediaAudioParams* params) {
    if (params == nullptr) return;
    delete m_pAudioParams;
    m_pAudioParams = new CMediaAudioParams(*params);
    // The volume and codec options are not taken over from the caller; they start at 0 in the
    // copy.
    m_pAudioParams->stVolume.stCodecOptions.ulDvi = 0;
    m_pAudioParams->stVolume.stCodecOptions.ulDvo = 0;
    m_pAudioParams->stVolume.ulCodecOption = 0;
}

// Same replacement rule as for audio: a deep-owned copy for the session, and null changes nothing.
void CMediaSession::SetVideoParams(const CMediaVideoParams* params) {
    if (params == nullptr) return;
    delete m_pVideoParams;
    m_pVideoParams = new CMediaVideoParams(*params);
}

void CMediaSession::SetDataParams(const CMediaVideoParams* params) {
    if (params == nullptr) return;
    delete m_pDataParams;
    m_pDataParams = new CMediaVideoParams(*params);
}

uint32_t CMediaSession::GetAudioMediaState() {
    MediaLocker lock(m_runStateLock);
    return m_uiAudioMediaState;
}

uint32_t CMediaSession::GetAudioRunState() {
    MediaLocker lock(m_runStateLock);
    return m_uiAudioRunState;
}

void CMediaSession::SetAudioRunState(uint32_t) {
    MEDIA_TRACE();
    MediaLocker lock(m_runStateLock);
}

uint32_t CMediaSession::GetVideoRunState() {
    MediaLocker lock(m_runStateLock);
    return m_uiVideoRunState;
}

// Adds a bit to the run state and never clears one. State 6 sets 0x08 and state 2 sets 0x02; 6
// followed by 2 leaves 0x0A if the word was 0 before. Other states change nothing.
void CMediaSession::SetVideoRunState(uint32_t state) {
    MEDIA_TRACE();
    MediaLocker lock(m_runStateLock);
    if (state == 6) m_uiVideoRunState |= 0x08u;
    else if (state == 2) m_uiVideoRunState |= 0x02u;
}

uint32_t CMediaSession::GetDataRunState() {
    MediaLocker lock(m_runStateLock);
    return m_uiDataRunState;
}

// The data stream reacts to other states than video: 4 sets 0x04 and 0 sets 0x01. Here too bits
// are only added.
void CMediaSession::SetDataRunState(uint32_t state) {
    MEDIA_TRACE();
    MediaLocker lock(m_runStateLock);
    if (state == 4) m_uiDataRunState |= 0x04u;
    else if (state == 0) m_uiDataRunState |= 0x01u;
}

// For audio the option is the component switch word itself; video and data use the smaller code
// from VideoTransOption.
void CMediaSession::SetAudioTransOption(uint32_t direction) { m_uiAudioTransOption = ConvertAudioDirectionToSwitch(direction); }

namespace {
// The result is a pair of bits: direction 0 gives 2, direction 1 gives 1, and direction 2 gives
// both, 3. Any other direction gives 0.
uint32_t VideoTransOption(uint32_t direction) {
    switch (direction) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 3;
    default: return 0;
    }
}
} // namespace

void CMediaSession::SetVideoTransOption(uint32_t direction) { m_uiVideoTransOption = VideoTransOption(direction); }
void CMediaSession::SetDataTransOption(uint32_t direction) { m_uiDataTransOption = VideoTransOption(direction); }

namespace {
// The switch, logged with its word ("start" or "stop").
uint32_t LoggedSwitch(const char* word, uint32_t result) {
    MEDIA_LOG(MEDIA_LOG_INFO, "%s switch:%x", word, result);
    return result;
}
} // namespace

// Bit 0 and bit 1 of directionBits each select a group of components, and the groups share 0x0C.
// Only components that are in the record's uiComponentSwitch can be started: directionBits 1 with
// a component switch of 0x1B gives 0x0F & 0x1B = 0x0B.
uint32_t CMediaSession::GetVideoStartSwitch(uint32_t directionBits) {
    if (m_pVideoParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideoParam is null!");
        return 0;
    }
    const uint32_t mask = ((directionBits & 1u) ? 0x0Fu : 0) | ((directionBits & 2u) ? 0x1Cu : 0);
    return LoggedSwitch("start", mask & m_pVideoParams->uiComponentSwitch);
}

// The result holds the direction's own components plus each bit that uiComponentSwitch lacks. With
// directionBits 2 and a component switch of 0x1F it is 0xFFFFFFE0 | 0x10 = 0xFFFFFFF0, so the
// upper bits are normally set.
uint32_t CMediaSession::GetVideoStopSwitch(uint32_t directionBits) {
    if (m_pVideoParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideoParam is null!");
        return 0;
    }
    // These masks are narrower than the start masks. The bits 0x0C, which both directions share
    // when starting, are in neither, so stopping one direction doesn't ask for the other's
    // components.
    const uint32_t mask = ((directionBits & 1u) ? 0x03u : 0) | ((directionBits & 2u) ? 0x10u : 0);
    return LoggedSwitch("stop", ~m_pVideoParams->uiComponentSwitch | mask);
}

namespace {
// Bit 0x08 is in the mask for any direction, and 0x02 is in none. The values 0 to 3 give 0x08,
// 0x0D, 0x18 and 0x1D.
uint32_t DataMask(uint32_t directionBits) {
    uint32_t mask = 0x08u;
    if (directionBits & 1u) mask |= 0x05u;
    if (directionBits & 2u) mask |= 0x10u;
    return mask;
}
} // namespace

// The allowed components come from the session's m_uiDataComOption and not from the data record,
// so there is no record to check for null.
uint32_t CMediaSession::GetDataStartSwitch(uint32_t directionBits) {
    return LoggedSwitch("start", DataMask(directionBits) & m_uiDataComOption);
}

// Built like the video stop switch: directionBits 1 with an option of 0x1D gives 0xFFFFFFE2 | 0x0D
// = 0xFFFFFFEF.
uint32_t CMediaSession::GetDataStopSwitch(uint32_t directionBits) {
    return LoggedSwitch("stop", ~m_uiDataComOption | DataMask(directionBits));
}

uint32_t CMediaSession::IsOpenAudio() {
    MEDIA_TRACE();
    return 0;
}

uint32_t CMediaSession::IsOpenVideo() {
    MEDIA_TRACE();
    return 0;
}

uint32_t CMediaSession::IsOpenData() {
    MEDIA_TRACE();
    return 0;
}

uint32_t CMediaSession::isVectorElemExist(const std::vector<uint32_t>& list, uint32_t value) {
    for (uint32_t element : list) {
        if (element == value) return 1;
    }
    return 0;
}

// ---- The session manager ----

namespace {
constexpr uint32_t kLastSessionId = 4294967294u;
// Ids run from 1 to 4294967294 and then start again at 1. 0 is never given out, because the
// lookups use it for an invalid or unknown session.
uint32_t NextId(uint32_t id) { return id >= kLastSessionId ? 1 : id + 1; }
} // namespace

// The manager owns the sessions in its map, so whatever is left is deleted here and must not be
// deleted elsewhere.
CMediaSessionManager::~CMediaSessionManager() {
    MediaLocker lock(m_lock);
    for (auto& entry : m_sessions) delete entry.second;
    m_sessions.clear();
}

// Stores the session that ppSession points to, or a new one if there is none, and returns its id.
// Either way the manager takes ownership. A session passed in must not be in the map already,
// because each entry is deleted on its own.
uint32_t CMediaSessionManager::CreatSession(CMediaSession** ppSession) {
    CMediaSession* session = (ppSession != nullptr && *ppSession != nullptr) ? *ppSession : new CMediaSession();
    MediaLocker lock(m_lock);
    // After a wrap an id may still be in use: skip to the next free one, so a new session is always stored.
    uint32_t id = NextId(m_uiLastId);
    while (m_sessions.count(id) != 0) id = NextId(id);
    // The search for the next id starts after this one, so an id that has just been freed isn't
    // reused until the numbers wrap.
    m_uiLastId = id;
    m_sessions[id] = session;
    // The session carries its own map key; DeleteSessionByType depends on the two being equal.
    session->m_uiSessionId = id;
    if (ppSession != nullptr) *ppSession = session;
    return id;
}

uint32_t CMediaSessionManager::CreatSession() {
    CMediaSession* session = nullptr;
    return CreatSession(&session);
}

// Removes and destroys the session under the lock. Pointers obtained earlier from the lookups are
// invalid after this. Id 0 and unknown ids are logged and ignored.
void CMediaSessionManager::DeleteSession(uint32_t id) {
    if (id == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ssd is invalid!");
        return;
    }
    MediaLocker lock(m_lock);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ssd[%u] is not in map do not need delete!", id);
        return;
    }
    // The session's destructor runs first; the iterator stays valid until the erase on the next
    // line.
    delete it->second;
    m_sessions.erase(it);
}

// The lock covers the lookup only. The returned pointer stays owned by the manager, so the caller
// has to make sure that the session isn't deleted while it is in use.
CMediaSession* CMediaSessionManager::GetSessionById(uint32_t id) {
    if (id == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ssd is invalid!");
        return nullptr;
    }
    MediaLocker lock(m_lock);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end() || it->second == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "session is null!");
        return nullptr;
    }
    return it->second;
}

// Position is counted from 1 over the non-null entries in map order; 0 or a position past the end
// gives null. It is no stable key, since deleting a session moves the later ones up.
CMediaSession* CMediaSessionManager::GetSessionByIndex(uint32_t position) {
    if (position == 0) return nullptr;
    MediaLocker lock(m_lock);
    uint32_t count = 0;
    for (auto& entry : m_sessions) {
        if (entry.second != nullptr && ++count == position) return entry.second;
    }
    return nullptr;
}

// Compares the handle with each session's handle of the given kind and returns 0 if none fits.
// Pass a real handle: a session without a stream of that kind may hold null, which would match a
// null argument.
uint32_t CMediaSessionManager::GetSessionIdByHandle(void* handle, uint32_t kind) {
    MediaLocker lock(m_lock);
    for (auto& entry : m_sessions) {
        CMediaSession* session = entry.second;
        if (session == nullptr) continue;
        void* own = nullptr;
        switch (kind) {
        case MEDIA_KIND_AUDIO: own = session->GetAudioHandle(); break;
        case MEDIA_KIND_VIDEO: own = session->GetVideoHandle(); break;
        case MEDIA_KIND_DATA: own = session->GetDataHandle(); break;
        // The kind is the same for every entry, so an unknown one ends the search at once.
        default: return 0;
        }
        if (own == handle) return entry.first;
    }
    return 0;
}

uint32_t CMediaSessionManager::GetSessionIdBySession(const CMediaSession* session) {
    MediaLocker lock(m_lock);
    for (auto& entry : m_sessions) {
        if (entry.second == session) return entry.first;
    }
    return 0;
}

// The channel number is known to the audio engine and not to the session, so the engine is asked
// for each session's handle. Without an engine the answer is 0.
uint32_t CMediaSessionManager::GetSessionIdByAudioChannelId(uint32_t channel) {
    CAudio* audio = ServiceAudio();
    if (audio == nullptr) return 0;
    MediaLocker lock(m_lock);
    for (auto& entry : m_sessions) {
        if (entry.second == nullptr) continue;
        // Reset for each session, so a number from the previous one can't be taken for a match.
        uint32_t own = 0;
        // The number counts only if GetChannel answered 0.
        if (audio->GetChannel(entry.second->GetAudioHandle(), &own) == 0 && own == channel) return entry.first;
    }
    return 0;
}

CMediaSession* CMediaSessionManager::GetSessionByType(uint32_t type) {
    MediaLocker lock(m_lock);
    for (auto& entry : m_sessions) {
        if (entry.second != nullptr && entry.second->m_uiMediaType == type) {
            MEDIA_LOG(MEDIA_LOG_INFO, "GetSessionByType(%d) success", static_cast<int>(type));
            return entry.second;
        }
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "GetSessionByType(%d) fail:not found", static_cast<int>(type));
    return nullptr;
}

// Looks for one match at a time, because each deletion changes the map. The loop ends only if
// DeleteSession really removes the session that was found, which needs m_uiSessionId to be its map
// key.
int32_t CMediaSessionManager::DeleteSessionByType(uint32_t type) {
    // The global mutex is taken before the manager's lock, which the calls below take for
    // themselves. Keep this order in new code that needs both.
    MediaLocker global(GetMediaServiceGlobal()->m_mutex);
    while (CMediaSession* session = GetSessionByType(type)) {
        // The video stream is closed with all switch bits set before the deletion, because the
        // destructor only forgets the handle.
        session->CloseVideo(0xFFFFFFFFu);
        DeleteSession(session->m_uiSessionId);
    }
    return 0;
}

uint32_t CMediaSessionManager::IsMediaSessionManagerEmpty() {
    MediaLocker lock(m_lock);
    return m_sessions.empty() ? 1 : 0;
}

// ---- Addresses ----

namespace {

// The record's text, read no further than its field.
std::string NetAddrText(const _MEDIA_NET_ADDR_S& addr) {
    return std::string(addr.unAddrIP.addrIpV4, strnlen(addr.unAddrIP.addrIpV4, sizeof(addr.unAddrIP.addrIpV4)));
}

// Writes text NUL-terminated into the record, cut to 40 bytes for IPv6 and 16 for IPv4.
void PutNetAddrText(_MEDIA_NET_ADDR_S& addr, uint32_t type, const std::string& text) {
    const size_t room = type == MEDIA_NET_ADDR_IPV6 ? sizeof(addr.unAddrIP.addrIpV6) : 16;
    // One byte is kept for the terminator, so an IPv4 text is cut to 15 characters, just enough
    // for 255.255.255.255.
    const size_t len = std::min(text.size(), room - 1);
    memcpy(addr.unAddrIP.addrIpV4, text.data(), len);
    addr.unAddrIP.addrIpV4[len] = '\0';
}

} // namespace

// Returns 1 if the address type is IPv4 or IPv6 and the text isn't empty. The text itself isn't
// parsed, so a malformed address passes.
uint32_t CMediaSession::CheckIpAddrParam(const _MEDIA_NET_ADDR_S* pstAddr) {
    if (pstAddr == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstAddr NULL !");
        return 0;
    }
    // The first character is read through addrIpV4 for both families, as the text helpers above
    // do.
    const bool empty = pstAddr->unAddrIP.addrIpV4[0] == '\0';
    if (pstAddr->enAddrType == MEDIA_NET_ADDR_IPV6) {
        if (!empty) return 1;
        MEDIA_LOG(MEDIA_LOG_ERR, "enAddrType: IPV6, unAddrIP.addrIpV6 NULL !");
        return 0;
    }
    if (pstAddr->enAddrType == MEDIA_NET_ADDR_IPV4) {
        if (!empty) return 1;
        MEDIA_LOG(MEDIA_LOG_ERR, "enAddrType: IPV4, unAddrIP.addrIpV4 NULL !");
        return 0;
    }
    MEDIA_LOG(MEDIA_LOG_ERR, "enAddrType not support, enAddrType : %d", static_cast<int>(pstAddr->enAddrType));
    return 0;
}

// Compares text and RTP port; a different RTCP port alone is not a change. Null arguments give 0.
uint32_t CMediaSession::IsIpAddrChange(const CMediaTransAddr* pMediaTransAddr, const _MEDIA_NET_ADDR_S* pstAddr) {
    if (pstAddr == nullptr || pMediaTransAddr == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstAddr : %p, pMediaTransAddr : %p !", static_cast<const void*>(pstAddr),
                  static_cast<const void*>(pMediaTransAddr));
        return 0;
    }
    // With nothing stored yet, the first address counts as new and not as changed.
    if (pMediaTransAddr->strAddr.empty() && pMediaTransAddr->usRtpPort == 0) return 0;
    // The text is compared only for a known address type; for any other type the port alone
    // decides.
    if ((pstAddr->enAddrType == MEDIA_NET_ADDR_IPV4 || pstAddr->enAddrType == MEDIA_NET_ADDR_IPV6) &&
        NetAddrText(*pstAddr) != pMediaTransAddr->strAddr) {
        return 1;
    }
    return pstAddr->usRtpPort != pMediaTransAddr->usRtpPort ? 1 : 0;
}

// Takes over the text, type and both ports. The scope id is copied for IPv6 only. Null or an
// unsupported type leaves addr exactly as it was.
void CMediaSession::ConverNetAddrToCMediaTransAddr(const _MEDIA_NET_ADDR_S* pstAddr, CMediaTransAddr& addr) {
    if (pstAddr == nullptr) return;
    if (pstAddr->enAddrType == MEDIA_NET_ADDR_IPV6) {
        addr.strAddr = NetAddrText(*pstAddr);
        addr.uiIpv6Word = pstAddr->ulScopeId;
    } else if (pstAddr->enAddrType == MEDIA_NET_ADDR_IPV4) {
        addr.strAddr = NetAddrText(*pstAddr);
    } else {
        MEDIA_LOG(MEDIA_LOG_WARN, "err>ip type not support, ipType: %d", static_cast<int>(pstAddr->enAddrType));
        return;
    }
    addr.uiAddrType = pstAddr->enAddrType;
    addr.usRtpPort = pstAddr->usRtpPort;
    addr.usRtcpPort = pstAddr->usRtcpPort;
}

// The opposite direction. The type is checked before anything is written, so an unsupported one
// leaves the caller's record untouched.
void CMediaSession::ConverCMediaTransAddrToNetAddr(const CMediaTransAddr& addr, _MEDIA_NET_ADDR_S* pstAddr) {
    if (pstAddr == nullptr) return;
    if (addr.uiAddrType == MEDIA_NET_ADDR_IPV6) {
        pstAddr->ulScopeId = addr.uiIpv6Word;
    } else if (addr.uiAddrType != MEDIA_NET_ADDR_IPV4) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ip type not support, ipType: %d", static_cast<int>(addr.uiAddrType));
        return;
    }
    PutNetAddrText(*pstAddr, addr.uiAddrType, addr.strAddr);
    pstAddr->enAddrType = addr.uiAddrType;
    pstAddr->usRtpPort = addr.usRtpPort;
}

// Stores the new remote address and marks a change, but doesn't contact the engine; the three
// methods that push the stored address to an open stream do that. A bad address gives -1, while an
// unsupported media type is logged and gives 0.
int32_t CMediaSession::SetRemoteAddr(uint32_t mediaType, const _MEDIA_NET_ADDR_S* pstAddr) {
    if (CheckIpAddrParam(pstAddr) == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "CheckIpAddrParam fail !");
        return -1;
    }
    CMediaTransAddr* stored = nullptr;
    uint32_t* mark = nullptr;
    switch (mediaType) {
    case MEDIA_TYPE_AUDIO:
        stored = &m_pAudioParams->stTrans.stRemote;
        mark = &m_pAudioParams->ulChangeFlags;
        break;
    case MEDIA_TYPE_VIDEO:
        stored = &m_pVideoParams->stTrans.stRemote;
        mark = &m_pVideoParams->uiAddrChange;
        break;
    case MEDIA_TYPE_SECOND_VIDEO:
        stored = &m_pDataParams->stTrans.stRemote;
        mark = &m_pDataParams->uiAddrChange;
        break;
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "enMediaType not support, enMediaType : %d", static_cast<int>(mediaType));
        return 0;
    }
    // The comparison has to come before the conversion below, which overwrites the old address.
    // The bit is only raised here, so a second call with the same address doesn't hide a change
    // that is still marked.
    if (IsIpAddrChange(stored, pstAddr) != 0) *mark |= 0x01u;
    ConverNetAddrToCMediaTransAddr(pstAddr, *stored);
    return 0;
}

// pstAddr brings in the local IP to use and takes back the address and ports. The first call for a
// stream pre-opens its socket; once the record has an RTP port, later calls just report what is
// stored.
int32_t CMediaSession::GetLocalAddr(uint32_t mediaType, _MEDIA_NET_ADDR_S* pstAddr) {
    MEDIA_TRACE();
    if (pstAddr == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstAddr NULL !");
        return -1;
    }
    const std::string text = NetAddrText(*pstAddr);
    if (text.empty()) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ipAddr empty, addrtype: %d", static_cast<int>(pstAddr->enAddrType));
        return -1;
    }
    CMediaTransAddr* local = nullptr;
    switch (mediaType) {
    case MEDIA_TYPE_AUDIO: local = &m_pAudioParams->stTrans.stLocal; break;
    case MEDIA_TYPE_VIDEO: local = &m_pVideoParams->stTrans.stLocal; break;
    case MEDIA_TYPE_SECOND_VIDEO: local = &m_pDataParams->stTrans.stLocal; break;
    case MEDIA_TYPE_ICP_AUDIO:
        // ICP audio depends on the main audio channel, so the query is refused until
        // OpenAudioChannel has succeeded and again after a close.
        if (m_pAudioParams->ulAudioOpened == 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "main audio channel had closed!");
            return -1;
        }
        // Set before PreOpen, which for both kinds of audio is given the same record.
        m_pAudioParams->stTrans.ulIcpSwitch = 1;
        local = &m_pAudioParams->stTrans.stIcpLocal;
        // The low 16 bits are the start port and 0 there means no range yet, so a range already
        // set is kept. Otherwise the configured pair is packed with the end port on top: 10000 to
        // 10020 becomes 0x27242710.
        if ((local->uiPortRange & 0xFFFFu) == 0 && RunningService() != nullptr &&
            RunningService()->GetConfigPtr() != nullptr) {
            const CMediaPortPair& ports = RunningService()->GetConfigPtr()->icpAudioPorts;
            local->uiPortRange = ports.usStartPort | (static_cast<uint32_t>(ports.usEndPort) << 16);
        }
        break;
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "enMediaType not support, enMediaType : %d", static_cast<int>(mediaType));
        return -1;
    }
    // An RTP port of 0 means the socket isn't open yet. The wanted type and text must be in the
    // record before PreOpen is called, since it gets nothing but the record.
    if (local->usRtpPort == 0) {
        local->uiAddrType = pstAddr->enAddrType;
        local->strAddr = text;
        // Starts as a failure, so a missing engine is reported in the same way as a PreOpen that
        // fails.
        int32_t ret = -1;
        const char* failure = "";
        if (mediaType == MEDIA_TYPE_VIDEO || mediaType == MEDIA_TYPE_SECOND_VIDEO) {
            const bool second = mediaType == MEDIA_TYPE_SECOND_VIDEO;
            CMediaVideoParams* params = second ? m_pDataParams : m_pVideoParams;
            CVideo* video = second ? ServiceData() : ServiceVideo();
            // The call id and protocol travel with the record, and bAux tells second video from
            // main video, as both use the same class of engine.
            params->uiCallId = callId;
            params->uiSessionWord = callProtocol;
            params->bAux = second ? 1 : 0;
            failure = second ? "Preopen secondvideo failed" : "Preopen video failed";
            if (video != nullptr) ret = video->PreOpen(params);
        } else {
            m_pAudioParams->ulPreOpenSession1 = callId;
            m_pAudioParams->ulPreOpenSession2 = callProtocol;
            failure = mediaType == MEDIA_TYPE_ICP_AUDIO ? "Preopen icp audio failed" : "Preopen audio failed";
            if (CAudio* audio = ServiceAudio()) ret = audio->PreOpen(m_pAudioParams);
        }
        if (ret != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "%s", failure);
            return -1;
        }
    }
    // Written back on both paths. If the socket was open already, the caller's text is replaced by
    // the address in use, and its own address type decides how much room the text gets.
    pstAddr->usRtpPort = local->usRtpPort;
    pstAddr->usRtcpPort = local->usRtcpPort;
    PutNetAddrText(*pstAddr, pstAddr->enAddrType, local->strAddr);
    MEDIA_LOG(MEDIA_LOG_INFO, "mediaType: %d, rtpPort: %d", static_cast<int>(mediaType), local->usRtpPort);
    return 0;
}

// Pushes the stored remote address to an audio stream that is already open. Without an engine, a
// handle or a record it returns -1; otherwise the engine's answer is returned.
int32_t CMediaSession::SetAudioRemoteAddr() {
    MEDIA_TRACE();
    CAudio* audio = ServiceAudio();
    if (audio == nullptr || m_pAudioHandle == nullptr || m_pAudioParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "params is null,(%p, %p, %p)", static_cast<void*>(audio), m_pAudioHandle,
                  static_cast<void*>(m_pAudioParams));
        return -1;
    }
    const CMediaTransAddr& remote = m_pAudioParams->stTrans.stRemote;
    CIpAddr addr;
    addr.strAddr = remote.strAddr;
    addr.usRtpPort = remote.usRtpPort;
    addr.usRtcpPort = remote.usRtcpPort;
    const int32_t ret = audio->SetRemoteIpAddr(m_pAudioHandle, addr);
    // The remote address is masked before it is logged.
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetAudioRemoteAddr(%s, %d) fail", Masked(remote.strAddr).c_str(), remote.usRtpPort);
    return ret;
}

namespace {
// Shared by main and second video. It needs an open stream, since the engine finds it by the
// handle.
int32_t PushVideoRemote(const char* name, CVideo* video, void* handle, CMediaVideoParams* params, bool withRtcp) {
    if (video == nullptr || handle == nullptr || params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "params is null,(%p, %p, %p)", static_cast<void*>(video), handle,
                  static_cast<void*>(params));
        return -1;
    }
    const CMediaTransAddr& remote = params->stTrans.stRemote;
    CMediaTransAddr addr;
    addr.strAddr = remote.strAddr;
    // The video engine gets its ports packed in one word, RTP low and RTCP high: 5004 and 5005
    // give 0x138D138C. Without RTCP the upper half is 0 and the word is 0x138C.
    addr.uiPortRange = remote.usRtpPort | (withRtcp ? static_cast<uint32_t>(remote.usRtcpPort) << 16 : 0u);
    const int32_t ret = video->SetRemoteIpAddr(handle, addr);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s(%s, %d) fail", name, Masked(remote.strAddr).c_str(), remote.usRtpPort);
    return ret;
}
} // namespace

int32_t CMediaSession::SetVideoRemoteAddr() {
    MEDIA_TRACE();
    return PushVideoRemote("SetVideoRemoteAddr", ServiceVideo(), m_pVideoHandle, m_pVideoParams, true);
}

int32_t CMediaSession::SetDataRemoteAddr() {
    MEDIA_TRACE();
    return PushVideoRemote("SetDataRemoteAddr", ServiceData(), m_pDataHandle, m_pDataParams, false);
}

// ---- Crypto information ----

namespace {

// The limit for each key copy below. BoundedKeyLen cuts a longer length from the caller, for
// example 80, down to 64 before it is used.
constexpr uint32_t kKeyBytes = 64;

uint32_t BoundedKeyLen(uint32_t len) { return std::min(len, kKeyBytes); }

// Overwrites a stored SRTP half: the old key bytes are wiped first so that a shorter key leaves nothing behind.
void PutSrtpHalf(CMediaSrtpInfo::Side& side, const tagMEDIA_SRTP_PARAMS& srtp, uint32_t keyBytes) {
    kelto_memset_s(side.aucKey, sizeof(side.aucKey), 0, sizeof(side.aucKey));
    memcpy(side.aucKey, srtp.aucSrtpKey, keyBytes);
    // keyBytes may be larger than this: with 64 bytes copied, ulKeyLen still says how many of them
    // belong to the key.
    side.ulKeyLen = BoundedKeyLen(srtp.ulSrtpKeyLen);
    side.aulWords[0] = srtp.ulSrtpParamA;
    side.aulWords[1] = srtp.ulSrtpParamB;
}

// Returns 1 for any difference. The parameters and the length are compared first, so the keys are
// compared only when both lengths are equal, and never past 64 bytes.
uint32_t SrtpHalfDiffers(const tagMEDIA_SRTP_PARAMS& srtp, const CMediaSrtpInfo::Side& side) {
    if (srtp.ulSrtpParamB != side.aulWords[1] || srtp.ulSrtpParamA != side.aulWords[0] ||
        srtp.ulSrtpKeyLen != side.ulKeyLen) {
        return 1;
    }
    return memcmp(srtp.aucSrtpKey, side.aucKey, BoundedKeyLen(srtp.ulSrtpKeyLen)) != 0 ? 1 : 0;
}

// The whole half is zeroed first, so no byte of an earlier, longer key remains. Each length is
// bounded before it sets the size of its copy.
void PutSecsHalf(CMediaSecsInfo::Half& half, const tagMEDIA_SECS_PARAMS& secs) {
    kelto_memset_s(&half, sizeof(half), 0, sizeof(half));
    half.ucSecsParamE = secs.ucSecsParamE;
    half.ulSecsParamA = secs.ulSecsParamA;
    half.ulSecsParamB = secs.ulSecsParamB;
    half.ulSecsKeyLenA = BoundedKeyLen(secs.ulSecsKeyLenA);
    memcpy(half.aucSecsKeyA, secs.aucSecsKeyA, half.ulSecsKeyLenA);
    half.ulSecsParamC = secs.ulSecsParamC;
    half.ulSecsParamD = secs.ulSecsParamD;
    half.ulSecsKeyLenB = BoundedKeyLen(secs.ulSecsKeyLenB);
    memcpy(half.aucSecsKeyB, secs.aucSecsKeyB, half.ulSecsKeyLenB);
}

} // namespace

// Also sets the stream's direction option, so the call affects more than the keys. The per-stream
// methods return 0 even for a crypto type they only log, and so does an unknown media type.
int32_t CMediaSession::SetCryptoInfo(uint32_t mediaType, uint32_t direction, uint8_t value,
                                     const _MEDIA_CRYPTO_PARAMS* pstCrypto) {
    switch (mediaType) {
    case MEDIA_TYPE_AUDIO:
        SetAudioTransOption(direction);
        return SetAudioCryptoInfo(direction, value, pstCrypto);
    case MEDIA_TYPE_VIDEO:
        SetVideoTransOption(direction);
        return SetVideoCryptoInfo(direction, value, pstCrypto);
    case MEDIA_TYPE_SECOND_VIDEO:
        SetDataTransOption(direction);
        return SetSecondVideoCryptoInfo(direction, value, pstCrypto);
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "enMediaType not support, enMediaType : %d", static_cast<int>(mediaType));
        return 0;
    }
}

int32_t CMediaSession::SetAudioCryptoInfo(uint32_t direction, uint8_t value, const _MEDIA_CRYPTO_PARAMS* pstCrypto) {
    CMediaAudioTrans& trans = m_pAudioParams->stTrans;
    // A null record is read as type 0, so it isn't dereferenced here.
    const uint32_t type = pstCrypto != nullptr ? pstCrypto->enCryptoType : 0;
    if (type == MEDIA_CRYPTO_SRTP) {
        trans.ulSrtp = 1;
        MEDIA_LOG(MEDIA_LOG_DEBUG, "SetAudioCryptoInfo:");
        CopySrtpCryptoInfo(pstCrypto, direction, MEDIA_TYPE_AUDIO, trans.stSrtp);
        // Cleared only after the copy, which still reads the old value to decide whether the
        // change mark may be updated. From here on the stored keys count as not applied.
        m_pAudioParams->ulSrtpCryptoEnabled = 0;
    } else if (type == MEDIA_CRYPTO_SECS) {
        trans.ulSecs = 1;
        CopySecsCryptoInfo(pstCrypto, direction, value, trans.stSecs);
        // An open stream gets the new SECS keys at once; otherwise they wait in the record.
        if (m_pAudioParams->ulAudioOpened != 0) setAudioSecsParams();
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "unsupported crypto type !!!");
    }
    return 0;
}

namespace {
// The video and data family: params is the stream's record, mediaType 1 or 2.
template <class Session>
int32_t SetVideoStreamCrypto(Session& session, CMediaVideoParams& params, uint32_t mediaType, const char* name,
                             uint32_t direction, uint8_t value, const _MEDIA_CRYPTO_PARAMS* pstCrypto) {
    // The same steps as for audio, working on the record passed in, so main and second video can't
    // drift apart.
    const uint32_t type = pstCrypto != nullptr ? pstCrypto->enCryptoType : 0;
    if (type == MEDIA_CRYPTO_SRTP) {
        params.stTrans.bSrtp = 1;
        MEDIA_LOG(MEDIA_LOG_DEBUG, "%s:", name);
        session.CopySrtpCryptoInfo(pstCrypto, direction, mediaType, params.stTrans.stSrtp);
        // After the copy for the same reason as in audio: CopySrtpCryptoInfo reads this flag.
        params.bSrtpCryptoEnabled = 0;
    } else if (type == MEDIA_CRYPTO_SECS) {
        params.stTrans.bSecs = 1;
        CMediaSession::CopySecsCryptoInfo(pstCrypto, direction, value, params.stTrans.stSecs);
        // One open coder is enough to pass the new keys on. The argument is 1 for second video and
        // 0 for main video.
        if (params.bEncoderOpen != 0 || params.bDecoderOpen != 0) {
            session.SetVideoSecsParams(mediaType == MEDIA_TYPE_SECOND_VIDEO ? 1 : 0);
        }
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "unsupported crypto type !!!");
    }
    return 0;
}
} // namespace

int32_t CMediaSession::SetVideoCryptoInfo(uint32_t direction, uint8_t value, const _MEDIA_CRYPTO_PARAMS* pstCrypto) {
    return SetVideoStreamCrypto(*this, *m_pVideoParams, MEDIA_TYPE_VIDEO, "SetVideoCryptoInfo", direction, value,
                                pstCrypto);
}

int32_t CMediaSession::SetSecondVideoCryptoInfo(uint32_t direction, uint8_t value,
                                                const _MEDIA_CRYPTO_PARAMS* pstCrypto) {
    return SetVideoStreamCrypto(*this, *m_pDataParams, MEDIA_TYPE_SECOND_VIDEO, "SetSecondVideoCryptoInfo",
                                direction, value, pstCrypto);
}

// Stores the SRTP settings for one or both directions, keeps a change mark per direction and
// returns the suite now stored. Null stores nothing and returns the current suite. An unknown
// direction updates the suite only.
uint32_t CMediaSession::CopySrtpCryptoInfo(const _MEDIA_CRYPTO_PARAMS* pstCrypto, uint32_t direction,
                                           uint32_t mediaType, CMediaSrtpInfo& info) {
    if (pstCrypto == nullptr) return info.ulCryptoSuite;
    const tagMEDIA_SRTP_PARAMS& srtp = pstCrypto->unCrypto.stSrtp;
    uint32_t applied = 0;
    // Whether the keys stored so far were already applied depends on the stream, so it is read
    // from the record that belongs to mediaType.
    if (mediaType == MEDIA_TYPE_AUDIO) applied = m_pAudioParams->ulSrtpCryptoEnabled;
    else if (mediaType == MEDIA_TYPE_VIDEO) applied = m_pVideoParams->bSrtpCryptoEnabled;
    else if (mediaType == MEDIA_TYPE_SECOND_VIDEO) applied = m_pDataParams->bSrtpCryptoEnabled;
    if (direction == MEDIA_DIR_RX) {
        // Compare before PutSrtpHalf, which overwrites the old settings.
        const uint32_t changed = IsSrtpCryptoInfoChange(pstCrypto, direction, info);
        // Keeps a change from being lost before it is applied. New keys set the mark to 1; if the
        // same keys come again while applied is 0, changed is 0 and the mark stays 1. Once applied
        // is 1, the same keys set it back to 0.
        if (IsNeedToUpdCryptoFlag(changed, applied) != 0) info.stRemote.ulChanged = changed;
        MEDIA_LOG(MEDIA_LOG_DEBUG, "m_bRemoteCryptoInfoChanged is %u ", info.stRemote.ulChanged);
        PutSrtpHalf(info.stRemote, srtp, BoundedKeyLen(srtp.ulSrtpKeyLen));
    } else if (direction == MEDIA_DIR_TX) {
        const uint32_t changed = IsSrtpCryptoInfoChange(pstCrypto, direction, info);
        if (IsNeedToUpdCryptoFlag(changed, applied) != 0) info.stLocal.ulChanged = changed;
        MEDIA_LOG(MEDIA_LOG_DEBUG, "m_bLocalCryptoInfoChanged is %u ", info.stLocal.ulChanged);
        PutSrtpHalf(info.stLocal, srtp, kKeyBytes);
    } else if (direction == MEDIA_DIR_TXRX) {
        const uint32_t changed = IsSrtpCryptoInfoChange(pstCrypto, direction, info);
        if (IsNeedToUpdCryptoFlag(changed, applied) != 0) {
            info.stRemote.ulChanged = changed;
            info.stLocal.ulChanged = changed;
        }
        MEDIA_LOG(MEDIA_LOG_DEBUG, "CryptoInfoChanged is %u ", info.stLocal.ulChanged);
        PutSrtpHalf(info.stRemote, srtp, kKeyBytes);
        PutSrtpHalf(info.stLocal, srtp, kKeyBytes);
    }
    // The suite is stored last because IsSrtpCryptoInfoChange compares against the old one. It is
    // a single value for both directions.
    info.ulCryptoSuite = srtp.enCryptoSuiteType;
    return info.ulCryptoSuite;
}

// The mark may be rewritten if there is a change to record, or if the earlier one was applied and
// is no longer needed. Otherwise a pending mark has to stay.
uint32_t CMediaSession::IsNeedToUpdCryptoFlag(uint32_t changed, uint32_t applied) {
    if (changed != 0 || applied != 0) return 1;
    MEDIA_LOG(MEDIA_LOG_DEBUG, "bIsCryptoEnabled is %u do not need to upd flag", applied);
    return 0;
}

// Another suite counts as a change whatever the keys are. pstCrypto must not be null;
// CopySrtpCryptoInfo has checked it before calling. An unknown direction is reported as changed.
uint32_t CMediaSession::IsSrtpCryptoInfoChange(const _MEDIA_CRYPTO_PARAMS* pstCrypto, uint32_t direction,
                                               const CMediaSrtpInfo& info) {
    const tagMEDIA_SRTP_PARAMS& srtp = pstCrypto->unCrypto.stSrtp;
    if (srtp.enCryptoSuiteType != info.ulCryptoSuite) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "CryptoSuiteType from [%d] to [%d]! so return true!",
                  static_cast<int>(info.ulCryptoSuite), static_cast<int>(srtp.enCryptoSuiteType));
        return 1;
    }
    switch (direction) {
    case MEDIA_DIR_RX: return SrtpHalfDiffers(srtp, info.stRemote);
    case MEDIA_DIR_TX: return SrtpHalfDiffers(srtp, info.stLocal);
    case MEDIA_DIR_TXRX:
        if (SrtpHalfDiffers(srtp, info.stRemote) == 0) return 0;
        return SrtpHalfDiffers(srtp, info.stLocal);
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "the mediadir[%d] is not support! return true!", static_cast<int>(direction));
        return 1;
    }
}

// Sets the remote half for receive and the local half for send, or both. value belongs to the
// receiving side, so a send-only call doesn't use it. Null changes nothing.
void CMediaSession::CopySecsCryptoInfo(const _MEDIA_CRYPTO_PARAMS* pstCrypto, uint32_t direction, uint8_t value,
                                       CMediaSecsInfo& info) {
    if (pstCrypto == nullptr) return;
    const tagMEDIA_SECS_PARAMS& secs = pstCrypto->unCrypto.stSecs;
    if (direction == MEDIA_DIR_RX || direction == MEDIA_DIR_TXRX) {
        PutSecsHalf(info.stRemote, secs);
        info.ucRemoteValue = value;
    }
    if (direction == MEDIA_DIR_TX || direction == MEDIA_DIR_TXRX) PutSecsHalf(info.stLocal, secs);
}

// Writes a stream handle under the manager's lock where there is a manager, because
// GetSessionIdByHandle and GetSessionIdByAudioChannelId read the handles under that lock. Without
// a manager there are no such lookups and the slot is written directly.
void CMediaSession::StoreHandle(void*& slot, void* handle) {
    CMediaService* service = media_session::RunningService();
    CMediaSessionManager* manager = service != nullptr ? service->GetSessionManager() : nullptr;
    if (manager != nullptr) {
        manager->StoreHandle(slot, handle);
    } else {
        slot = handle;
    }
}

// slot is a reference to the session's own field, so the write itself happens while the lock is
// held.
void CMediaSessionManager::StoreHandle(void*& slot, void* handle) {
    MediaLocker hold(m_lock);
    slot = handle;
}

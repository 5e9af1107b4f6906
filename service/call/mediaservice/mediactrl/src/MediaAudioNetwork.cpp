// Audio network, multicast and diagnostics controls: direct engine calls, and the two posted log updates.
#include <stddef.h>
#include <string.h>

#include "MediaAudio.h"
#include "MediaAudioInternal.h"
#include "MediaServiceGlobal.h"
#include "kelto_os_adapter.h"

namespace {

// The engine reads the multicast records at these offsets (the codec record whole, the address record's group text
// and port); the caller's records are read at theirs.
static_assert(sizeof(tagMMAMUTICASTCODEC) == 28, "multicast codec record");
// The name field holds 16 bytes and CodecRecord passes at most 15 characters, so a cut name still
// ends in a zero. The offsets below then put the three numbers back to back from byte 16 to byte
// 28, the end of the record.
static_assert(offsetof(tagMMAMUTICASTCODEC, acName) == 0 && sizeof(tagMMAMUTICASTCODEC::acName) == 16, "codec name");
static_assert(offsetof(tagMMAMUTICASTCODEC, ulPayloadType) == 16, "payload type");
static_assert(offsetof(tagMMAMUTICASTCODEC, ulPacketTime) == 20, "packet time");
static_assert(offsetof(tagMMAMUTICASTCODEC, ulClockRate) == 24, "clock rate");
static_assert(sizeof(tagMMATRANS) == 156, "engine address record");
static_assert(offsetof(tagMMATRANS, acRemoteAddr) == 50 && sizeof(tagMMATRANS::acRemoteAddr) == 40, "address text");
static_assert(offsetof(tagMMATRANS, usRemoteRtpPort) == 96, "RTP port");
static_assert(offsetof(tagMMATRANS, usRemoteRtcpPort) == 98, "RTCP port");

// Filled in place: the engine sees every byte, padding included, so nothing is copied by value.
void CodecRecord(const CMutiCastInfo& info, tagMMAMUTICASTCODEC* record) {
    // The callers hand in an uninitialised stack record, so this has to come before the fields are
    // set.
    memset(record, 0, sizeof(*record));
    // A codec name of 20 characters arrives as its first 15.
    kelto_strncpy_s(record->acName, sizeof(record->acName), info.strCodecName.c_str(), 15);
    record->ulPayloadType = info.ulPayloadType;
    record->ulPacketTime = info.ulPacketTime;
    record->ulClockRate = info.ulClockRate;
}

// The address record of the multicast calls: zero but for at most 15 characters of text and the RTP port.
void AddressRecord(const CIpAddr& addr, tagMMATRANS* record) {
    memset(record, 0, sizeof(*record));
    // The limit is 16 although the field has 40 bytes. Fifteen characters are what the longest
    // dotted IPv4 text needs, four groups of three digits and three dots. The rest of the field
    // stays zero.
    kelto_strncpy_s(record->acRemoteAddr, 16, addr.strAddr.c_str(), 15);
    // Only the RTP port is taken over; the RTCP port and the local address stay zero from the
    // memset.
    record->usRemoteRtpPort = addr.usRtpPort;
}

// The handler that UpdateLogParams posts. The poster has no result to wait for, so a failure shows
// up in the log and nowhere else. The third parameter is unused because the two words carry the
// whole request.
void audUpdateLogParams(uint32_t ulFirst, uint32_t ulSecond, void*) {
    MEDIA_TRACE();
    // The casts undo those made when posting: -1 travels as 0xFFFFFFFF and reaches the engine as
    // -1 again.
    int32_t ret = MMA_CALL(MMAUpdateLogParams, static_cast<int32_t>(ulFirst), static_cast<int32_t>(ulSecond));
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMAUpdateLogLevel Error, mmaRet : %u", static_cast<uint32_t>(ret));
}

// The counterpart for UpdateVIMOLogParams, where the first word is the level and the second the
// size.
void audUpdateVIMOLogParams(uint32_t ulFirst, uint32_t ulSecond, void*) {
    MEDIA_TRACE();
    int32_t ret = MMA_CALL(MMAUpdateVIMOLogParams, static_cast<int32_t>(ulFirst), static_cast<int32_t>(ulSecond));
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "MMAUpdateVIMOLogParams Error, mmaRet : %u", static_cast<uint32_t>(ret));
}

// A direct call that logs its failure text and still returns the engine's result.
int32_t Checked(int32_t ret, const char* function, const char* text) {
    // The caller passes its own __func__, since __func__ here would name this helper. The line
    // number is the one of this call, so a log entry is traced back by function and text. The
    // result follows the text as its argument, for the texts that contain %u.
    if (ret != 0) MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, text, static_cast<uint32_t>(ret));
    return ret;
}

} // namespace

int32_t CAudio::SetNetworkType(uint32_t type) { return MMA_CALL(MMASetNetworkType, type); }
int32_t CAudio::SetNetAte(int32_t mode) { return MMA_CALL(MMASetNetAte, mode); }

int32_t CAudio::SetLinkType(uint32_t type) {
    MEDIA_LOG(MEDIA_LOG_INFO, "SetLinkType LinkType = %u", type);
    return MMA_CALL(MMASetLinkType, type);
}

int32_t CAudio::SetKavunOrGrellTunnel(uint32_t type) {
    MEDIA_TRACE();
    // The engine takes an empty text here, never a null one.
    static const char kEmpty[] = "";
    // The engine's own code comes back to the caller, not a fixed -1, so callers can tell failures
    // apart.
    return Checked(MMA_CALL(MMAInitTunnel, kEmpty, type), __func__, "set InitTunnel failed");
}

int32_t CAudio::SetRedLevel(uint32_t level) {
    MEDIA_TRACE();
    MEDIA_LOG(MEDIA_LOG_INFO, "SetRedLevel level = %u", level);
    return Checked(MMA_CALL(MMASetRedunLevel, level), __func__, "SetRedLevel failed");
}

int32_t CAudio::SetNetInfoInterval(uint32_t interval) {
    MEDIA_TRACE();
    MEDIA_LOG(MEDIA_LOG_INFO, "SetNetInfoInterval %u", interval);
    return Checked(MMA_CALL(MMASetNetInterval, interval), __func__, "SetNetInfoInterval failed");
}

int32_t CAudio::SetAudioCloseWait(int32_t value) {
    MEDIA_TRACE();
    return Checked(MMA_CALL(MMASetCloseWait, value), __func__, "SetAudioCloseWait failed, errcode: %u");
}

// The untyped pointer is handed on without being read here; its layout is a matter between the
// caller and the engine.
int32_t CAudio::SetNetQosInfo(const void* pstQosInfo) {
    MEDIA_TRACE();
    return Checked(MMA_CALL(MMASetQosInfo, pstQosInfo), __func__, "SetNetQosInfo failed");
}

int32_t CAudio::CreateRTPIndex(uint32_t callId, uint32_t protocol, uint32_t redirect, uint32_t interval) {
    return MMA_CALL(MMAGetIndex, callId, protocol, redirect, interval);
}

int32_t CAudio::SetRtpBandWidthLimitMode(uint32_t mode) { return MMA_CALL(MMASetRtpBwLimitMode, mode); }

// The engine's answer is dropped, so a caller cannot learn from this method whether the value was
// taken.
void CAudio::SetSendQos(uint32_t value) { MMA_CALL(MMASetSendQos, value); }

int32_t CAudio::SetH460Type(uint8_t type) {
    MEDIA_LOG(MEDIA_LOG_INFO, "SetH460Type(%d)", type);
    // The byte is widened to the 32-bit argument of the engine call, so the engine sees 0 to 255
    // here.
    return MMA_CALL(MMASetH460Type, static_cast<uint32_t>(type));
}

int32_t CAudio::SetMultiplexMode(uint32_t callId) {
    MEDIA_LOG(MEDIA_LOG_INFO, "SetMultiplexMode(%u)", callId);
    return MMA_CALL(MMASetMultiplexMode, callId);
}

int32_t CAudio::SetClientKeepAlive(uint32_t callId, uint32_t time, uint8_t payloadType, const sockaddr_in* addr) {
    MEDIA_LOG(MEDIA_LOG_INFO, "SetClientKeepAlive(%u)", callId);
    return MMA_CALL(MMASetClientKeepAlive, callId, time, static_cast<uint32_t>(payloadType), addr);
}

int32_t CAudio::SetRecvMultiplexMode(uint32_t callId, uint32_t flag, uint32_t id) {
    MEDIA_LOG(MEDIA_LOG_INFO, "SetRecvMultiplexMode(%u)", callId);
    return MMA_CALL(MMASetRecvMultiplexMode, callId, flag, id);
}

// A null record is answered with -1 without asking the engine. The engine gets a local copy, so
// nothing it writes during the call lands in the caller's const record.
int32_t CAudio::SetJitBuf_Params(const tagMEDIA_S_JITBUF_PARAMS* params) {
    if (params == nullptr) return -1;
    tagMEDIA_S_JITBUF_PARAMS copy = *params;
    return MMA_CALL(MMASetJitBufParams, &copy);
}

int32_t CAudio::SetAudioPktRedNumInGrell(const tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* record) {
    MEDIA_TRACE();
    if (record == nullptr) return -1;
    // The same copy as in SetJitBuf_Params: it gives the engine a writable pointer while the
    // caller's record stays const.
    tagMedia_S_AUDIO_PKT_RED_NUM_GRELL copy = *record;
    return MMA_CALL(MMASetAudioPktRedNumInGrell, &copy);
}

int32_t CAudio::GetAudioPktRedNumInGrell(tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* record) {
    // Unlike the setter this works on the caller's own record, because the engine's output has to
    // end up there.
    return MMA_CALL(MMAGetAudioPktRedNumInGrell, record);
}

int32_t CAudio::SetAudioSendECPkt(uint32_t flag) {
    MEDIA_TRACE();
    return MMA_CALL(MMASetEnableECPkt, flag);
}

int32_t CAudio::SetSendEmptyAudioPktEnable(uint32_t flag) {
    MEDIA_TRACE();
    return MMA_CALL(MMASetSendEmptyAudioPktEnable, flag);
}

int32_t CAudio::SetAudioEnableChipEncrypt(uint32_t flag) {
    MEDIA_TRACE();
    return MMA_CALL(MMAEnableChipEncrypt, flag);
}

int32_t CAudio::SetCHRCollectDuration(uint32_t duration) {
    MEDIA_TRACE();
    return Checked(MMA_CALL(MMASetCHRCollectDuration, duration), __func__, "SetCHRCollectDuration failed, errcode: %u");
}

// Any engine failure is folded into -1, so an engine result of 5 is returned as -1.
// SetMutiCastCodec sends the same kind of record but returns the engine's code unchanged.
int32_t CAudio::OpenMutiCast(const CMutiCastInfo& info) {
    tagMMAMUTICASTCODEC record;
    CodecRecord(info, &record);
    if (MMA_CALL(MMAOpenMutiCast, &record) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "MMAOpenMutiCast fail");
        return -1;
    }
    return 0;
}

int32_t CAudio::SetMutiCastCodec(const CMutiCastInfo& info) {
    tagMMAMUTICASTCODEC record;
    CodecRecord(info, &record);
    return MMA_CALL(MMASetMutiCastCodec, &record);
}

// Add, remove and select build their record with the same helper, so one address gives
// byte-identical records in all three calls. A change to AddressRecord therefore affects all of
// them together.
int32_t CAudio::AddMutiCast(const CIpAddr& addr) {
    tagMMATRANS record;
    AddressRecord(addr, &record);
    return MMA_CALL(MMAAddMutiCast, &record);
}

int32_t CAudio::RemoveMutiCast(const CIpAddr& addr) {
    tagMMATRANS record;
    AddressRecord(addr, &record);
    return MMA_CALL(MMARemoveMutiCast, &record);
}

int32_t CAudio::SelectMutiCast(const CIpAddr& addr, uint32_t value) {
    tagMMATRANS record;
    AddressRecord(addr, &record);
    return MMA_CALL(MMASelectMutiCast, &record, value);
}

int32_t CAudio::SetMutiCastTimeout(const CIpAddr* addr, uint32_t timeout) {
    // Null is a valid argument and is passed through as a null record instead of being refused.
    // The cast gives it the same pointer type as the call below.
    if (addr == nullptr) return MMA_CALL(MMASetMutiCastTimeout, static_cast<tagMMATRANS*>(nullptr), timeout);
    tagMMATRANS record;
    AddressRecord(*addr, &record);
    return MMA_CALL(MMASetMutiCastTimeout, &record, timeout);
}

int32_t CAudio::CloseMutiCast() { return MMA_CALL(MMACloseMutiCast); }

int32_t CAudio::GetVersion(char* version, uint32_t size, char* tcVersion, uint32_t tcSize) {
    return MMA_CALL(MMAGetVersion, version, size, tcVersion, tcSize);
}

// There are three outcomes. If the engine lacks the function, that is logged and the result is
// still 0, with an empty text and port 0. If the call fails, the result is -1. Otherwise both
// outputs are filled. A return of 0 alone therefore does not mean that an address was found.
int32_t CAudio::GetIPAddr(std::string& text, uint32_t& port) {
    char buffer[16] = {};
    // The engine writes a 16-bit port. Passing the caller's 32-bit port directly would have the
    // wrong type and set only half of it, so the value is widened afterwards.
    uint16_t value = 0;
    if (pfnMMAGetIPAddr == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "function: [%s] not found", "MMAGetIPAddr");
    } else if (MediaEngineCall<int32_t>(pfnMMAGetIPAddr, buffer, &value) != 0) {
        // The caller's text and port stay as they were.
        MEDIA_LOG(MEDIA_LOG_ERR, "MMAGetIPAddr fail");
        return -1;
    }
    // The bound covers a buffer that the engine filled to its last byte: the text is then 16
    // characters long, and no read goes past the array.
    text.assign(buffer, strnlen(buffer, sizeof(buffer)));
    port = value;
    return 0;
}

int32_t CAudio::GetTCLog() { return MMA_CALL(MMAGetTCLog); }

int32_t CAudio::SetEnableAutoTest(uint32_t flag) {
    MEDIA_TRACE();
    return MMA_CALL(MMAEnableAutoTest, flag);
}

void CAudio::FlushAudioLog() { MMA_CALL(MMAFlushLog); }

// Both values fit into the two message words, so no payload is attached and no memory has to stay
// valid until audUpdateLogParams runs.
void CAudio::UpdateLogParams(int32_t first, int32_t second) {
    AudioAsynMsgCall(audUpdateLogParams, static_cast<uint32_t>(first), static_cast<uint32_t>(second), nullptr, 0);
}

void CAudio::UpdateVIMOLogParams(int32_t level, int32_t size) {
    AudioAsynMsgCall(audUpdateVIMOLogParams, static_cast<uint32_t>(level), static_cast<uint32_t>(size), nullptr, 0);
}

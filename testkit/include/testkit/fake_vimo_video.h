#pragma once
// A scripted stand-in for the video engine libVIMO_Video, linked into a test program in place of the real
// engine: it exports the same VIMO_V_* calls, records each call (name, integer arguments, the bytes of its
// record), answers chosen calls with chosen results, serves scripted cameras and codecs, and fires messages
// to the callbacks registered with it. Object handles from Create calls count up from 0x5000; hooks are
// recorded only. VIMO_V_Capture_InputData records (handle, format, width, height, data address, length) and the
// frame's bytes, VIMO_V_Render_SetStartImage the picture record's words and the picture's bytes, and
// VIMO_V_Decoder_InputPacket (handle, length, kind) and the packet's bytes.
#include <stdint.h>

#include <string>
#include <vector>

#include "vimo_video.h"

namespace velkaro::testkit {

struct FakeVimoCall {
    std::string name;
    std::vector<uint64_t> args;   // integer arguments in order (pointers as addresses)
    std::vector<uint8_t> record;  // bytes of the record argument, when the call has one
};

struct FakeVimoCamera {
    std::string name;     // copied into the 256-character field as is (cut, never terminated past it)
    std::string unique;   // the 1024-character field
    std::vector<VIMO_V_CAMERA_CAPABILITY> caps;
    bool unterminated = false;  // fill both fields completely, without a terminator
};

// Back to no calls, no failures, no registrations, no cameras and one software H.264 codec.
void FakeVimoReset();
// Forgets the calls recorded so far, keeping everything else.
void FakeVimoClearCalls();
// Every later call of name returns result (0 restores success).
void FakeVimoFail(const std::string& name, int32_t result);
std::vector<FakeVimoCall> FakeVimoCalls();
std::vector<FakeVimoCall> FakeVimoCalls(const std::string& name);
void FakeVimoSetCameras(const std::vector<FakeVimoCamera>& cameras);
void FakeVimoSetCodecs(const std::vector<tagMMVENGINECODEC>& codecs);
// Reported capability count of every camera, in place of its list's size (for counts above the list).
void FakeVimoSetCapabilityCount(int64_t count);  // -1: the list's size
// Calls every registration of (type, object) with data, as the engine would on its thread; returns how many.
int FakeVimoFire(uint32_t type, VIMO_V_HANDLE object, void* data);
// What VIMO_V_Capture_GetParams answers until the next VIMO_V_Capture_SetParams (which it then echoes).
void FakeVimoSetCaptureParams(const VIMO_V_CAPTURE_PARAMS& params);
// What VIMO_V_Encoder_GetFecParams and VIMO_V_Encoder_GetArsParams answer (a reset: all zero).
void FakeVimoSetFecParams(const VIMO_V_ENCODER_FEC_PARAMS& params);
void FakeVimoSetArsParams(uint32_t enable, const VIMO_V_ENCODER_ARS_PARAMS& params);
// What the figures calls (VIMO_V_Encoder_GetStatistics, VIMO_V_Encoder_GetChrStatistics, VIMO_V_Capture_GetChrStatistics,
// VIMO_V_Decoder_GetSendStatistics, VIMO_V_Decoder_GetRecvStatistics, VIMO_V_Decoder_GetChrStatistics,
// VIMO_V_Decoder_GetVideoProfileInfo) of that name answer: the record's bytes (a reset: all zero; the profile
// call then leaves the caller's preset).
void FakeVimoSetFigures(const std::string& name, const void* record, size_t size);
template <class T>
void FakeVimoSetFigures(const std::string& name, const T& record) {
    FakeVimoSetFigures(name, &record, sizeof record);
}
// Registrations held now.
size_t FakeVimoRegistrationCount();

// What a successful VIMO_V_Capture_GetSnapshot delivers: width, height and the picture's bytes (cut to the
// caller's length). A reset: none, so the call answers VIMO_V_ERR_STATE.
void FakeVimoSetSnapshot(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes);

}  // namespace velkaro::testkit

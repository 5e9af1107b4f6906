#include "MediaSessionImpl.h"

#include "MediaServiceGlobal.h"

namespace {

constexpr uint32_t kKeep = 0xFFFFFFFFu;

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

void GetAudioCodecName_Pt_SampleRate(uint32_t protocol, uint32_t& payloadType, uint32_t& sampleRate,
                                     std::string& name) {
    if (protocol >= sizeof(kAudioCodecs) / sizeof(kAudioCodecs[0])) return;
    const AudioCodecRow& row = kAudioCodecs[protocol];
    name = row.name;
    if (row.payloadType != kKeep) payloadType = row.payloadType;
    if (row.sampleRate != kKeep) sampleRate = row.sampleRate;
}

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
    if (sourceKind == 3) switchWord &= ~0x12u;
    if (mainEncoderMode == 1) {
        switchWord &= ~0x04u;
        MEDIA_LOG(MEDIA_LOG_DEBUG, "open local preview");
    }
}

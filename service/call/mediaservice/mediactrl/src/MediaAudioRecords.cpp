/*
 * Converts between the service's audio records, which use strings and default values, and the
 * engine's flat records with fixed-size text fields. Capabilities and equaliser settings come in
 * from the engine, while session parameters go out through CMediaAudioParams::Copy, which hands
 * each nested part to that part's own Copy. A null engine record is ignored in both directions,
 * leaving the target as it was. The two capability lists own the items they create and delete them
 * in Clear, which their destructors also call. Outgoing texts are cut to fit their field; incoming
 * ones are read only up to the end of theirs.
 */
#include "MediaAudioRecords.h"

#include <string.h>

#include "kelto_os_mem.h"

namespace {

// A text of at most size bytes that need not be zero-terminated.
std::string BoundedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Copies a text into a zero-filled engine field, cut so that the field stays terminated.
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
    // Clearing the whole field first removes the tail of an older, longer text. N comes from the
    // array type, so a 40-byte address field takes at most 39 characters, and a plain pointer
    // would not compile here.
    memset(field, 0, N);
    kelto_strncpy_s(field, N, text.c_str(), N - 1);
}

} // namespace

void CMediaAudioCodecCaps::Convert(const tagMMACODECCAPS* pstCaps) {
    if (pstCaps == nullptr) return;
    // Each leading byte becomes a one-character text, also a zero byte.
    strFirst.assign(1, static_cast<char>(pstCaps->ucFirst));
    strSecond.assign(1, static_cast<char>(pstCaps->ucSecond));
    usCodecNumber = pstCaps->usCodecNumber;
    strShortText = BoundedText(pstCaps->acShortText, sizeof(pstCaps->acShortText));
    strName = BoundedText(pstCaps->acName, sizeof(pstCaps->acName));
    strLongText = BoundedText(pstCaps->acLongText, sizeof(pstCaps->acLongText));
    // The four engine words are spread over three members: word 0 is the payload type, word 3 the
    // packet time, and words 1 and 2 move down to places 0 and 1.
    ulPayloadType = pstCaps->aulWords[0];
    aulWords[0] = pstCaps->aulWords[1];
    aulWords[1] = pstCaps->aulWords[2];
    ulPacketTime = pstCaps->aulWords[3];
    ulFinal = pstCaps->ulFinal;
}

CMediaAudioCodecCaps* CMediaAudioCodecCapsList::AddCodecCaps(const tagMMACODECCAPS* pstCaps) {
    auto* caps = new CMediaAudioCodecCaps();
    // With a null record Convert does nothing, and an item with default values, such as packet
    // time 20, is still appended. The list owns the returned pointer; it is valid until Clear or
    // the list's end.
    caps->Convert(pstCaps);
    items.push_back(caps);
    return caps;
}

void CMediaAudioCodecCapsList::Clear() {
    for (CMediaAudioCodecCaps* caps : items) delete caps;
    items.clear();
}

void CMediaAudioDeviceCaps::Convert(const tagMMADEVICECAPS* pstCaps) {
    if (pstCaps == nullptr) return;
    strName = BoundedText(pstCaps->acName, sizeof(pstCaps->acName));
    // Of the engine's device words only the fourth is kept.
    ulDeviceWord = pstCaps->aulWords[3];
}

CMediaAudioDeviceCaps* CMediaAudioDeviceCapsList::AddDeviceCaps(uint32_t ulType, const tagMMADEVICECAPS* pstCaps) {
    // The type is compared as a whole, not tested bit by bit, so 0x1001 matches neither list.
    // Choosing the list before the allocation means an unknown type creates nothing that would
    // have to be freed.
    std::vector<CMediaAudioDeviceCaps*>* list = ulType == MEDIA_AUDIO_DEVICE_INPUT    ? &inputs
                                                : ulType == MEDIA_AUDIO_DEVICE_OUTPUT ? &outputs
                                                                                      : nullptr;
    if (list == nullptr) return nullptr;
    auto* caps = new CMediaAudioDeviceCaps();
    caps->Convert(pstCaps);
    list->push_back(caps);
    return caps;
}

void CMediaAudioDeviceCapsList::Clear() {
    ulInputCount = 0;
    ulOutputCount = 0;
    for (CMediaAudioDeviceCaps* caps : inputs) delete caps;
    for (CMediaAudioDeviceCaps* caps : outputs) delete caps;
    inputs.clear();
    outputs.clear();
}

uint32_t CMediaAudioDeviceOption::GetOption() const {
    // The constant bits give 0x10081, and Anc enters twice, as a value from bit 8 and as flag 0x8
    // below. With Anc 2, Aec 1 and the others 0 the word is 0x10081 | 0x200 | 0x4 | 0x8 = 0x1028D.
    // The values are not masked: an Anc above 255 runs into the bits from 16 up.
    uint32_t word = 0x10001 | 0x80 | (static_cast<uint32_t>(iOptionAnc) << 8) | (static_cast<uint32_t>(iOptionAlt) << 20);
    if (iOptionAec != 0) word |= 0x4;
    if (iOptionAnc != 0) word |= 0x8;
    if (iOptionAgc != 0) word |= 0x40;
    return word;
}

uint32_t CMediaAudioCodecOption::GetOption() const {
    // Any nonzero value counts as one, so the two halves cannot carry into each other; both set
    // give 0x10001. ulValue takes no part.
    return (ulDvi != 0 ? 1u : 0u) + (ulDvo != 0 ? 0x10000u : 0u);
}

void CMediaAudioDevice::Copy(tagMMADEVICE* pstDevice) const {
    if (pstDevice == nullptr) return;
    pstDevice->ulChangeMask = ulChangeMask;
    pstDevice->ulCaptureIndex = ulCaptureIndex;
    PutText(pstDevice->acInFileName, strInFileName);
    pstDevice->ulWordA = ulWordA;
    pstDevice->ulPlaybackIndex = ulPlaybackIndex;
    PutText(pstDevice->acSecondText, strSecondText);
    pstDevice->ulWordB = ulWordB;
    // The stored word is sent, not stOptions. A change to stOptions reaches the engine only once
    // the result of GetOption has been put into ulOptionWord.
    pstDevice->ulOptionWord = ulOptionWord;
}

void CMediaAudioCodec::Copy(tagMMACODEC* pstCodec) const {
    if (pstCodec == nullptr) return;
    PutText(pstCodec->acName, strName);
    pstCodec->ulPayloadType = ulPayloadType;
    pstCodec->ulVad = ulVad;
    pstCodec->ulSampleRate = ulSampleRate;
    pstCodec->ulBitRate = ulBitRate;
    pstCodec->ulPacketTime = ulPacketTime;
    pstCodec->ulRfc2833PayloadType = ulRfc2833PayloadType;
    pstCodec->ulWordB = ulWordB;
    pstCodec->ulWordA = ulWordA;
    pstCodec->ulAacFormatType = ucAacFormatType;
    pstCodec->ulAacSecond = ucAacSecond;
    // All 128 bytes go across whatever the length says; the length field next to each array tells
    // how many of them count.
    memcpy(pstCodec->aucStreamMuxConfig, aucStreamMuxConfig, sizeof(aucStreamMuxConfig));
    pstCodec->ulStreamMuxConfigLen = ulStreamMuxConfigLen;
    memcpy(pstCodec->aucSecondConfig, aucSecondConfig, sizeof(aucSecondConfig));
    pstCodec->ulSecondConfigLen = ulSecondConfigLen;
    pstCodec->ulPositiveSequence = ulPositiveSequence;
    pstCodec->ulWordC = ulWordC;
}

void CMediaAudioVolume::Copy(tagMMAVOLUME* pstVolume) const {
    if (pstVolume == nullptr) return;
    pstVolume->ulChangeMask = ulChangeMask;
    pstVolume->ulLevel1 = ausLevel[0];
    pstVolume->ulLevel2 = ausLevel[1];
    pstVolume->ulInGain = usInGain;
    pstVolume->ulOutGain = usOutGain;
    // As with the device, the stored word is sent and stCodecOptions is not packed here.
    pstVolume->ulCodecOption = ulCodecOption;
}

// Keys do not outlive their record.
CMediaSrtpInfo::~CMediaSrtpInfo() {
    // A plain memset on an object that is about to end may be removed by the compiler, which is
    // why the memset_s form is used. The record can be copied, and each copy wipes its own keys in
    // its own destructor.
    kelto_memset_s(&stLocal, sizeof(stLocal), 0, sizeof(stLocal));
    kelto_memset_s(&stRemote, sizeof(stRemote), 0, sizeof(stRemote));
}

CMediaSecsInfo::~CMediaSecsInfo() {
    kelto_memset_s(&stLocal, sizeof(stLocal), 0, sizeof(stLocal));
    kelto_memset_s(&stRemote, sizeof(stRemote), 0, sizeof(stRemote));
}

// Only addresses and plain numbers go into the record. The SRTP and SECS keys with their switches,
// the ICP local address and the ICP switch stay behind, and of the RTCP ports only the remote one
// is carried.
void CMediaAudioTrans::Copy(tagMMATRANS* pstTrans) const {
    if (pstTrans == nullptr) return;
    pstTrans->ulWord = ulWord;
    PutText(pstTrans->acLocalAddr, stLocal.strAddr);
    pstTrans->ulLocalIpv6Word = stLocal.uiIpv6Word;
    pstTrans->usLocalRtpPort = stLocal.usRtpPort;
    PutText(pstTrans->acRemoteAddr, stRemote.strAddr);
    pstTrans->ulRemoteIpv6Word = stRemote.uiIpv6Word;
    pstTrans->usRemoteRtpPort = stRemote.usRtpPort;
    pstTrans->usRemoteRtcpPort = stRemote.usRtcpPort;
    PutText(pstTrans->acIcpClientAddr, stIcpClient.strAddr);
    pstTrans->ulIcpClientIpv6Word = stIcpClient.uiIpv6Word;
    pstTrans->usIcpClientRtpPort = stIcpClient.usRtpPort;
    pstTrans->lNumber = sNumber;
    pstTrans->ulValue = ulValue;
}

void CMediaAudioParams::Copy(tagMMAOPENPARAMS* pstOpen) const {
    if (pstOpen == nullptr) return;
    stDevice.Copy(&pstOpen->stDevice);
    stEncoder.Copy(&pstOpen->stEncoder);
    stDecoder.Copy(&pstOpen->stDecoder);
    stTrans.Copy(&pstOpen->stTrans);
    stVolume.Copy(&pstOpen->stVolume);
    pstOpen->hLocalPreOpen = hLocalPreOpen;
    pstOpen->hIcpPreOpen = hIcpPreOpen;
    pstOpen->ulPreOpenSession = ulPreOpenSession1;
    // The option numbers start at 1 and the array at 0, so option 5 lands in place 4. Option 6 has
    // a field of its own.
    pstOpen->aulOption[0] = ulOption1;
    pstOpen->aulOption[1] = ulOption2;
    pstOpen->aulOption[2] = ulOption3;
    pstOpen->aulOption[3] = ulOption4;
    pstOpen->aulOption[4] = ulOption5;
    memcpy(pstOpen->aulTail, aulTail, sizeof(aulTail));
    pstOpen->ulOption6 = ulOption6;
    pstOpen->ulKeepAliveInterval = ulKeepAliveInterval;
    pstOpen->aulChannelWord[0] = aulChannelWord[0];
    pstOpen->aulChannelWord[1] = aulChannelWord[1];
}

void CMediaAudioRecycleStatus::Transfer(tagMMARECYCLESTATUS* pstStatus) const {
    if (pstStatus == nullptr) return;
    pstStatus->ulStatus = ulStatus;
    pstStatus->usWord1 = usWord1;
    pstStatus->usWord2 = usWord2;
}

void CMediaAudioRecycleStatus::SetParams(const tagMMARECYCLESTATUS* pstStatus) {
    if (pstStatus == nullptr) return;
    ulStatus = pstStatus->ulStatus;
    usWord1 = pstStatus->usWord1;
    usWord2 = pstStatus->usWord2;
}

void CMediaEqConfig::copyConfig(const tagAUDIOEQCONFIG* pstConfig) {
    if (pstConfig == nullptr) return;
    ulFirst = pstConfig->ulFirst;
    for (int g = 0; g < 3; ++g) {
        const tagAUDIOEQGROUP& from = pstConfig->astGroup[g];
        Group& to = astGroup[g];
        to.ulHeader = from.ulHeader;
        to.ulWordA = from.ulWordA;
        to.ulWordB = from.ulWordB;
        // The engine keeps values, gains and widths in three parallel arrays. The shared index
        // joins them: band 4 is made of aulValue[4], ausGain[4] and ausWidth[4].
        for (int b = 0; b < 10; ++b) to.astBand[b] = {from.aulValue[b], from.ausGain[b], from.ausWidth[b]};
    }
}

// The exact reverse of copyConfig, so a setting survives the round trip. setDirection has no place
// in the engine record and is touched by neither method.
void CMediaEqConfig::convertConfig(tagAUDIOEQCONFIG* pstConfig) const {
    if (pstConfig == nullptr) return;
    pstConfig->ulFirst = ulFirst;
    for (int g = 0; g < 3; ++g) {
        const Group& from = astGroup[g];
        tagAUDIOEQGROUP& to = pstConfig->astGroup[g];
        to.ulHeader = from.ulHeader;
        to.ulWordA = from.ulWordA;
        to.ulWordB = from.ulWordB;
        for (int b = 0; b < 10; ++b) {
            to.aulValue[b] = from.astBand[b].ulValue;
            to.ausGain[b] = from.astBand[b].usGain;
            to.ausWidth[b] = from.astBand[b].usWidth;
        }
    }
}

// Capability set comparison: the driver and the small kinds (orientation, H.239 control, data, user input and the
// H.235 security rows). Pure computation over caller-owned records; works before MEDIA_Init.
#include "MediaCapCmp.h"

#include <string.h>

#include "kelto_os_mem.h"

// The records' sizes as laid out by their field order and widths; a change here changes what hosts exchange.
static_assert(sizeof(_MediaSecurityRow) == 40, "_MediaSecurityRow");
static_assert(sizeof(_MediaAacLdCap) == 432, "_MediaAacLdCap");
static_assert(sizeof(_MediaAudioBlockA) == 14, "_MediaAudioBlockA");
static_assert(sizeof(_MediaAudioModeCap12) == 12, "_MediaAudioModeCap12");
static_assert(sizeof(_MediaAudioModeCap) == 12, "_MediaAudioModeCap");
static_assert(sizeof(_MediaG719Cap) == 12, "_MediaG719Cap");
static_assert(sizeof(_MediaAudioBlockB) == 12, "_MediaAudioBlockB");
static_assert(sizeof(_MediaAudioBlockC) == 20, "_MediaAudioBlockC");
static_assert(sizeof(_MediaAudioCapSet) == 5104, "_MediaAudioCapSet");
static_assert(sizeof(_MediaH261Cap) == 188, "_MediaH261Cap");
static_assert(sizeof(_MediaH263Cap) == 104, "_MediaH263Cap");
static_assert(sizeof(_MediaH264Cap) == 124, "_MediaH264Cap");
static_assert(sizeof(_MediaH265Cap) == 112, "_MediaH265Cap");
static_assert(sizeof(_MediaMpeg4Cap) == 12, "_MediaMpeg4Cap");
static_assert(sizeof(_MediaMpegCap) == 28, "_MediaMpegCap");
static_assert(sizeof(_MediaVideoOptionCap) == 96, "_MediaVideoOptionCap");
static_assert(sizeof(_MediaCustomPictureCap) == 688, "_MediaCustomPictureCap");
static_assert(sizeof(_MediaMsH264UcCap) == 16, "_MediaMsH264UcCap");
static_assert(sizeof(_MediaH264ECStream) == 20, "_MediaH264ECStream");
static_assert(sizeof(_MediaH264ECCap) == 220, "_MediaH264ECCap");
static_assert(sizeof(_MediaVideoCapSet) == 7544, "_MediaVideoCapSet");
static_assert(sizeof(_MediaDataCap) == 92, "_MediaDataCap");
static_assert(sizeof(_MediaUserInputCap) == 104, "_MediaUserInputCap");
static_assert(sizeof(_MediaGenericControlCap) == 1, "_MediaGenericControlCap");
// The nested records count in full here: two video sets take 15088 bytes and the audio set 5104,
// so a nested record that grows trips this assert as well as its own.
static_assert(sizeof(_MediaCapSet) == 20396, "_MediaCapSet");

// Defined in MediaCapCmpAudio.cpp and declared by hand here, not in the shared header. A change to
// the parameter list must be made in both places, or the link fails.
void MediaCapBothRows(_MediaSecurityRow* common, const _MediaSecurityRow* remote, const _MediaSecurityRow* local,
                      size_t count);

// Stops at the first null, so one call logs at most one name, and the order of the list decides
// which. Callers return at once on false, before they touch an output.
bool MediaCapArgsSet(const char* function, std::initializer_list<MediaCapArg> args) {
    for (const MediaCapArg& arg : args) {
        if (arg.value == nullptr) {
            // The function name is the caller's, passed in by MEDIA_CAP_ARGS, but the file and
            // line are those of this helper. The name is what leads back to the failing call.
            MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "%s PTR is Null.", arg.name);
            return false;
        }
    }
    return true;
}

uint32_t MediaCapClamp(const char* function, const char* name, uint32_t count, uint32_t capacity) {
    // A count equal to the capacity passes without a log line. With a capacity of 8, a count of 8
    // returns 8 quietly, while 12 returns 8 and writes the warning.
    if (count <= capacity) return count;
    // Counts come from the peer; they never index past their arrays.
    MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_WARN, "%s %u cut to %u", name, count, capacity);
    return capacity;
}

namespace {

// Puts the marker into fields that a plain clear leaves at 0, so a kind that no comparison fills
// reads as having no entry rather than as entry 0.
void MarkVideoNoEntries(_MediaVideoCapSet& v) {
    v.stH261.usEntryNumber1 = MEDIA_CAP_NO_ENTRY;
    v.stH261.usEntryNumber2 = MEDIA_CAP_NO_ENTRY;
    for (_MediaH263Cap& e : v.astH263) e.usEntryNumber = MEDIA_CAP_NO_ENTRY;
    for (_MediaH264Cap& e : v.astH264) e.usEntryNumber = MEDIA_CAP_NO_ENTRY;
    for (_MediaH265Cap& e : v.astH265) e.usEntryNumber = MEDIA_CAP_NO_ENTRY;
    for (_MediaCustomPictureCap& e : v.astCustom) e.usEntryNumber = MEDIA_CAP_NO_ENTRY;
    v.stMpeg4.usWord = MEDIA_CAP_NO_ENTRY;
    v.stMpeg.ausWord[0] = MEDIA_CAP_NO_ENTRY;
    v.stMpeg.ausWord[1] = MEDIA_CAP_NO_ENTRY;
}

// The cleared common set with its no-entry markers.
void ResetCommon(_MediaCapSet& c) {
    // The clear has to come first, since it would wipe markers written before it. Several
    // comparisons write only the fields they match and count on zeros in the rest.
    kelto_memset_s(&c, sizeof(c), 0, sizeof(c));
    for (uint16_t& n : c.stAudio.ausEntryNumber) n = MEDIA_CAP_NO_ENTRY;
    MarkVideoNoEntries(c.stVideo);
    MarkVideoNoEntries(c.stSecondVideo);
    // MarkVideoNoEntries does not touch this word, so it is marked here for the main video set
    // alone; in the second video set it keeps the 0 of the clear.
    c.stVideo.stH264EC.usWord = MEDIA_CAP_NO_ENTRY;
}

} // namespace

// Yields 1 or 3 only when both sides give that same value, and 0 for any other known pair: 1 with
// 3 gives 0, and so does 2 with 2. Having no common orientation still counts as success; the
// return value is 1 just for a null output.
extern "C" uint32_t MEDIADoCompOrientLine(int32_t* pCommonOrient, int32_t lRemoteOrient, int32_t lLocalOrient) {
    if (pCommonOrient == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pCommonOrient is [%p]", static_cast<void*>(pCommonOrient));
        return 1;
    }
    // Tested before the comparison, so one unknown side is enough to pass the unknown value on.
    if (lRemoteOrient == MEDIA_VIDEO_ORIENT_UNKNOWN || lLocalOrient == MEDIA_VIDEO_ORIENT_UNKNOWN) {
        *pCommonOrient = MEDIA_VIDEO_ORIENT_UNKNOWN;
        return 0;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "RemoteOrient:%d, LocalOrient:%d", lRemoteOrient, lLocalOrient);
    if (lRemoteOrient == 1 && lLocalOrient == 1) {
        MEDIA_LOG(MEDIA_LOG_INFO, "VIDEO_E_ORIENT_PORTRAIT");
        *pCommonOrient = 1;
    } else if (lRemoteOrient == 3 && lLocalOrient == 3) {
        MEDIA_LOG(MEDIA_LOG_INFO, "VIDEO_E_ORIENT_SEASCAPE");
        *pCommonOrient = 3;
    } else {
        MEDIA_LOG(MEDIA_LOG_INFO, "VIDEO_E_ORIENT_NONE");
        *pCommonOrient = 0;
    }
    return 0;
}

// Takes the local record before the remote one, the reverse of the data and user input
// comparisons. The result is the same either way round, but the log would name the wrong pointer.
extern "C" uint32_t MEDIADoCompH239ControlCapSet(_MediaGenericControlCap* pCommon,
                                                 const _MediaGenericControlCap* pLocal,
                                                 const _MediaGenericControlCap* pRemote) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteGenericControlCap"}, {pLocal, "pLocalGenericControlCap"},
                        {pCommon, "pCommonGenericControlCap"})) {
        return 1;
    }
    pCommon->ucSupported = MediaBoth(pLocal->ucSupported, pRemote->ucSupported);
    return 0;
}

extern "C" uint32_t MEDIADoCompDataCapSet(_MediaDataCap* pCommon, const _MediaDataCap* pRemote,
                                          const _MediaDataCap* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteDataCap"}, {pLocal, "pLocalDataCap"}, {pCommon, "pCommonDataCap"})) {
        return 1;
    }
    const uint8_t both = static_cast<uint8_t>(pLocal->ucBits & pRemote->ucBits);
    // The upper four bits keep what the output already held, which is 0 after ResetCommon. The
    // lower four are rebuilt from nothing, so an old match cannot linger there.
    uint8_t bits = static_cast<uint8_t>(pCommon->ucBits & 0xF0);
    if ((both & 0x08) != 0) bits = static_cast<uint8_t>(bits | 0x08);
    if ((both & 0x01) != 0) {
        bits = static_cast<uint8_t>(bits | 0x01);
        // The word that goes with bit 0 comes from the remote side, the one that goes with bit 1
        // from the local side. Without a match the word in the output is left alone.
        pCommon->usFirstKindWord = pRemote->usFirstKindWord;
    }
    if ((both & 0x02) != 0) {
        // Bit 2 has no match of its own: it rides along with bit 1 and shows the local side's
        // setting. Local 0x0F with remote 0x0A gives 0x0E, although the remote has bit 2 clear.
        bits = static_cast<uint8_t>((bits & ~0x04u) | 0x02 | (pLocal->ucBits & 0x04));
        pCommon->ulSecondKindWord = pLocal->ulSecondKindWord;
    }
    pCommon->ucBits = bits;
    return 0;
}

extern "C" uint32_t MEDIADoCompUserInputCapSet(_MediaUserInputCap* pCommon, const _MediaUserInputCap* pRemote,
                                               const _MediaUserInputCap* pLocal,
                                               _MediaVideoOptionCap* pCommonVideoOptionCap) {
    if (!MEDIA_CAP_ARGS({pCommonVideoOptionCap, "pCommonVideoOptionCap"}, {pRemote, "pRemoteUserInputCap"},
                        {pLocal, "pLocalUserInputCap"}, {pCommon, "pCommonUserInputCap"})) {
        return 1;
    }
    // Only the low bytes are compared, bit by bit. Modes 3 and 1 give 1, modes 1 and 2 give 0, and
    // 7 with 7 gives 7, which the next line turns into 0.
    uint32_t mode = (pLocal->ulMode & 0xFF) & (pRemote->ulMode & 0xFF);
    if (mode > 3) mode = 0;
    pCommon->ulMode = mode;
    // The mode is stored twice, here in the video option record too, which is why a null pointer
    // to that record fails the whole call.
    pCommonVideoOptionCap->ulUserInputMode = mode;
    pCommon->abFlag[0] = MediaBoth(pLocal->abFlag[0], pRemote->abFlag[0]);
    pCommon->abFlag[1] = MediaBoth(pLocal->abFlag[1], pRemote->abFlag[1]);
    const uint8_t both = static_cast<uint8_t>(pLocal->ucBits & pRemote->ucBits);
    // Bits 0 and 3 need both sides, and bit 5 does too but also brings the remote's byte. Local
    // 0x01 with remote 0x36 has nothing in common, yet ends as 0x16 through the bits taken from
    // the remote below.
    uint8_t bits = static_cast<uint8_t>(both & 0x09);
    if ((both & 0x20) != 0) {
        bits = static_cast<uint8_t>(bits | 0x20);
        pCommon->ucBit5Byte = pRemote->ucBit5Byte;
    }
    // Bits 1, 2 and 4 describe the peer.
    bits = static_cast<uint8_t>(bits | (pRemote->ucBits & 0x16));
    pCommon->ucBits = bits;
    return 0;
}

// Fills flag rows only and does not look at which codecs became common. The user input part below
// sets flags but never clears one, so it needs an output that was reset beforehand.
extern "C" uint32_t MEDIADoCompSecurityCapSet(_MediaCapSet* pCommon, const _MediaCapSet* pRemote,
                                              const _MediaCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteCapSet"}, {pLocal, "pLocalCapSet"}, {pCommon, "pCommonCapSet"})) return 1;
    MEDIADoComAudioSecCapSet(&pCommon->stAudio, &pRemote->stAudio, &pLocal->stAudio);
    MEDIADoComAudioAuthCapSet(&pCommon->stAudio, &pRemote->stAudio, &pLocal->stAudio);
    MEDIADoComVideoSecCapSet(&pCommon->stVideo, &pRemote->stVideo, &pLocal->stVideo);
    MEDIADoComVideoSecCapSet(&pCommon->stSecondVideo, &pRemote->stSecondVideo, &pLocal->stSecondVideo);
    MEDIADoComVideoAuthCapSet(&pCommon->stVideo, &pRemote->stVideo, &pLocal->stVideo);
    MEDIADoComVideoAuthCapSet(&pCommon->stSecondVideo, &pRemote->stSecondVideo, &pLocal->stSecondVideo);
    // Data has a single row for each purpose, hence the count of 1.
    MediaCapBothRows(&pCommon->stData.stSecurity, &pRemote->stData.stSecurity, &pLocal->stData.stSecurity, 1);
    MediaCapBothRows(&pCommon->stData.stAuthentication, &pRemote->stData.stAuthentication,
                     &pLocal->stData.stAuthentication, 1);
    const _MediaUserInputCap& lu = pLocal->stUserInput;
    const _MediaUserInputCap& ru = pRemote->stUserInput;
    _MediaUserInputCap& cu = pCommon->stUserInput;
    // The peer's user input rows decide alone; the local ones are only logged.
    for (uint32_t i = 0; i < MEDIA_CAP_SEC_MECHANISMS; ++i) {
        MEDIA_LOG(MEDIA_LOG_INFO, "uli[%u] pLocalDataCaps[%u] pRemoteUserInputCaps[%u]", i, lu.stSecurity.abFlag[i],
                  ru.stSecurity.abFlag[i]);
        // Only the exact value 1 counts here, whereas MediaBoth accepts any non-zero flag.
        if (ru.stSecurity.abFlag[i] == 1) {
            cu.stSecurity.abFlag[i] = 1;
            // One security mechanism is enough to raise the summary flag; authentication rows
            // leave it as it is.
            cu.bSecurity = 1;
        }
        if (ru.stAuthentication.abFlag[i] == 1) cu.stAuthentication.abFlag[i] = 1;
    }
    return 0;
}

extern "C" uint32_t Media_CompCapSet(uint32_t ulCallType, int32_t lUseLocalNumbers, const _MediaCapSet* pRemoteCapSet,
                                     const _MediaCapSet* pLocalCapSet, _MediaCapSet* pstCurCommonCapSet) {
    if (!MEDIA_CAP_ARGS({pRemoteCapSet, "pRemoteCapSet"}, {pLocalCapSet, "pLocalCapSet"},
                        {pstCurCommonCapSet, "pstCurCommonCapSet"})) {
        return 1;
    }
    const _MediaCapSet& r = *pRemoteCapSet;
    const _MediaCapSet& l = *pLocalCapSet;
    _MediaCapSet& c = *pstCurCommonCapSet;
    // The output must be a separate record: if it were also the remote or the local set, this
    // clear would erase the input before it is compared.
    ResetCommon(c);
    c.bJoint = MediaBoth(l.bJoint, r.bJoint);
    // Audio is the one part that decides the result: without it the call ends here, leaving the
    // later parts reset. Failures further down are logged and the call still returns 0.
    if (MEDIADoCompAudioCapSet(ulCallType, lUseLocalNumbers, &c.stAudio, &r.stAudio, &l.stAudio) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Comp audio cap err.");
        return 1;
    }
    if (MEDIADoCompVideoCapSet(lUseLocalNumbers, &c.stVideo, &r.stVideo, &l.stVideo) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Comp video cap err.");
    }
    // Assigned after the video comparison, so the smaller limit stands whatever that call wrote or
    // returned.
    c.stVideo.ulLimitWord = MediaMin(r.stVideo.ulLimitWord, l.stVideo.ulLimitWord);
    MEDIA_LOG(MEDIA_LOG_INFO, "MEDIADoCompOrientLine, local:%d, remote:%d", l.stVideo.lOrientation,
              r.stVideo.lOrientation);
    if (MEDIADoCompOrientLine(&c.stVideo.lOrientation, r.stVideo.lOrientation, l.stVideo.lOrientation) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Comp video orient err.");
    }
    // Local goes before remote here, unlike in the calls around it.
    if (MEDIADoCompH239ControlCapSet(&c.stGenericControl, &l.stGenericControl, &r.stGenericControl) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Comp h239 control cap err.");
    }
    c.stSecondVideo.ulLimitWord = MediaMin(r.stSecondVideo.ulLimitWord, l.stSecondVideo.ulLimitWord);
    if (MEDIADoCompSecondVideoCapSet(lUseLocalNumbers, &c.stSecondVideo, &r.stSecondVideo, &l.stSecondVideo) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Comp second video cap err.");
    }
    if (ulCallType == 1 || ulCallType == 2) {
        if (MEDIADoCompDataCapSet(&c.stData, &r.stData, &l.stData) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "Comp data cap err.");
    }
    // User input and security are compared for call type 1 alone. For type 2 the data set is
    // filled but the user input set stays as ResetCommon left it; other types leave both reset.
    if (ulCallType != 1) return 0;
    if (MEDIADoCompUserInputCapSet(&c.stUserInput, &r.stUserInput, &l.stUserInput, &c.stVideo.stOption) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Comp video user input cap err.");
    }
    if (MEDIADoCompSecurityCapSet(&c, &r, &l) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "Comp h235 cap err.");
    return 0;
}

// Forwards everything unchanged, so a return of 0 can still go with a logged failure in a part
// other than audio.
extern "C" uint32_t MEDIA_CompareCapSet(uint32_t ulCallType, int32_t lUseLocalNumbers,
                                        const _MediaCapSet* pRemoteCapSet, const _MediaCapSet* pLocalCapSet,
                                        _MediaCapSet* pstCurCommonCapSet) {
    return Media_CompCapSet(ulCallType, lUseLocalNumbers, pRemoteCapSet, pLocalCapSet, pstCurCommonCapSet);
}

extern "C" uint32_t MEDIA_CompOrientLine(int32_t* pCommonOrient, int32_t lRemoteOrient, int32_t lLocalOrient) {
    return MEDIADoCompOrientLine(pCommonOrient, lRemoteOrient, lLocalOrient);
}

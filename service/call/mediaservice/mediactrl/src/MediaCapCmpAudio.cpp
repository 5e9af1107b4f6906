// Audio part of the capability comparison: mask codecs, paired variants, mode codecs, AAC-LD, blocks A to C and
// G.719.
#include <string.h>

#include "MediaCapCmp.h"
#include "kelto_os_mem.h"

namespace {

// Entry number slots of the kinds that are not mask bits 0 to 8.
enum : size_t {
    // These values index ausEntryNumber in both inputs and in the output. For mask bits 0 to 8 the
    // slot equals the bit; from here on it does not, so a slot must be looked up and not worked
    // out from its bit.
    kSlotBit10 = 9,
    kSlotBit11 = 10,
    // Start of a run with one slot per AAC-LD entry: entry i uses slot 11 + i. The run has to end
    // before block A at 19, which leaves room for eight entries.
    kSlotAacLd = 11,
    kSlotBlockA = 19,
    kSlotBit12 = 20,
    // Bit 14 comes before bit 13 in the slot order, so these two cannot be swapped to look tidy
    // without mixing up their entry numbers.
    kSlotBit14 = 21,
    kSlotBit13 = 22,
    kSlotG719 = 23,
    kSlotBlockB = 24,
    kSlotBlockC = 25,
};

// Numbering rule of every audio kind: the local side's number for call type 1 or when asked for.
bool LocalNumbers(uint32_t callType, int32_t useLocalNumbers) { return callType == 1 || useLocalNumbers != 0; }

void TakeNumber(bool local, const _MediaAudioCapSet& l, const _MediaAudioCapSet& r, _MediaAudioCapSet& c,
                size_t slot) {
    // A slot that is not taken keeps its earlier content, which is MEDIA_CAP_NO_ENTRY when
    // Media_CompCapSet has prepared the set.
    c.ausEntryNumber[slot] = local ? l.ausEntryNumber[slot] : r.ausEntryNumber[slot];
}

bool Has(const _MediaAudioCapSet& s, unsigned bit) { return (s.usCodecMask & (1u << bit)) != 0; }

// The AAC-LD profile levels that pair with each other (15 pairs only with itself).
bool PairedProfileLevel(uint8_t level) {
    static const uint8_t kLevels[] = {23, 24, 25, 30, 31, 35, 36, 52};
    for (uint8_t l : kLevels) {
        if (l == level) return true;
    }
    return false;
}

// Copies a configuration block when its flag is 1 and its length fits the 128-byte field.
void TakeConfig(uint8_t flag, uint32_t len, const uint8_t* bytes, uint8_t& toFlag, uint32_t& toLen, uint8_t* toBytes,
                uint32_t maxLen) {
    // The flag is passed on whatever the length is, while length and bytes change only when the
    // block is accepted. Callers allow 127 bytes, one less than the field holds.
    toFlag = flag;
    if (flag == 1 && len <= maxLen) {
        toLen = len;
        kelto_memcpy_s(toBytes, 128, bytes, len);
    }
}

void ModeCodec(const _MediaAudioModeCap& l, const _MediaAudioModeCap& r, _MediaAudioModeCap& c) {
    // The caller has already found both mode words equal, so either side's would do. The remaining
    // word is the remote's, handed over without comparison.
    c.usMode = l.usMode;
    c.ulRate = MediaMin(l.ulRate, r.ulRate);
    c.usValue = MediaMin(l.usValue, r.usValue);
    c.usRemoteWord = r.usRemoteWord;
}

// The AAC-LD remote value of a common entry: the matching remote entry of the same level, or the last higher one.
uint16_t AacRemoteValue(const _MediaAacLdCap& common, const _MediaAudioCapSet& remote, uint32_t nRemote) {
    // Stays 0 when no remote entry of the same format and object type has an equal or higher
    // level.
    uint16_t value = 0;
    for (uint32_t j = 0; j < nRemote; ++j) {
        const _MediaAacLdCap& r = remote.astAacLd[j];
        if (r.ucPresent == 0 || r.ucFormatType != common.ucFormatType ||
            r.ucAudioObjectTypeFlag != common.ucAudioObjectTypeFlag ||
            r.ucAudioObjectType != common.ucAudioObjectType) {
            continue;
        }
        if (r.ucProfileLevel == common.ucProfileLevel) return r.usMinValue;
        // Every higher level overwrites the one before, so list order decides and not closeness.
        // For common level 24, remote levels 30 then 52 give the value of 52; listed the other way
        // round they give that of 30.
        if (r.ucProfileLevel > common.ucProfileLevel) value = r.usMinValue;
    }
    return value;
}

bool SameAacSlot(const _MediaAacLdCap& a, const _MediaAacLdCap& b) {
    // A blanked slot is not present and so matches nothing, which keeps a duplicate from being
    // counted twice. Configuration bytes are not compared: two slots that differ only there count
    // as the same.
    return a.ucPresent != 0 && b.ucPresent != 0 && a.ucProfileLevel != 0 && a.ucProfileLevel == b.ucProfileLevel &&
           a.ucFormatType == b.ucFormatType && a.ucAudioObjectTypeFlag == b.ucAudioObjectTypeFlag &&
           a.ucAudioObjectType == b.ucAudioObjectType && a.usMinValue == b.usMinValue &&
           a.ulMaxBitRate == b.ulMaxBitRate;
}

// Both-true flags over a run of security rows.
void BothRows(_MediaSecurityRow* common, const _MediaSecurityRow* remote, const _MediaSecurityRow* local,
              size_t count) {
    for (size_t r = 0; r < count; ++r) {
        for (size_t i = 0; i < MEDIA_CAP_SEC_MECHANISMS; ++i) {
            // Each flag is written, to 0 as well as to 1, so nothing from an earlier comparison
            // survives in these rows.
            common[r].abFlag[i] = MediaBoth(local[r].abFlag[i], remote[r].abFlag[i]);
        }
    }
}

} // namespace

// Gives the other source file access to BothRows, which is private to this one through its unnamed
// namespace.
void MediaCapBothRows(_MediaSecurityRow* common, const _MediaSecurityRow* remote, const _MediaSecurityRow* local,
                      size_t count) {
    BothRows(common, remote, local, count);
}

// Returns 0 for a match and writes the result to pCommonAAC[ulIndex], which should be zeroed
// beforehand. Fields are filled as the checks go along, so a refused pair can leave part of an
// entry behind; the caller has to clear it before reusing the slot.
extern "C" uint32_t MEDIADoCompAACLDCapInline(const _MediaAacLdCap* pLocalAAC, const _MediaAacLdCap* pRemoteAAC,
                                              _MediaAacLdCap* pCommonAAC, uint32_t ulIndex) {
    if (!MEDIA_CAP_ARGS({pLocalAAC, "pLocalAAC"}, {pRemoteAAC, "pRemoteAAC"}, {pCommonAAC, "pCommonAAC"})) return 1;
    const _MediaAacLdCap& l = *pLocalAAC;
    const _MediaAacLdCap& r = *pRemoteAAC;
    _MediaAacLdCap& s = pCommonAAC[ulIndex];
    if (l.ucPresent != 1 || r.ucPresent != 1) return 1;

    if (l.ucProfileLevel == 15 && r.ucProfileLevel == 15) {
        s.ucProfileLevel = 15;
    } else if (PairedProfileLevel(l.ucProfileLevel) && PairedProfileLevel(r.ucProfileLevel)) {
        // Two different levels from the table still match, at the lower one: local 52 with remote
        // 24 gives 24. Level 15 against 24 is refused.
        s.ucProfileLevel = MediaMin(l.ucProfileLevel, r.ucProfileLevel);
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "LocProfileLevel = %u RemProfileLevel = %u do not support.", l.ucProfileLevel,
                  r.ucProfileLevel);
        return 1;
    }
    if (l.ucFormatType != r.ucFormatType) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "LocFormatType = %u RemFormatType = %u do not support.", l.ucFormatType,
                  r.ucFormatType);
        return 1;
    }
    s.ucFormatType = l.ucFormatType;
    // The local side must state its object type, but the remote need not. Local 23 with an
    // unstated remote type is accepted as 23; once the remote states one, both must be 23 or both
    // 2.
    if (l.ucAudioObjectTypeFlag != 1) {
        MEDIA_LOG(MEDIA_LOG_ERR, "LocAudioObjectType = %u  do not support.", l.ucAudioObjectType);
        s.ucAudioObjectTypeFlag = 0;
        return 1;
    }
    if (r.ucAudioObjectTypeFlag == 1 &&
        !((l.ucAudioObjectType == 23 && r.ucAudioObjectType == 23) ||
          (l.ucAudioObjectType == 2 && r.ucAudioObjectType == 2))) {
        MEDIA_LOG(MEDIA_LOG_ERR, "LocAudioObjectType = %u RemAudioObjectType = %u do not support.",
                  l.ucAudioObjectType, r.ucAudioObjectType);
        return 1;
    }
    s.ucAudioObjectTypeFlag = 1;
    s.ucAudioObjectType = l.ucAudioObjectType;
    s.ulMaxBitRate = MediaMin(l.ulMaxBitRate, r.ulMaxBitRate);
    s.usMinValue = MediaMin(l.usMinValue, r.usMinValue);
    // Format 0 carries the first configuration block, format 1 the other two along with an object
    // count that both sides must state. Any other format that is equal on both sides passes
    // without a configuration. All blocks come from the local side.
    if (l.ucFormatType == 0) {
        TakeConfig(l.ucConfig1Flag, l.ulConfig1Len, l.aucConfig1, s.ucConfig1Flag, s.ulConfig1Len, s.aucConfig1, 127);
    } else if (l.ucFormatType == 1) {
        if (l.ucMaxAudioObjectsFlag != 1 || r.ucMaxAudioObjectsFlag != 1) {
            MEDIA_LOG(MEDIA_LOG_ERR, "LocMaxAudioObjects = %u RemMaxAudioObjects = %u do not support.",
                      l.ucMaxAudioObjects, r.ucMaxAudioObjects);
            return 1;
        }
        s.ucMaxAudioObjectsFlag = 1;
        s.ucMaxAudioObjects = MediaMin(l.ucMaxAudioObjects, r.ucMaxAudioObjects);
        memcpy(s.aucLocalBytes, l.aucLocalBytes, sizeof(s.aucLocalBytes));
        TakeConfig(l.ucConfig2Flag, l.ulConfig2Len, l.aucConfig2, s.ucConfig2Flag, s.ulConfig2Len, s.aucConfig2, 127);
        TakeConfig(l.ucConfig3Flag, l.ulConfig3Len, l.aucConfig3, s.ucConfig3Flag, s.ulConfig3Len, s.aucConfig3, 127);
    }
    // Set last, so only a pair that passed all checks is marked as present; the later passes rely
    // on this mark.
    s.ucPresent = 1;
    return 0;
}

// Has no return value: a match shows in ucAacLdFlag, nAAC and, if given, *pbHasCommon. With no
// match or a failed allocation the output is left untouched, so the other audio kinds can still
// make the comparison succeed.
extern "C" void MEDIADoCompAACLDCapSet(uint32_t ulCallType, int32_t lUseLocalNumbers, _MediaAudioCapSet* pCommon,
                                       const _MediaAudioCapSet* pRemote, const _MediaAudioCapSet* pLocal,
                                       uint32_t* pbHasCommon) {
    if (!MEDIA_CAP_ARGS({pCommon, "pCurCommonAudioCap"}, {pRemote, "pCurRemoteAudioCap"},
                        {pLocal, "pCurLocalAudioCap"})) {
        return;
    }
    const bool local = LocalNumbers(ulCallType, lUseLocalNumbers);
    const uint32_t nLocal = MediaCapClamp(__func__, "local nAAC", pLocal->nAAC, MEDIA_CAP_AAC_LD_MAX);
    const uint32_t nRemote = MediaCapClamp(__func__, "remote nAAC", pRemote->nAAC, MEDIA_CAP_AAC_LD_MAX);
    // Every local entry is tried against every remote one, so three local and two remote entries
    // need up to six slots. A zero count on either side leaves before anything is allocated.
    const uint32_t slotCount = nLocal * nRemote;
    if (slotCount == 0) return;
    auto* slots = static_cast<_MediaAacLdCap*>(
        ZORP_MemMallocD(slotCount * sizeof(_MediaAacLdCap), __LINE__, __FILE__));
    if (slots == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "MEDIADoCompAudioCapSet:pCommonAAC ZORP_MemMalloc error.");
        return;
    }
    // The pair comparison writes only the fields it needs, so the rest must start at zero before
    // whole entries are copied out.
    memset(slots, 0, slotCount * sizeof(_MediaAacLdCap));
    auto* numbers = static_cast<uint16_t*>(ZORP_MemMallocD(slotCount * sizeof(uint16_t), __LINE__, __FILE__));
    if (numbers == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "MEDIADoCompAudioCapSet:pCapabilityTableEntryNumber MEDIA_MemAlloc error.");
        // The first buffer is already owned at this point and has to be released on this early
        // exit.
        ZORP_MemFreeD(slots, __LINE__, __FILE__);
        return;
    }
    for (uint32_t i = 0; i < slotCount; ++i) numbers[i] = MEDIA_CAP_NO_ENTRY;
    MEDIA_LOG(MEDIA_LOG_DEBUG, "MEDIADoCompAudioCapSet:pLocalAudioCap->nAAC %u, pRemoteAudioCap->nAAC:%u.", nLocal,
              nRemote);

    uint32_t matched = 0;
    for (uint32_t i = 0; i < nLocal; ++i) {
        for (uint32_t j = 0; j < nRemote; ++j) {
            if (matched >= slotCount) {
                MEDIA_LOG(MEDIA_LOG_WARN, "Common AAC_LD Audio too more.");
                break;
            }
            const _MediaAacLdCap& l = pLocal->astAacLd[i];
            const _MediaAacLdCap& r = pRemote->astAacLd[j];
            // Recorded here because the common entry keeps only the lower level and no longer
            // shows that the two sides differed. It is written before the call, and cleared with
            // the slot if the pair fails.
            slots[matched].ulProfileLevelDiffers = l.ucProfileLevel != r.ucProfileLevel ? 1 : 0;
            if (MEDIADoCompAACLDCapInline(&l, &r, slots, matched) == 0) {
                // The number belongs to the entry on the chosen side, so the two indexes differ:
                // local entry 2 with remote entry 0 takes local slot 13 or remote slot 11.
                numbers[matched] = local ? pLocal->ausEntryNumber[kSlotAacLd + i]
                                         : pRemote->ausEntryNumber[kSlotAacLd + j];
                // Advances on success only, so a refused pair's slot is used again for the next
                // pair.
                ++matched;
                if (pbHasCommon != nullptr) *pbHasCommon = 1;
            } else {
                // A failed pair leaves nothing behind for the next one.
                memset(&slots[matched], 0, sizeof(slots[matched]));
            }
        }
    }
    if (matched > 0) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "MEDIADoCompAudioCapSet:ucCommomnAAC_LDNum %u", matched);
        // Duplicates arise because levels are reduced to the lower one: local 24 gives 24 with
        // remote 24 and again with remote 30. If bit rate and minimum value agree too, the second
        // is dropped.
        if (matched > 1) {
            uint32_t kept = matched;
            for (uint32_t a = 0; a < matched; ++a) {
                for (uint32_t b = a + 1; b < matched; ++b) {
                    if (SameAacSlot(slots[a], slots[b])) {
                        // Blanked in place rather than closed up, so that slots and numbers still
                        // share the same index. The earlier entry survives with its own number.
                        memset(&slots[b], 0, sizeof(slots[b]));
                        --kept;
                    }
                }
            }
            MEDIA_LOG(MEDIA_LOG_DEBUG, "MEDIADoCompAudioCapSet:ucCommomnAAC_LDNum2 %u", kept);
        }
        uint32_t copied = 0;
        for (uint32_t s = 0; s < matched; ++s) {
            if (slots[s].ucPresent == 0) continue;
            // Checked before the copy, so the output arrays are never written past their capacity.
            // Matches beyond it are dropped in order, those of the later local entries first to
            // go.
            if (copied == MEDIA_CAP_AAC_LD_MAX) {
                MEDIA_LOG(MEDIA_LOG_WARN, "Common AAC_LD Audio is more than expected.");
                break;
            }
            pCommon->astAacLd[copied] = slots[s];
            pCommon->ausEntryNumber[kSlotAacLd + copied] = numbers[s];
            ++copied;
        }
        pCommon->ucAacLdFlag = 1;
        pCommon->nAAC = static_cast<uint8_t>(copied);
        // The common level may be lower than that of the local entry the slot was built from. With
        // local levels 52 and 24 against remote 24, the first pair yields 24 with the block of 52;
        // this pass replaces it with the block of the first local entry at level 24.
        for (uint32_t k = 0; k < copied; ++k) {
            _MediaAacLdCap& c = pCommon->astAacLd[k];
            bool found = false;
            for (uint32_t i = 0; i < nLocal && !found; ++i) {
                const _MediaAacLdCap& l = pLocal->astAacLd[i];
                if (l.ucFormatType == 1 && l.ucFormatType == c.ucFormatType && l.ucProfileLevel == c.ucProfileLevel) {
                    found = true;
                    TakeConfig(l.ucConfig2Flag, l.ulConfig2Len, l.aucConfig2, c.ucConfig2Flag, c.ulConfig2Len,
                               c.aucConfig2, 127);
                }
            }
            // The search accepts format 1 only, so common entries of another format end up here as
            // well and keep the configuration they have.
            if (!found) MEDIA_LOG(MEDIA_LOG_WARN, "com cap level(%u)", c.ucProfileLevel);
            c.usRemoteValue = AacRemoteValue(c, *pRemote, nRemote);
        }
    }
    ZORP_MemFreeD(numbers, __LINE__, __FILE__);
    ZORP_MemFreeD(slots, __LINE__, __FILE__);
}

// Unlike the AAC-LD comparison, this one requires pbHasCommon and does nothing without it.
extern "C" void MEDIADoCompG719CapSet(uint32_t ulCallType, int32_t lUseLocalNumbers, _MediaAudioCapSet* pCommon,
                                      const _MediaAudioCapSet* pRemote, const _MediaAudioCapSet* pLocal,
                                      uint32_t* pbHasCommon) {
    if (!MEDIA_CAP_ARGS({pCommon, "pCommonAudioCap"}, {pRemote, "pRemoteAudioCap"}, {pLocal, "pLocalAudioCap"},
                        {pbHasCommon, "pbHascommonAud"})) {
        return;
    }
    const _MediaG719Cap& l = pLocal->stG719;
    const _MediaG719Cap& r = pRemote->stG719;
    // At least one bit rate must be shared: masks 0x6 and 0x3 leave 0x2, while 0x4 and 0x3 leave
    // nothing, and then the output is not touched.
    uint8_t mask = static_cast<uint8_t>(l.ucBitRateMask & r.ucBitRateMask);
    if (mask == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, " g719 has no common support bitRate Rem[%x] Loc[%x]", r.ucBitRateMask,
                  l.ucBitRateMask);
        return;
    }
    _MediaG719Cap& c = pCommon->stG719;
    c.ucPresent = 1;
    // Two only if both sides say 2; every other combination, including values outside 1 and 2,
    // becomes 1.
    c.ucChannelMode = l.ucChannelMode == 2 && r.ucChannelMode == 2 ? 2 : 1;
    TakeNumber(LocalNumbers(ulCallType, lUseLocalNumbers), *pLocal, *pRemote, *pCommon, kSlotG719);
    c.ulRate = MediaMin(l.ulRate, r.ulRate);
    c.usValue = MediaMin(l.usValue, r.usValue);
    c.ucBitRateMask = mask;
    *pbHasCommon = 1;
}

// Works through the kinds one after another and notes in has whether any became common. The result
// is 1 if none did, but by then the output has been written all the same, so its content means
// little without checking the return value.
extern "C" uint32_t MEDIADoCompAudioCapSet(uint32_t ulCallType, int32_t lUseLocalNumbers, _MediaAudioCapSet* pCommon,
                                           const _MediaAudioCapSet* pRemote, const _MediaAudioCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteAudioCapSet"}, {pLocal, "pLocalAudioCapSet"},
                        {pCommon, "pCommonAudioCapSet"})) {
        return 1;
    }
    const _MediaAudioCapSet& l = *pLocal;
    const _MediaAudioCapSet& r = *pRemote;
    _MediaAudioCapSet& c = *pCommon;
    const bool local = LocalNumbers(ulCallType, lUseLocalNumbers);
    uint32_t has = 0;
    uint16_t mask = 0;

    // Mask codecs, bits 0 to 8.
    for (unsigned bit = 0; bit <= 8; ++bit) {
        if (!Has(l, bit) || !Has(r, bit)) continue;
        mask = static_cast<uint16_t>(mask | (1u << bit));
        // The parameter is the local side's even when the entry number is taken from the remote.
        c.aucParam[bit] = l.aucParam[bit];
        TakeNumber(local, l, r, c, bit);
        has = 1;
    }
    // Bit 9 has no comparison of its own: once bit 8 is common, the local setting of bit 9 is
    // copied, whatever the remote says. It takes no entry number either.
    if ((mask & (1u << 8)) != 0) mask = static_cast<uint16_t>(mask | (l.usCodecMask & (1u << 9)));

    // Paired variants, bits 10 and 11.
    if (Has(l, 10) && Has(r, 10)) {
        mask = static_cast<uint16_t>(mask | (1u << 10));
        c.aucParam[9] = l.aucParam[9];
        TakeNumber(local, l, r, c, kSlotBit10);
        has = 1;
    } else if ((Has(l, 10) || Has(l, 11)) && (Has(r, 11) || Has(r, 10))) {
        mask = static_cast<uint16_t>(mask | (1u << 11));
        c.aucParam[10] = Has(l, 11) ? l.aucParam[10] : l.aucParam[9];
        const _MediaAudioCapSet& side = local ? l : r;
        // The chosen side may have offered only bit 10, in which case its number is read from that
        // slot; it is stored under bit 11 in either case.
        c.ausEntryNumber[kSlotBit11] = Has(side, 11) ? side.ausEntryNumber[kSlotBit11] : side.ausEntryNumber[kSlotBit10];
        has = 1;
    }

    // Mode codecs, bits 12 to 14: common only with equal mode words.
    if (Has(l, 12) && Has(r, 12) && l.stBit12.usMode == r.stBit12.usMode) {
        mask = static_cast<uint16_t>(mask | (1u << 12));
        TakeNumber(local, l, r, c, kSlotBit12);
        c.stBit12.usMode = l.stBit12.usMode;
        c.stBit12.ulRate = MediaMin(l.stBit12.ulRate, r.stBit12.ulRate);
        c.stBit12.usValue = MediaMin(l.stBit12.usValue, r.stBit12.usValue);
        c.stBit12.ucByte = MediaMin(l.stBit12.ucByte, r.stBit12.ucByte);
        c.stBit12.usRemoteWord = r.stBit12.usRemoteWord;
        has = 1;
    }
    if (Has(l, 13) && Has(r, 13) && l.stBit13.usMode == r.stBit13.usMode) {
        mask = static_cast<uint16_t>(mask | (1u << 13));
        TakeNumber(local, l, r, c, kSlotBit13);
        ModeCodec(l.stBit13, r.stBit13, c.stBit13);
        has = 1;
    }
    if (Has(l, 14) && Has(r, 14) && l.stBit14.usMode == r.stBit14.usMode) {
        mask = static_cast<uint16_t>(mask | (1u << 14));
        TakeNumber(local, l, r, c, kSlotBit14);
        ModeCodec(l.stBit14, r.stBit14, c.stBit14);
        has = 1;
    }

    // Bit 15 follows the remote when the local offers it; it is not a common capability by itself.
    if (Has(l, 15)) {
        mask = static_cast<uint16_t>(mask | (r.usCodecMask & (1u << 15)));
        // Filled only when both sides have the bit, and always with the remote's word.
        if (Has(r, 15)) c.ulBit15Word = r.ulBit15Word;
    }
    c.usCodecMask = mask;

    if (l.ucAacLdFlag == 1 && r.ucAacLdFlag == 1 && l.nAAC != 0 && r.nAAC != 0) {
        // Passes has along, so an AAC-LD match alone is enough for a common audio set.
        MEDIADoCompAACLDCapSet(ulCallType, lUseLocalNumbers, pCommon, pRemote, pLocal, &has);
    }

    // Block A: common only through a common sub-mode.
    if (l.stBlockA.ucFlag != 0 && r.stBlockA.ucFlag != 0) {
        c.stBlockA.ucFlag = 1;
        // Flag and entry number are set as soon as both sides offer the block, before any sub-mode
        // is compared. Only ucResult and has tell whether a sub-mode was really shared.
        TakeNumber(local, l, r, c, kSlotBlockA);
        c.stBlockA.usValue = MediaMin(l.stBlockA.usValue, r.stBlockA.usValue);
        for (int i = 0; i < 3; ++i) {
            if (l.stBlockA.ausSubMode[i] == 0 || r.stBlockA.ausSubMode[i] == 0) continue;
            c.stBlockA.ausSubMode[i] = 1;
            c.stBlockA.ucResult = 1;
            // The last shared sub-mode decides: 0 alone gives 512, 0 together with 2 gives 1024.
            c.stBlockA.usMode = i == 0 ? 512 : 1024;
            has = 1;
        }
    } else {
        c.stBlockA.ucFlag = 0;
    }

    if (l.stG719.ucPresent == 1 && r.stG719.ucPresent == 1) {
        MEDIADoCompG719CapSet(ulCallType, lUseLocalNumbers, pCommon, pRemote, pLocal, &has);
    }

    if (l.stBlockB.ucFlag != 0 && r.stBlockB.ucFlag != 0) {
        c.stBlockB.ucFlag = 1;
        TakeNumber(local, l, r, c, kSlotBlockB);
        c.stBlockB.ulRate = MediaMin(l.stBlockB.ulRate, r.stBlockB.ulRate);
        // The remote's value is used without comparing it with the local one, and a remote value
        // of 0 is replaced by 20.
        c.stBlockB.ulValue = r.stBlockB.ulValue != 0 ? r.stBlockB.ulValue : 20;
        c.stBlockB.usWord = local ? l.stBlockB.usWord : r.stBlockB.usWord;
        has = 1;
    } else {
        c.stBlockB.ucFlag = 0;
    }

    if (l.stBlockC.ucFlag != 0 && r.stBlockC.ucFlag != 0) {
        _MediaAudioBlockC& bc = c.stBlockC;
        bc.ucFlag = 1;
        TakeNumber(local, l, r, c, kSlotBlockC);
        bc.ulRate = MediaMin(l.stBlockC.ulRate, r.stBlockC.ulRate);
        bc.usRemoteWord = r.stBlockC.usRemoteWord;
        bc.usSwitch = l.stBlockC.usSwitch == 1 && r.stBlockC.usSwitch == 1 ? 1 : 0;
        // Depends on the argument itself and not on the numbering rule, so call type 1 alone does
        // not select the minimum. Local 20 and remote 60 give 60, or 20 if local numbers are asked
        // for or both switches are 1.
        bc.ulValue = lUseLocalNumbers != 0 || bc.usSwitch == 1 ? MediaMin(l.stBlockC.ulValue, r.stBlockC.ulValue)
                                                               : r.stBlockC.ulValue;
        bc.ulSwitch = MediaBoth(l.stBlockC.ulSwitch, r.stBlockC.ulSwitch);
        // Needs the final value and rate, so it follows both. A value of 20 with rate 510 is cut
        // to 300; a value of 48 keeps 510.
        if (bc.ulValue < 48 && bc.ulRate > 300) bc.ulRate = 300;
        has = 1;
    } else {
        c.stBlockC.ucFlag = 0;
    }

    c.ulRateWord = l.ulRateWord != 0 && r.ulRateWord != 0 ? MediaMin(l.ulRateWord, r.ulRateWord) : 0;
    for (int i = 0; i < 3; ++i) c.aulSwitch[i] = MediaBoth(l.aulSwitch[i], r.aulSwitch[i]);
    c.ucAudioFlag = MediaBoth(l.ucAudioFlag, r.ucAudioFlag);
    // These words are passed on and not compared: the first and third from the remote, the second
    // from the local side.
    c.aulWords[0] = r.aulWords[0];
    c.aulWords[1] = l.aulWords[1];
    c.aulWords[2] = r.aulWords[2];
    c.ulTailWord = r.ulTailWord;

    // Only shared codecs and blocks count; matching switches, rates or bit 15 do not.
    // Media_CompCapSet gives up on the whole comparison when this returns 1.
    if (has == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "do not have common audio cap!");
        return 1;
    }
    return 0;
}

extern "C" void MEDIADoComAudioSecCapSet(_MediaAudioCapSet* pCommon, const _MediaAudioCapSet* pRemote,
                                         const _MediaAudioCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteAudioCap"}, {pLocal, "pLocalAudioCap"}, {pCommon, "pCommonAudio"})) return;
    // All 18 rows are compared, whether or not the codec they belong to became common. The count
    // is fixed, so it has to follow the array if that changes.
    BothRows(pCommon->astSecurity, pRemote->astSecurity, pLocal->astSecurity, 18);
}

extern "C" void MEDIADoComAudioAuthCapSet(_MediaAudioCapSet* pCommon, const _MediaAudioCapSet* pRemote,
                                          const _MediaAudioCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteAudioCap"}, {pLocal, "pLocalAudioCap"}, {pCommon, "pCommonAudio"})) return;
    // The same fixed count of 18 applies to the authentication rows, which are kept apart from the
    // security rows and do not affect them.
    BothRows(pCommon->astAuthentication, pRemote->astAuthentication, pLocal->astAuthentication, 18);
}

// Video part of the capability comparison: H.261, H.263 with custom pictures, H.264, H.265, MPEG, MPEG-4, the
// extended H.264 capability and the video options, for the main and the second video.
#include <string.h>

#include "MediaCapCmp.h"

namespace {

// Numbering rule of H.261, H.263 and custom pictures: the local side's only when asked for with exactly 1.
bool LocalNumbers(int32_t useLocalNumbers) { return useLocalNumbers == 1; }

// The parameters run common, remote, local, while MediaBoth is handed the local value first. The
// array references fix the length at four, so a shorter array is refused at compile time.
void BothFlags(uint8_t (&common)[4], const uint8_t (&remote)[4], const uint8_t (&local)[4]) {
    for (int i = 0; i < 4; ++i) common[i] = MediaBoth(local[i], remote[i]);
}

// The first 16-bit word is the remote's; each of the other two is the remote's when both sides give one.
void RemoteWords(uint16_t (&common)[3], const uint16_t (&remote)[3], const uint16_t (&local)[3]) {
    common[0] = remote[0];
    // Zero means that a side gives no value, so this is a gate and not a minimum: local 3 with
    // remote 5 gives 5, and local 0 with remote 5 gives 0.
    for (int i = 1; i < 3; ++i) common[i] = local[i] != 0 && remote[i] != 0 ? remote[i] : 0;
}

// A zero in either maximum marks an unused slot. MEDIADoCompH263CustomPictureCapSet stops its scan
// at the first such slot, so pictures have to be packed at the front of their table.
bool EmptyPicture(const _MediaCustomPictureCap& c) { return c.usMaxWidth == 0 || c.usMaxHeight == 0; }

// The minimum sizes count too: two pictures with equal maxima but different minima do not match,
// and no overlap of the ranges is worked out.
bool SameDimensions(const _MediaCustomPictureCap& a, const _MediaCustomPictureCap& b) {
    return a.usMaxWidth == b.usMaxWidth && a.usMaxHeight == b.usMaxHeight && a.usMinWidth == b.usMinWidth &&
           a.usMinHeight == b.usMinHeight;
}

// Builds one common picture from a pair whose dimensions already match. outer is the same object
// as l or r, whichever side the numbering rule picked, so the entry number follows that rule while
// l and r keep the fixed roles of local and remote. The result is written in place: a field
// skipped by a condition below keeps the value the caller had in it.
void CommonPicture(const _MediaCustomPictureCap& outer, const _MediaCustomPictureCap& l,
                   const _MediaCustomPictureCap& r, _MediaCustomPictureCap& c) {
    c.usMaxWidth = outer.usMaxWidth;
    c.usMaxHeight = outer.usMaxHeight;
    c.usMinWidth = outer.usMinWidth;
    c.usMinHeight = outer.usMinHeight;
    c.ulWord = l.ulWord;
    if (l.ucKind == r.ucKind) c.ucKind = l.ucKind;
    c.ulRate = MediaMin(l.ulRate, r.ulRate);
    c.ucMask = static_cast<uint8_t>(l.ucMask & r.ucMask);
    c.usEntryNumber = outer.usEntryNumber;
    BothFlags(c.aucFlag, r.aucFlag, l.aucFlag);
    RemoteWords(c.ausWord, r.ausWord, l.ausWord);

    // Pairs are compared when both gates hold the same value. Otherwise the common gate, pairs and
    // pair count are not written here.
    if (l.ucPairGate == r.ucPairGate) {
        c.ucPairGate = l.ucPairGate;
        // Both counts go through MediaCapClamp with the table size as the limit before they bound
        // the loops that index the pair tables.
        uint32_t nl = MediaCapClamp("MEDIADoCompH263CustomPictureCapSet", "local pair count", l.usPairCount,
                                    MEDIA_CAP_CUSTOM_PAIRS);
        uint32_t nr = MediaCapClamp("MEDIADoCompH263CustomPictureCapSet", "remote pair count", r.usPairCount,
                                    MEDIA_CAP_CUSTOM_PAIRS);
        uint16_t kept = 0;
        for (uint32_t i = 0; i < nl; ++i) {
            for (uint32_t j = 0; j < nr; ++j) {
                // Keeps the pairs found on both sides, in the local order. Local {1,2},{3,4}
                // against remote {3,4},{5,6} leaves {3,4} and a count of 1. The break lets a local
                // pair match once even if the remote repeats it, so kept cannot pass the local
                // count.
                if (l.aucPairs[i][0] == r.aucPairs[j][0] && l.aucPairs[i][1] == r.aucPairs[j][1]) {
                    memcpy(c.aucPairs[kept++], l.aucPairs[i], 2);
                    break;
                }
            }
        }
        c.usPairCount = kept;
    }
    // Taken before the gate test because both branches below use the local count.
    uint32_t nl = MediaCapClamp("MEDIADoCompH263CustomPictureCapSet", "local value count", l.ucValueCount,
                                MEDIA_CAP_CUSTOM_VALUES);
    if (l.ucValueGate == r.ucValueGate) {
        c.ucValueGate = l.ucValueGate;
        uint32_t nr = MediaCapClamp("MEDIADoCompH263CustomPictureCapSet", "remote value count", r.ucValueCount,
                                    MEDIA_CAP_CUSTOM_VALUES);
        uint8_t kept = 0;
        for (uint32_t i = 0; i < nl; ++i) {
            for (uint32_t j = 0; j < nr; ++j) {
                // Same intersection as for the pairs, on single 32-bit values: local order is kept
                // and a local value is stored at most once per local slot.
                if (l.aulValues[i] == r.aulValues[j]) {
                    c.aulValues[kept++] = l.aulValues[i];
                    break;
                }
            }
        }
        c.ucValueCount = kept;
    } else {
        c.ucValueCount = static_cast<uint8_t>(nl);
    }
}

// The UC H.264 block: offered when the first two words of both sides are non-zero.
void CompUc(_MediaMsH264UcCap& c, const _MediaMsH264UcCap& r, const _MediaMsH264UcCap& l) {
    // All four words are tested before anything is copied, so one zero among them drops the whole
    // block.
    if (r.aulWord[0] != 0 && r.aulWord[1] != 0 && l.aulWord[0] != 0 && l.aulWord[1] != 0) {
        c.aulWord[0] = r.aulWord[0];
        c.aulWord[1] = r.aulWord[1];
        c.aulWord[2] = r.aulWord[2];
        // The fourth word is the one value that is negotiated down to the smaller side; the three
        // before it are the remote's as they stand.
        c.aulWord[3] = MediaMin(l.aulWord[3], r.aulWord[3]);
    } else {
        // Clearing the full block keeps values of an earlier comparison from passing as an offer.
        memset(&c, 0, sizeof(c));
    }
}

// The steps both video comparisons begin with: the UC block and the numbering word.
void CompHead(int32_t useLocalNumbers, _MediaVideoCapSet& c, const _MediaVideoCapSet& r, const _MediaVideoCapSet& l) {
    CompUc(c.stUc, r.stUc, l.stUc);
    // Any non-zero argument selects the local word here, whereas LocalNumbers wants exactly 1.
    // With an argument of 2 this word is the local one while the entry numbers of H.261, H.263 and
    // custom pictures are the remote's.
    c.ulNumberingWord = useLocalNumbers != 0 ? l.ulNumberingWord : r.ulNumberingWord;
}

void CompEquality(_MediaVideoCapSet& c, const _MediaVideoCapSet& r, const _MediaVideoCapSet& l) {
    // Zero stands for disagreement, and it is also the result when both sides hold zero.
    c.ulEqualityWord = l.ulEqualityWord == r.ulEqualityWord ? l.ulEqualityWord : 0;
}

// Both-true flags of a run of video option words.
template <size_t N>
void BothWords(uint32_t (&c)[N], const uint32_t (&r)[N], const uint32_t (&l)[N]) {
    // N is deduced from all three arrays, so they must have the same length or the call does not
    // compile.
    for (size_t i = 0; i < N; ++i) c[i] = MediaBoth(l[i], r[i]);
}

// equalOne selects how the TIP flag is joined: true demands exactly 1 on both sides and serves the
// second video, false leaves the decision to MediaBoth and serves the main video options.
void CompTip(_MediaVideoOptionCap& c, const _MediaVideoOptionCap& r, const _MediaVideoOptionCap& l, bool equalOne) {
    MEDIA_LOG(MEDIA_LOG_DEBUG, "rem bTIPVideo[%u], loc bTIPVideo[%u], rem bTipStreamFlag[%u], loc bTipStreamFlag[%u]",
              r.bTIPVideo, l.bTIPVideo, r.bTipStreamFlag, l.bTipStreamFlag);
    c.bTIPVideo = equalOne ? (l.bTIPVideo == 1 && r.bTIPVideo == 1 ? 1 : 0) : MediaBoth(l.bTIPVideo, r.bTIPVideo);
    // The stream flag depends on the common TIP flag set just above, so the order of these two
    // lines matters. Once TIP is common, one side is enough: local 1 and remote 0 give 1. Without
    // common TIP the result is 0 whatever the sides say.
    c.bTipStreamFlag = c.bTIPVideo == 1 && (l.bTipStreamFlag == 1 || r.bTipStreamFlag == 1) ? 1 : 0;
    MEDIA_LOG(MEDIA_LOG_DEBUG, "comm bTIPVideo[%u], comm bTipStreamFlag[%u]", c.bTIPVideo, c.bTipStreamFlag);
}

// The three flags after ucLocmainInPic, the last one carrying its byte from the remote.
void CompLastFlags(_MediaVideoOptionCap& c, const _MediaVideoOptionCap& r, const _MediaVideoOptionCap& l) {
    BothWords(c.abFlagD, r.abFlagD, l.abFlagD);
    // Must follow the flag run, since it tests the common result and not the inputs. When the
    // third flag is not common, the byte keeps its former value.
    if (c.abFlagD[2] != 0) c.ucLastFlagByte = r.ucLastFlagByte;
}

// The second video takes a smaller set of options than MEDIADoCompNsVideoCapSet: abFlagB,
// bEitherSide, the multi-picture fields and the two plain words are not written.
void CompSecondOptions(_MediaVideoOptionCap& c, const _MediaVideoOptionCap& r, const _MediaVideoOptionCap& l) {
    CompTip(c, r, l, true);
    BothWords(c.abFlagA, r.abFlagA, l.abFlagA);
    BothWords(c.abFlagC, r.abFlagC, l.abFlagC);
    CompLastFlags(c, r, l);
}

// The level a side offers: its level, raised by its custom MaxFS when that is numerically larger.
uint16_t OfferedLevel(const _MediaH264Cap& e) {
    return MEDIADoGetH264LevelByParam(e.usLevel, e.bCustomMaxFS, e.ulCustomMaxFS);
}

// Merges one local and one remote entry of equal profile. The steps build on each other: offered
// levels first, then the frame rate, then the common level, and last the custom limits, which need
// both the frame rate and the remote frame size. The entry number is the local one here, without
// regard to the numbering argument used for the older codecs.
void CompH264Entry(const _MediaH264Cap& l, const _MediaH264Cap& r, _MediaH264Cap& c) {
    c.ucPresent = 1;
    c.ucProfile = r.ucProfile;
    c.usEntryNumber = l.usEntryNumber;
    c.ulMaxBitRate = MediaMin(l.ulMaxBitRate, r.ulMaxBitRate);
    // Both levels are taken after the custom MaxFS has been applied, and the frame rate and the
    // common level work from these and not from the raw usLevel fields.
    uint16_t localLevel = OfferedLevel(l);
    uint16_t remoteLevel = OfferedLevel(r);

    uint32_t remoteRate = 0;
    uint32_t remoteSize = 0;
    // The remote's custom figures count as a set: both values and both flags must be non-zero. If
    // one is missing, rate and frame size both come from the remote's offered level, so the two
    // never mix custom and level figures.
    if (r.ulCustomMaxFS != 0 && r.ulCustomMaxMBPS != 0 && r.bCustomMaxFS != 0 && r.bCustomMaxMBPS != 0) {
        remoteRate = MEDIA_CalcH264FrameRate(r.ulCustomMaxMBPS, r.ulCustomMaxFS);
        remoteSize = r.ulCustomMaxFS;
    } else {
        uint32_t mbps = 0;
        MediaGetH264ParamByLevel(static_cast<int16_t>(remoteLevel), &mbps, &remoteSize);
        remoteRate = MEDIA_CalcH264FrameRate(mbps, remoteSize);
    }
    // The local rate comes from custom figures alone. Without a local custom MaxFS it is passed on
    // as 0, and MEDIA_CalcH264FrameRate is not called with a local size of zero.
    uint32_t localRate = l.ulCustomMaxFS != 0 ? MEDIA_CalcH264FrameRate(l.ulCustomMaxMBPS, l.ulCustomMaxFS) : 0;
    uint8_t rate = MediaCommonH264FrameRate(remoteLevel, remoteRate, localLevel, localRate);
    // A zero result is replaced by 30 so that the product for ulCustomMaxMBPS below has a usable
    // factor.
    c.ucFrameRate = rate != 0 ? rate : 30;
    // A result of 1 selects the local level; any other result selects the remote one.
    c.usLevel = MEDIADoCompH264Level(localLevel, remoteLevel) == 1 ? localLevel : remoteLevel;

    // remoteSize is the remote's custom MaxFS or the size belonging to its level, as settled
    // above.
    uint32_t minSize = MediaMin(l.ulCustomMaxFS, remoteSize);
    // The custom size becomes common when both sides flag it; if just the local side does, flag
    // and value become 0. If the local side does not flag it, neither field is written.
    if (l.bCustomMaxFS != 0) {
        c.bCustomMaxFS = r.bCustomMaxFS != 0 ? 1 : 0;
        c.ulCustomMaxFS = c.bCustomMaxFS != 0 ? minSize : 0;
    }
    if (l.bCustomMaxMBPS != 0) {
        c.bCustomMaxMBPS = r.bCustomMaxMBPS != 0 ? 1 : 0;
        // The macroblock rate is derived anew from the common frame rate and size instead of
        // taking the smaller of the two inputs. With a local MaxFS of 3600, a remote size of 8160
        // and a rate of 30 it becomes 30 * 3600 = 108000. ucFrameRate therefore has to be set
        // before this line.
        c.ulCustomMaxMBPS = c.bCustomMaxMBPS != 0 ? c.ucFrameRate * minSize : 0;
    }
    BothFlags(c.aucFlag, r.aucFlag, l.aucFlag);
    c.ucMask = static_cast<uint8_t>(l.ucMask & r.ucMask);
    // The remote's plain word is the default. The local selector may replace it with the remote's
    // alternative of that index, if that is non-zero: with alternatives 0, 7, 9, selector 1 gives
    // 7, while selector 0 leaves usWord. The range test has to come before the index.
    c.usWord = r.usWord;
    if (l.ucSelector <= 2 && r.ausAltWord[l.ucSelector] != 0) c.usWord = r.ausAltWord[l.ucSelector];
    memcpy(c.ausAltWord, r.ausAltWord, sizeof(c.ausAltWord));
    // The local selector stands when both sides have a non-zero one, even if the two differ;
    // otherwise it is 0. The same value goes into both selector fields.
    uint8_t selector = l.ucSelector != 0 && r.ucSelector != 0 ? l.ucSelector : 0;
    c.ucSelector = selector;
    c.ucSelector2 = selector;
}

// Security or authentication rows of a video set, by one rule set.
template <class Row>
void VideoRows(_MediaVideoCapSet& c, const _MediaVideoCapSet& r, const _MediaVideoCapSet& l, Row row) {
    // Walks the mechanisms and joins flag i for every codec kind. The row argument says which
    // member of each capability to use, so security and authentication share this one loop. H.261
    // and H.263 flags are written in either case; for custom pictures, H.264 and H.265 a 1 may be
    // set but a 0 is never written, so what the common set held before shows through.
    for (size_t i = 0; i < MEDIA_CAP_SEC_MECHANISMS; ++i) {
        for (int f = 0; f < 2; ++f) {
            row.h261(c.stH261, f).abFlag[i] =
                MediaBoth(row.h261(l.stH261, f).abFlag[i], row.h261(r.stH261, f).abFlag[i]);
        }
        for (int f = 0; f < MEDIA_CAP_H263_FORMATS; ++f) {
            (c.astH263[f].*row.h263).abFlag[i] = MediaBoth((l.astH263[f].*row.h263).abFlag[i],
                                                           (r.astH263[f].*row.h263).abFlag[i]);
        }
        // Common pictures are packed in the order of their matches, so their index says nothing
        // about the slot on either side. Each one is looked up again by its maximum size, and the
        // first slot with that size is used on each side.
        for (_MediaCustomPictureCap& cc : c.astCustom) {
            // An unused common slot has to be skipped, or its zero size would match the unused
            // slots of both sides.
            if (cc.usMaxWidth == 0) continue;
            const _MediaCustomPictureCap* lf = nullptr;
            const _MediaCustomPictureCap* rf = nullptr;
            for (int k = 0; k < MEDIA_CAP_CUSTOM_PICTURES; ++k) {
                if (lf == nullptr && l.astCustom[k].usMaxWidth == cc.usMaxWidth &&
                    l.astCustom[k].usMaxHeight == cc.usMaxHeight) {
                    lf = &l.astCustom[k];
                }
                if (rf == nullptr && r.astCustom[k].usMaxWidth == cc.usMaxWidth &&
                    r.astCustom[k].usMaxHeight == cc.usMaxHeight) {
                    rf = &r.astCustom[k];
                }
            }
            if (lf != nullptr && rf != nullptr && (lf->*row.custom).abFlag[i] == 1 && (rf->*row.custom).abFlag[i] == 1) {
                (cc.*row.custom).abFlag[i] = 1;
            }
        }
        for (int k = 0; k < MEDIA_CAP_H264_ENTRIES; ++k) {
            if ((l.astH264[k].*row.h264).abFlag[i] == 1 && (r.astH264[k].*row.h264).abFlag[i] == 1) {
                (c.astH264[k].*row.h264).abFlag[i] = 1;
            }
        }
        bool h265 = false;
        for (int k = 0; k < MEDIA_CAP_H265_ENTRIES; ++k) {
            // It is enough that one slot has the flag at 1 on both sides. The common H.265 entry
            // may stem from any pair of slots, so the flag is not tied to one index and is then
            // set on all common entries.
            h265 = h265 || ((l.astH265[k].*row.h265).abFlag[i] == 1 && (r.astH265[k].*row.h265).abFlag[i] == 1);
        }
        if (h265) {
            for (_MediaH265Cap& e : c.astH265) (e.*row.h265).abFlag[i] = 1;
        }
    }
}

// Tells VideoRows where the security rows lie. H.261 holds two rows in one structure and needs a
// function to choose between them; the other kinds have one row per entry, so a pointer to member
// is enough.
struct SecurityRows {
    // The template with a deduced reference serves both the const inputs and the writable common
    // set.
    template <class H>
    static auto& h261(H& h, int f) {
        return f == 0 ? h.stSecurity1 : h.stSecurity2;
    }
    _MediaSecurityRow _MediaH263Cap::*h263 = &_MediaH263Cap::stSecurity;
    _MediaSecurityRow _MediaCustomPictureCap::*custom = &_MediaCustomPictureCap::stSecurity;
    _MediaSecurityRow _MediaH264Cap::*h264 = &_MediaH264Cap::stSecurity;
    _MediaSecurityRow _MediaH265Cap::*h265 = &_MediaH265Cap::stSecurity;
};

// Same shape as SecurityRows, which is what lets VideoRows take either one; a member added to one
// and used in VideoRows is needed in the other as well.
struct AuthenticationRows {
    template <class H>
    static auto& h261(H& h, int f) {
        return f == 0 ? h.stAuthentication1 : h.stAuthentication2;
    }
    _MediaSecurityRow _MediaH263Cap::*h263 = &_MediaH263Cap::stAuthentication;
    _MediaSecurityRow _MediaCustomPictureCap::*custom = &_MediaCustomPictureCap::stAuthentication;
    _MediaSecurityRow _MediaH264Cap::*h264 = &_MediaH264Cap::stAuthentication;
    _MediaSecurityRow _MediaH265Cap::*h265 = &_MediaH265Cap::stAuthentication;
};

} // namespace

// Treats the two picture formats of H.261 independently: bit 0x01 guards the fields ending in 1
// and bit 0x08 those ending in 2. The fields of a format that is not common are not written, so
// readers have to look at ucBits first.
extern "C" uint32_t MEDIADoCompH261CapSet(int32_t lUseLocalNumbers, _MediaVideoCapSet* pCommon,
                                          const _MediaVideoCapSet* pRemote, const _MediaVideoCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteH261Cap"}, {pLocal, "pLocalH261Cap"}, {pCommon, "pCommonH261Cap"})) {
        return 1;
    }
    const _MediaH261Cap& l = pLocal->stH261;
    const _MediaH261Cap& r = pRemote->stH261;
    _MediaH261Cap& c = pCommon->stH261;
    const bool local = LocalNumbers(lUseLocalNumbers);
    uint8_t bits = 0;
    if ((l.ucBits & 0x01) != 0 && (r.ucBits & 0x01) != 0) {
        // The base bit needs both sides, but the two bits that go with it are the local side's
        // alone. Local 0x07 with remote 0x01 gives 0x07; for the second format, local 0x38 with
        // remote 0x08 gives 0x38.
        bits = static_cast<uint8_t>(bits | 0x01 | (l.ucBits & 0x06));
        c.usEntryNumber1 = local ? l.usEntryNumber1 : r.usEntryNumber1;
        c.ucMask = static_cast<uint8_t>(l.ucMask & r.ucMask);
        // MPI is a picture interval, so the larger one is the slower pace that both sides can
        // keep: 1 and 2 give 2. The bit rate below is a limit and takes the smaller value.
        c.ucMpi1 = MediaMax(l.ucMpi1, r.ucMpi1);
        c.ulRate1 = MediaMin(l.ulRate1, r.ulRate1);
    }
    if ((l.ucBits & 0x08) != 0 && (r.ucBits & 0x08) != 0) {
        bits = static_cast<uint8_t>(bits | 0x08 | (l.ucBits & 0x30));
        c.usEntryNumber2 = local ? l.usEntryNumber2 : r.usEntryNumber2;
        c.ucMask = static_cast<uint8_t>(l.ucMask & r.ucMask);
        c.ucMpi2 = MediaMax(l.ucMpi2, r.ucMpi2);
        c.ulRate2 = MediaMin(l.ulRate2, r.ulRate2);
    }
    // Stored once after both tests, so old bits vanish and the field is 0 when no format is
    // common.
    c.ucBits = bits;
    BothFlags(c.aucFlag, r.aucFlag, l.aucFlag);
    c.usWord = r.usWord;
    return 0;
}

// The three pointers each stand for a table of MEDIA_CAP_H263_FORMATS entries, compared slot by
// slot; a slot stands for the same format on both sides.
extern "C" uint32_t MEDIADoCompH263CapSet(int32_t lUseLocalNumbers, _MediaH263Cap* pCommon,
                                          const _MediaH263Cap* pRemote, const _MediaH263Cap* pLocal) {
    if (!MEDIA_CAP_ARGS({pCommon, "pCommonH263Cap"}, {pRemote, "pRemoteH263Cap"}, {pLocal, "pLocalH263Cap"})) {
        return 1;
    }
    const bool local = LocalNumbers(lUseLocalNumbers);
    for (int f = 0; f < MEDIA_CAP_H263_FORMATS; ++f) {
        const _MediaH263Cap& l = pLocal[f];
        const _MediaH263Cap& r = pRemote[f];
        _MediaH263Cap& c = pCommon[f];
        if ((l.usBits & 0x1) == 0 || (r.usBits & 0x1) == 0) {
            // Clears the presence bit alone and leaves the other bits and fields of the slot as
            // they were. A common format, by contrast, has the whole word replaced by 0x1 below.
            c.usBits = static_cast<uint16_t>(c.usBits & ~0x1u);
            continue;
        }
        c.usBits = 0x1;
        c.usEntryNumber = local ? l.usEntryNumber : r.usEntryNumber;
        c.ucMpi = MediaMax(l.ucMpi, r.ucMpi);
        c.ulRate = MediaMin(l.ulRate, r.ulRate);
        BothFlags(c.aucFlag, r.aucFlag, l.aucFlag);
        c.ucMask = static_cast<uint8_t>(l.ucMask & r.ucMask);
        RemoteWords(c.ausWord, r.ausWord, l.ausWord);
    }
    return 0;
}

extern "C" uint32_t MEDIADoCompH263CustomPictureCapSet(int32_t lUseLocalNumbers, _MediaCustomPictureCap* pCommon,
                                                       const _MediaCustomPictureCap* pRemote,
                                                       const _MediaCustomPictureCap* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteCustomPictureCap"}, {pLocal, "pLocalCustomPictureCap"},
                        {pCommon, "pCommonCustomPictureCap"})) {
        return 1;
    }
    const bool local = LocalNumbers(lUseLocalNumbers);
    // The side that supplies the entry numbers drives the outer loop, so the common table also
    // follows that side's order.
    const _MediaCustomPictureCap* outer = local ? pLocal : pRemote;
    const _MediaCustomPictureCap* inner = local ? pRemote : pLocal;
    int count = 0;
    for (int o = 0; o < MEDIA_CAP_CUSTOM_PICTURES && !EmptyPicture(outer[o]); ++o) {
        for (int i = 0; i < MEDIA_CAP_CUSTOM_PICTURES && !EmptyPicture(inner[i]); ++i) {
            // The count test guards the write below. One outer picture may match several equal
            // inner ones, and each match takes a slot, so matches can outnumber the table; the
            // surplus is dropped.
            if (!SameDimensions(outer[o], inner[i]) || count == MEDIA_CAP_CUSTOM_PICTURES) continue;
            // Turns outer and inner back into local and remote, since CommonPicture treats the two
            // sides differently, for example by taking ulWord from the local one.
            const _MediaCustomPictureCap& l = local ? outer[o] : inner[i];
            const _MediaCustomPictureCap& r = local ? inner[i] : outer[o];
            CommonPicture(outer[o], l, r, pCommon[count++]);
        }
    }
    return 0;
}

extern "C" uint32_t MEDIADoCompNsVideoCapSet(_MediaVideoOptionCap* pCommon, const _MediaVideoOptionCap* pRemote,
                                             const _MediaVideoOptionCap* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteVideoOptionCap"}, {pLocal, "pLocalVideoOptionCap"},
                        {pCommon, "pCommonVideoOptionCap"})) {
        return 1;
    }
    const _MediaVideoOptionCap& l = *pLocal;
    const _MediaVideoOptionCap& r = *pRemote;
    _MediaVideoOptionCap& c = *pCommon;
    BothWords(c.abFlagA, r.abFlagA, l.abFlagA);
    BothWords(c.abFlagB, r.abFlagB, l.abFlagB);
    BothWords(c.abFlagC, r.abFlagC, l.abFlagC);
    CompTip(c, r, l, false);
    c.bEitherSide = l.bEitherSide == 1 || r.bEitherSide == 1 ? 1 : 0;
    // Multi-picture support is decided by the remote alone; the local flag is not consulted. When
    // the remote lacks it, the flag is cleared but the two layout bytes keep their old values.
    if (r.bMultiPic == 1) {
        c.bMultiPic = 1;
        c.ucAuxInPic = r.ucAuxInPic;
        c.ucLocmainInPic = r.ucLocmainInPic;
    } else {
        c.bMultiPic = 0;
    }
    MEDIA_LOG(MEDIA_LOG_DEBUG, "remote bMultiPic[%u], comm ucAuxInPic[%u], comm ucLocmainInPic[%u]", r.bMultiPic,
              c.ucAuxInPic, c.ucLocmainInPic);
    CompLastFlags(c, r, l);
    // These two words are not negotiated: the first is the local side's, the second the remote's.
    c.ulWord0 = l.ulWord0;
    c.ulWord1 = r.ulWord1;
    return 0;
}

extern "C" uint32_t MEDIADoCompH264CapSet(_MediaH264Cap* pCommon, const _MediaH264Cap* pRemote,
                                          const _MediaH264Cap* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteH264Cap"}, {pLocal, "pLocalH264Cap"}, {pCommon, "pCommonH264Cap"})) {
        return 1;
    }
    int next = 0;
    // The remote's order sets the order of the common entries, which are packed from slot 0.
    // Remote profiles 3 and 1 against local profiles 1 and 2 give a single entry, in slot 0, for
    // profile 1.
    for (int j = 0; j < MEDIA_CAP_H264_ENTRIES; ++j) {
        const _MediaH264Cap& r = pRemote[j];
        if (r.ucPresent != 1) continue;
        for (int i = 0; i < MEDIA_CAP_H264_ENTRIES; ++i) {
            const _MediaH264Cap& l = pLocal[i];
            if (l.ucPresent == 1 && l.ucProfile == r.ucProfile) {
                CompH264Entry(l, r, pCommon[next++]);
                // Stops at the first local entry of the profile. With at most one result per
                // remote entry, next cannot run past the table.
                break;
            }
        }
    }
    return 0;
}

// Settles the level from the best data the two sides share: picture sizes on both sides, then a
// size on one side with a level on the other, then two levels. A common picture size is stored in
// the first case alone; otherwise ulMaxLumaPs becomes 0. MEDIADoGetHevcMaxFps does not read that
// common size, but the sample rate computed after it does.
extern "C" void MEDIADoCompH265PS(uint32_t ulLocalLumaPs, uint32_t ulRemoteLumaPs, uint8_t ucLocalLevel,
                                  uint8_t ucRemoteLevel, _MediaH265Cap* pCommon) {
    if (pCommon == nullptr) return;
    MEDIA_LOG(MEDIA_LOG_INFO, "MEDIADoCompH265PS:LevelId,local[%d],rmt[%d];hevc lps,local:[%u],rmt:[%u]", ucLocalLevel,
              ucRemoteLevel, ulLocalLumaPs, ulRemoteLumaPs);
    uint8_t level;
    uint32_t lumaPs = 0;
    if (ulLocalLumaPs != 0 && ulRemoteLumaPs != 0) {
        lumaPs = MediaMin(ulLocalLumaPs, ulRemoteLumaPs);
        level = MediaHevcLevelOfLumaPs(lumaPs);
    } else if (ucLocalLevel != 0 && ulRemoteLumaPs != 0) {
        // The remote's size is turned into a level first, so that like is compared with like. With
        // local size 0 and level 93 and a remote size of 2228224, the result is the smaller of 93
        // and the level belonging to 2228224.
        level = MediaMin(MediaHevcLevelOfLumaPs(ulRemoteLumaPs), ucLocalLevel);
    } else if (ucRemoteLevel != 0 && ulLocalLumaPs != 0) {
        level = MediaMin(MediaHevcLevelOfLumaPs(ulLocalLumaPs), ucRemoteLevel);
    } else if (ucLocalLevel != 0 && ucRemoteLevel != 0) {
        level = MediaMin(ucLocalLevel, ucRemoteLevel);
    } else {
        // Reached exactly when at least one side gives neither a size nor a level, even if the
        // other side gives both.
        MEDIA_LOG(MEDIA_LOG_INFO, "Use defuault level CC_H265_LEVEL_ID_3_1");
        level = MEDIA_H265_LEVEL_3_1;
    }
    pCommon->ucLevel = level;
    pCommon->ulMaxLumaPs = lumaPs;
    MEDIA_LOG(MEDIA_LOG_INFO, "MEDIADoCompH265PS:hevc level:[%d]", level);
}

extern "C" uint32_t MEDIADoGetHevcMaxFps(const _MediaH265Cap* pstLocalHevcCap, const _MediaH265Cap* pstRmtHevcCap,
                                         _MediaH265Cap* pstCommHevcCap) {
    if (!MEDIA_CAP_ARGS({pstLocalHevcCap, "pstLocalHevcCap"}, {pstRmtHevcCap, "pstRmtHevcCap"},
                        {pstCommHevcCap, "pstCommHevcCap"})) {
        return 1;
    }
    const _MediaH265Cap& l = *pstLocalHevcCap;
    const _MediaH265Cap& r = *pstRmtHevcCap;
    // Fills in a missing luma sample rate from frame rate times picture size. A picture of 2228224
    // samples at 30 frames gives 66846720; a rate that is stated is used as it stands.
    auto rate = [](const _MediaH265Cap& e) {
        return e.ulMaxLumaPs != 0 && e.ulMaxLumaSr == 0 ? e.usFrameRate * e.ulMaxLumaPs : e.ulMaxLumaSr;
    };
    uint32_t lsrLocal = rate(l);
    uint32_t lsrRemote = rate(r);
    uint32_t fps;
    if (l.ulMaxLumaPs != 0 && r.ulMaxLumaPs != 0 && lsrLocal != 0 && lsrRemote != 0) {
        // Divides the smaller sample rate by the smaller picture size. Local 66846720 at size
        // 2228224 against remote 133693440 at size 8912896 gives 66846720 / 2228224 = 30. The
        // condition above keeps the divisor from being zero, and the low 8 bits of the quotient
        // are kept.
        fps = (MediaMin(lsrLocal, lsrRemote) / MediaMin(l.ulMaxLumaPs, r.ulMaxLumaPs)) & 0xFF;
    } else {
        // Without sizes and rates on both sides, the stated frame rates decide; if either is zero,
        // 30 is used.
        fps = l.usFrameRate != 0 && r.usFrameRate != 0 ? MediaMin(l.usFrameRate, r.usFrameRate) : 30;
    }
    pstCommHevcCap->usFrameRate = static_cast<uint16_t>(fps);
    MEDIA_LOG(MEDIA_LOG_INFO, "max fps:%u", fps);
    return 0;
}

extern "C" uint32_t MEDIADoCompH265CapSet(_MediaH265Cap* pCommon, const _MediaH265Cap* pRemote,
                                          const _MediaH265Cap* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteH265Cap"}, {pLocal, "pLocalH265Cap"}, {pCommon, "pCommonH265Cap"})) {
        return 1;
    }
    for (int j = 0; j < MEDIA_CAP_H265_ENTRIES; ++j) {
        // There is no break, so later matches overwrite slot 0. The remote index is the outer one,
        // which makes the last matching remote entry decide, with the last local entry that fits
        // it.
        for (int i = 0; i < MEDIA_CAP_H265_ENTRIES; ++i) {
            const _MediaH265Cap& l = pLocal[i];
            const _MediaH265Cap& r = pRemote[j];
            if (l.ucPresent != 1 || r.ucPresent != 1 || l.ucProfile != r.ucProfile) continue;
            // The last matching pair wins the first common entry.
            _MediaH265Cap& c = pCommon[0];
            c.ucPresent = 1;
            c.ucProfile = l.ucProfile;
            c.ucLocalByte = l.ucLocalByte;
            c.usEntryNumber = l.usEntryNumber;
            // Has to run before the sample rate is computed, because it sets ulMaxLumaPs in the
            // common entry.
            MEDIADoCompH265PS(l.ulMaxLumaPs, r.ulMaxLumaPs, l.ucLevel, r.ucLevel, &c);
            c.ulMaxBitRate = MediaMin(l.ulMaxBitRate, r.ulMaxBitRate);
            MEDIADoGetHevcMaxFps(&l, &r, &c);
            // Needs the picture size from MEDIADoCompH265PS and the frame rate from
            // MEDIADoGetHevcMaxFps, so it must stay behind both calls. If one side gave no picture
            // size, the common size is 0 and so is this product.
            c.ulMaxLumaSr = c.usFrameRate * c.ulMaxLumaPs;
            c.ucRemoteByte = r.ucRemoteByte;
            memcpy(c.aucRemoteBytes, r.aucRemoteBytes, sizeof(c.aucRemoteBytes));
            BothFlags(c.aucFlag, r.aucFlag, l.aucFlag);
            c.ucMask = static_cast<uint8_t>(l.ucMask & r.ucMask);
        }
    }
    return 0;
}

extern "C" uint32_t MEDIADoCompMpegCapSet(_MediaMpegCap* pCommon, const _MediaMpegCap* pRemote,
                                          const _MediaMpegCap* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteMpegCap"}, {pLocal, "pLocalMpegCap"}, {pCommon, "pCommonMpegCap"})) {
        return 1;
    }
    if ((pLocal->ucBits & 0x1) != 0 && (pRemote->ucBits & 0x1) != 0) {
        // Replaces the whole byte, so bits other than the presence bit never reach the common set,
        // whatever the inputs carry.
        pCommon->ucBits = 0x1;
        pCommon->ulRate = MediaMin(pLocal->ulRate, pRemote->ulRate);
        pCommon->ulRate2 = MediaMin(pLocal->ulRate2, pRemote->ulRate2);
        pCommon->ulMaxValue = MediaMax(pLocal->ulMaxValue, pRemote->ulMaxValue);
    } else {
        pCommon->ucBits = 0;
    }
    pCommon->ucBits = static_cast<uint8_t>(pCommon->ucBits & 0x1);
    // These two words are written whether or not MPEG is common: one is reset, the other comes
    // from the remote.
    pCommon->ulWord = 0;
    pCommon->usRemoteWord = pRemote->usRemoteWord;
    return 0;
}

extern "C" uint32_t MEDIADoCompMpeg4CapSet(_MediaMpeg4Cap* pCommon, const _MediaMpeg4Cap* pRemote,
                                           const _MediaMpeg4Cap* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteMpeg4Cap"}, {pLocal, "pLocalMpeg4Cap"}, {pCommon, "pCommonMpeg4Cap"})) {
        return 1;
    }
    if (pLocal->usPresent == 1 && pRemote->usPresent == 1) {
        pCommon->usPresent = 1;
        pCommon->usLevel = MediaMin(pLocal->usLevel, pRemote->usLevel);
        pCommon->ulRate = MediaMin(pLocal->ulRate, pRemote->ulRate);
        pCommon->usLocalWord = pLocal->usLocalWord;
    } else {
        // Clears the presence field and nothing else, so level, rate and local word mean something
        // just while usPresent is 1.
        pCommon->usPresent = 0;
    }
    return 0;
}

// Compares the extended H.264 capability in stages: presence, packet mode, limits, then the
// streams. A return of 0 says that the arguments were usable, not that the capability is common.
extern "C" uint32_t MEDIADoCompH264ECCapSet(_MediaH264ECCap* pCommon, const _MediaH264ECCap* pRemote,
                                            const _MediaH264ECCap* pLocal) {
    if (!MEDIA_CAP_ARGS({pCommon, "pCommonH264ECCap"}, {pRemote, "pRemoteH264ECCap"}, {pLocal, "pLocalH264ECCap"})) {
        return 1;
    }
    const _MediaH264ECCap& l = *pLocal;
    const _MediaH264ECCap& r = *pRemote;
    _MediaH264ECCap& c = *pCommon;
    if (l.ucPresent != 1 || r.ucPresent != 1) {
        c.ucPresent = 0;
        return 0;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "local PktMode:%d, remote ucPktMode:%d", l.ucPktMode, r.ucPktMode);
    // Any local mode other than 2 counts as 1, while the remote must state the resulting mode
    // exactly. Local 0 with remote 1 gives mode 1; local 2 with remote 1 ends the comparison
    // without writing to the common block.
    uint8_t mode = l.ucPktMode == 2 ? 2 : 1;
    if (r.ucPktMode != mode) return 0;
    c.ucPktMode = mode;
    c.ucPresent = 1;
    c.ucRemoteByte = r.ucRemoteByte;
    BothFlags(c.aucFlag, r.aucFlag, l.aucFlag);
    c.ulRate = MediaMin(l.ulRate, r.ulRate);
    c.usLevel = MEDIADoCompH264Level(l.usLevel, r.usLevel) == 1 ? l.usLevel : r.usLevel;
    // Counts are crossed because what one side sends the other must receive. A local send count of
    // 2 with a remote receive count of 1 leaves 1 stream to send. They must be settled before the
    // stream loop, which uses them as limits.
    c.ucSendCount = MediaMin(l.ucSendCount, r.ucRecvCount);
    c.ucRecvCount = MediaMin(l.ucRecvCount, r.ucSendCount);
    uint32_t sent = 0;
    uint32_t received = 0;
    for (int j = 0; j < MEDIA_CAP_H264EC_STREAMS; ++j) {
        // Streams are taken from the remote's table and keep their index there, so the common
        // table may have gaps where a stream was absent or over the limit. Slots that are passed
        // over are not written.
        const _MediaH264ECStream& s = r.astStream[j];
        if (s.ucPresent == 0) continue;
        // The remote's receive stream is the common send stream, and the other way round.
        if (s.ucDirection == 1 && sent < c.ucSendCount) {
            c.astStream[j] = s;
            c.astStream[j].ucDirection = 0;
            ++sent;
        } else if (s.ucDirection == 0 && received < c.ucRecvCount) {
            c.astStream[j] = s;
            c.astStream[j].ucDirection = 1;
            ++received;
        } else {
            continue;
        }
        // Mode 2 ends once each direction has a stream, while the other mode goes on until the
        // table ends. With directions 1, 1, 0 and room for two sends, mode 2 still keeps all
        // three, since the first receive stream comes last.
        if (mode == 2 && sent >= 1 && received >= 1) break;
    }
    return 0;
}

extern "C" void MEDIADoCompMsH264UCCap(_MediaMsH264UcCap* pCommon, const _MediaMsH264UcCap* pRemote,
                                       const _MediaMsH264UcCap* pLocal) {
    // Returns without a log line, unlike the comparisons that go through MEDIA_CAP_ARGS.
    if (pCommon == nullptr || pRemote == nullptr || pLocal == nullptr) return;
    CompUc(*pCommon, *pRemote, *pLocal);
}

namespace {

// The lines written when a codec comparison of the main or the second video fails (null: result not looked at).
struct CodecTexts {
    const char* h261;
    const char* h263;
    const char* custom;
    const char* h264;
    const char* h265;
};

// The null second text makes Check drop the H.263 result of the main video; the same result for
// the second video is logged.
const CodecTexts kMainTexts{"Comp h261 cap err.", nullptr, "Comp h263 custom picture cap err.", "Comp h264 cap err.",
                            "Comp h265 cap err."};
const CodecTexts kSecondTexts{"[Second video] Comp h261 err.", "[Second video] Comp h263 err.",
                              "[Second video] Comp h263 custom picture err.", "[Second video] Comp h264 err.",
                              "[Second video] Comp h265 err."};

// Logs and nothing more, so one failed codec does not stop the ones after it. The text is passed
// as an argument to a fixed format, so a percent sign in it would be printed as it is.
void Check(uint32_t rc, const char* text) {
    if (rc != 0 && text != nullptr) MEDIA_LOG(MEDIA_LOG_ERR, "%s", text);
}

// What both video comparisons share: the UC block, the numbering and equality words and the codecs both compare.
void CompSharedKinds(int32_t useLocalNumbers, _MediaVideoCapSet& c, const _MediaVideoCapSet& r,
                     const _MediaVideoCapSet& l, const CodecTexts& t) {
    CompHead(useLocalNumbers, c, r, l);
    // The H.261 comparison takes the whole video set and picks stH261 itself, whereas the calls
    // below take the tables of their own codec.
    Check(MEDIADoCompH261CapSet(useLocalNumbers, &c, &r, &l), t.h261);
    Check(MEDIADoCompH263CapSet(useLocalNumbers, c.astH263, r.astH263, l.astH263), t.h263);
    Check(MEDIADoCompH263CustomPictureCapSet(useLocalNumbers, c.astCustom, r.astCustom, l.astCustom), t.custom);
    Check(MEDIADoCompH264CapSet(c.astH264, r.astH264, l.astH264), t.h264);
    Check(MEDIADoCompH265CapSet(c.astH265, r.astH265, l.astH265), t.h265);
    CompEquality(c, r, l);
}

} // namespace

// Full comparison for the main video. It returns 1 for unusable arguments and otherwise 0, as
// codec results go to the log and not to the caller. Security and authentication rows are not
// joined here; they have their own entry points below.
extern "C" uint32_t MEDIADoCompVideoCapSet(int32_t lUseLocalNumbers, _MediaVideoCapSet* pCommon,
                                           const _MediaVideoCapSet* pRemote, const _MediaVideoCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteVideoCapSet"}, {pLocal, "pLocalVideoCapSet"},
                        {pCommon, "pCommonVideoCapSet"})) {
        return 1;
    }
    const _MediaVideoCapSet& l = *pLocal;
    const _MediaVideoCapSet& r = *pRemote;
    _MediaVideoCapSet& c = *pCommon;
    CompSharedKinds(lUseLocalNumbers, c, r, l, kMainTexts);
    Check(MEDIADoCompNsVideoCapSet(&c.stOption, &r.stOption, &l.stOption), "Comp h263++ and NsVideo cap err.");
    Check(MEDIADoCompMpegCapSet(&c.stMpeg, &r.stMpeg, &l.stMpeg), "Comp mpeg cap err.");
    Check(MEDIADoCompMpeg4CapSet(&c.stMpeg4, &r.stMpeg4, &l.stMpeg4), "Comp mpeg4 cap err.");
    Check(MEDIADoCompH264ECCapSet(&c.stH264EC, &r.stH264EC, &l.stH264EC), "Comp H264EC cap err.");
    return 0;
}

// Runs the shared codecs and the reduced option set. The MPEG, MPEG-4 and extended H.264 blocks of
// the common set are not written.
extern "C" uint32_t MEDIADoCompSecondVideoCapSet(int32_t lUseLocalNumbers, _MediaVideoCapSet* pCommon,
                                                 const _MediaVideoCapSet* pRemote, const _MediaVideoCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pRemote, "pRemoteSecondVideoCap"}, {pLocal, "pLocalSecondVideoCap"},
                        {pCommon, "pCommonSecondVideoCap"})) {
        return 1;
    }
    CompSharedKinds(lUseLocalNumbers, *pCommon, *pRemote, *pLocal, kSecondTexts);
    CompSecondOptions(pCommon->stOption, pRemote->stOption, pLocal->stOption);
    return 0;
}

// Has to run after the custom pictures have been compared into the same common set: VideoRows
// reads their sizes there to find the matching slots, and an empty table would yield no custom
// picture flags.
extern "C" void MEDIADoComVideoSecCapSet(_MediaVideoCapSet* pCommon, const _MediaVideoCapSet* pRemote,
                                         const _MediaVideoCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pCommon, "pCommonVideo"}, {pRemote, "pRemoteVideoCap"}, {pLocal, "pLocalVideoCap"})) return;
    VideoRows(*pCommon, *pRemote, *pLocal, SecurityRows{});
}

// Depends on the filled common set in the same way as the security rows, but the two calls write
// separate members and may come in either order.
extern "C" void MEDIADoComVideoAuthCapSet(_MediaVideoCapSet* pCommon, const _MediaVideoCapSet* pRemote,
                                          const _MediaVideoCapSet* pLocal) {
    if (!MEDIA_CAP_ARGS({pCommon, "pCommonVideo"}, {pRemote, "pRemoteVideoCap"}, {pLocal, "pLocalVideoCap"})) return;
    VideoRows(*pCommon, *pRemote, *pLocal, AuthenticationRows{});
}

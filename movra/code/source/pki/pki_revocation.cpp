// Revocation checking with CRLs: CRL selection by score, delta CRLs, CRL validation (issuer, scope, CRL path,
// times, signature), the certificate's status, and the verify result texts. Fail-closed where a CRL cannot answer:
// a nextUpdate that does not convert is reported (16), and so is a serial the CRL cannot look up (3).
#include <cstring>

#include "pki_internal.h"
#include "sec_cid.h"
#include "sec_common.h"
#include "sec_log.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_verify.h"
#include "tamsec_osal.h"

namespace {

// Function codes for SEC_PKI_push_error. Only internal failures are pushed under them; a
// certificate or CRL that fails a check is reported through ctx->iError and the verify callback.
enum : uint32_t {
    kFuncGetCrl = 155,
    kFuncCertForCrl = 156,
    kFuncRevocation = 163,
};

// Bits of a CRL's score, weighted so that a plain integer comparison ranks CRLs. 0x01C is 0x010,
// 0x008 and 0x004 together, and 0x00C is 0x008 and 0x004. A complete CRL that meets every test
// scores 0x1FC; without valid times it has 0x1BC, which still beats 0x17C for one out of scope.
enum : int32_t {
    kScoreNoCritical = 0x100,
    kScoreScope = 0x080,
    kScoreTime = 0x040,
    kScoreIssuerName = 0x020,
    kScoreIssuerIsCertIssuer = 0x01C,
    kScoreIssuerOnChain = 0x00C,
    kScoreOnChainBit = 0x008,
    kScoreSameIssuerBit = 0x010,
    kScoreIssuerFound = 0x004,
    kScoreDelta = 0x002,
};

// Used for a CRL without a cache of its own: no flags, no extensions and no limit on reasons,
// which reads as a plain CRL.
const SEC_PKI_CRL_CACHE_S g_emptyCache = {0, nullptr, nullptr, nullptr, nullptr, 0, SEC_PKI_ALL_REASONS, {}};

// Does not return null, so callers read flags and reasons without a test; single pointers inside
// the cache can still be null.
const SEC_PKI_CRL_CACHE_S* cacheOf(const X509_CRL_S* crl) {
    return crl->pstCrlCache != nullptr ? crl->pstCrlCache : &g_emptyCache;
}

// With ok 0 this reports the error in ctx->iError, which must be set beforehand. A nonzero answer
// means that checking goes on despite the error.
int32_t callback(SEC_PKI_X509_STORE_CTX_S* ctx, int32_t ok) { return ctx->pfVerifyCb(ok, ctx, ctx->pvAppData); }

SEC_PKI_X509_CERT_EXTND_S* chainAt(SEC_List_S* chain, int32_t index) {
    return static_cast<SEC_PKI_X509_CERT_EXTND_S*>(movra_pki::listAt(chain, index));
}

// The chain runs from the checked certificate at index 0 up to its top at the end. A null or empty
// chain gives null.
SEC_PKI_X509_CERT_EXTND_S* chainTop(SEC_List_S* chain) {
    return chain != nullptr && chain->last != nullptr ? static_cast<SEC_PKI_X509_CERT_EXTND_S*>(chain->last->data)
                                                      : nullptr;
}

// The verification time: the parameters' with USE_TIME, else a new system time in *owned.
const SEC_DATETIME_S* verificationTime(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_DATETIME_S** owned) {
    *owned = nullptr;
    // The parameters' time is returned by address and *owned stays null, so the caller can release
    // *owned without caring which source was used.
    if ((ctx->pstParam->uiFlags & SEC_PKI_VERIFY_FLAG_USE_TIME) != 0) {
        return &ctx->pstParam->stVerifyTime;
    }
    *owned = SEC_sysTime();
    return *owned;
}

// Does not know the length of the text, so callers must compare the length first.
bool digits(const uint8_t* text, int count) {
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Expects text that digits has accepted. With at most four digits, as used here, the value cannot
// overflow: "1999" grows as 1, 19, 199, 1999.
int number(const uint8_t* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// UTCTime YYMMDDHHMMSSZ of a possible date; null otherwise.
SEC_DATETIME_S* utcTimeToDateTime(const SEC_AsnOcts_S* time, int32_t* status) {
    // Accepts exactly twelve digits and Z. A malformed time returns null and leaves *status alone,
    // which is how the caller tells it from a memory failure, reported as -2.
    if (time == nullptr || time->uiLength != 13 || time->pucData == nullptr || !digits(time->pucData, 12) ||
        time->pucData[12] != 'Z') {
        return nullptr;
    }
    uint8_t text[16] = {};
    // The two-digit year turns over at 50: "49" becomes 2049 and "50" becomes 1950. Only the
    // century is added here.
    int year = number(time->pucData, 2);
    text[0] = year < 50 ? '2' : '1';
    text[1] = year < 50 ? '0' : '9';
    // Two century digits and the 13 bytes of the UTCTime make the 15 bytes of a GeneralizedTime,
    // so one converter does the range checks for both forms.
    std::memcpy(text + 2, time->pucData, 13);
    SEC_AsnOcts_S general = {15, text};
    return SEC_PKI_GenTimeToDateTime_ex(&general, status);
}

// The CRL issuer test of one candidate: its key identifier (and serial and issuer name in full mode) fit.
bool akidFits(SEC_PKI_X509_CERT_EXTND_S* candidate, const SEC_PKI_CRL_CACHE_S* cache, int32_t fullMode) {
    // The extensions must be cached first, because the comparison reads the candidate's pstSkid.
    return SEC_PKI_x509_cacheExtns(candidate) == 0 &&
           SEC_PKI_X509_check_akid(candidate->pstCert, candidate->pstSkid, cache->pstAkid, fullMode) == 0;
}

// Step 7 of the scoring: the CRL issuer. The score bits it adds, 0 when none was found, -2 memory failure.
int32_t findCrlIssuer(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl, int32_t score,
                      SEC_PKI_X509_CERT_EXTND_S** issuer) {
    const SEC_PKI_CRL_CACHE_S* cache = cacheOf(crl);
    int32_t count = ctx->pstChain->count;
    // Index of the certificate's issuer, or of the certificate itself at the top of the chain:
    // with three certificates, depth 0 gives 1 and depth 2 gives 2.
    int32_t cidx = ctx->iErrorDepth < count - 1 ? ctx->iErrorDepth + 1 : ctx->iErrorDepth;
    int32_t fullMode = 1;
    // For the cross CA only the key identifier has to fit. The mode is fixed here once and holds
    // for all candidates tried below, not just this one.
    if (cidx == ctx->iCrossCaPos) {
        SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "sec_pki_crlAkidCheck:CRL Akid check for cross CA");
        fullMode = 0;
    }
    SEC_PKI_X509_CERT_EXTND_S* candidate = chainAt(ctx->pstChain, cidx);
    // kScoreIssuerName already says that the CRL and the certificate have the same issuer name, so
    // this candidate's subject is not compared again.
    if ((score & kScoreIssuerName) != 0 && candidate != nullptr && akidFits(candidate, cache, fullMode)) {
        *issuer = candidate;
        return kScoreIssuerIsCertIssuer;
    }
    const SEC_NAME_S* crlIssuer = X509CRL_getIssuer(crl);
    auto named = [&](SEC_PKI_X509_CERT_EXTND_S* c) {
        return movra_pki::compareNames(X509_getSubjectName(c->pstCert), crlIssuer);
    };
    // Next come the certificates higher in the chain. Nothing is known about their names, so both
    // the subject name and the key identifier must fit.
    for (int32_t j = cidx + 1; j < count; ++j) {
        SEC_PKI_X509_CERT_EXTND_S* c = chainAt(ctx->pstChain, j);
        int32_t equal = named(c);
        if (equal == -2) {
            return -2;
        }
        if (equal == 0 && akidFits(c, cache, fullMode)) {
            *issuer = c;
            return kScoreIssuerOnChain;
        }
    }
    // Without extended CRL support the CRL issuer has to be on the chain itself, and the search
    // ends with 0.
    if ((ctx->pstParam->uiFlags & SEC_PKI_VERIFY_FLAG_EXTENDED_CRL) == 0) {
        return 0;
    }
    // An issuer found in this list brings only 0x004. The absent on-chain bit later makes
    // SEC_PKI_x509_validateCRL build and check a chain for it.
    for (SEC_ListNode_S* at = ctx->pstUntrusted != nullptr ? ctx->pstUntrusted->first : nullptr; at != nullptr;
         at = at->next) {
        auto* c = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(at->data);
        int32_t equal = named(c);
        if (equal == -2) {
            return -2;
        }
        if (equal == 0 && akidFits(c, cache, fullMode)) {
            *issuer = c;
            return kScoreIssuerFound;
        }
    }
    if (ctx->pstStore == nullptr || ctx->pstStore->pstCAStore == nullptr) {
        return 0;
    }
    int32_t error = 0;
    SEC_List_S* chain = SEC_PKI_GetChain_to_TopNode_Cert_FromCrl(ctx->pstStore->pstCAStore, crl, 0, &error);
    if (error == -1) {
        return -2;
    }
    int32_t found = 0;
    // An issuer from the store counts only if its chain ends in the same top certificate as the
    // chain being verified.
    if (chain != nullptr && SEC_PKI_x509_cert_compare(chainTop(chain), chainTop(ctx->pstChain)) == 0) {
        SEC_ListNode_S* first = chain->first;
        SEC_PKI_X509_freeCertExtended(ctx->pstStoreCrlIssuer);
        ctx->pstStoreCrlIssuer = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(first->data);
        // Takes the node out so that clearing the rest of the chain below does not release the
        // issuer, which the context keeps in pstStoreCrlIssuer.
        SEC_LIST_detachNode(chain, &first);
        *issuer = ctx->pstStoreCrlIssuer;
        found = kScoreIssuerFound;
    }
    if (chain != nullptr) {
        SEC_LIST_deleteAll(chain, [](void* e) { SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(e)); });
        tamsec_free(chain);
    }
    return found;
}

// Step 8 of the scoring: whether the CRL covers cert; *covered the reasons it brings. -2 memory failure.
int32_t inScope(X509_CRL_S* crl, SEC_PKI_X509_CERT_EXTND_S* cert, int32_t score, uint32_t* covered) {
    const SEC_PKI_CRL_CACHE_S* cache = cacheOf(crl);
    bool isCa = (cert->uiExFlags & SEC_PKI_EXFLAG_CA) != 0;
    // The CRL's own limits are tested first. One for attribute certificates fits nothing here, one
    // for users does not fit a CA certificate, and one for CAs fits nothing else.
    if ((cache->uiIdpFlags & SEC_PKI_IDP_ONLYATTR) != 0 || ((cache->uiIdpFlags & SEC_PKI_IDP_ONLYUSER) != 0 && isCa) ||
        ((cache->uiIdpFlags & SEC_PKI_IDP_ONLYCA) != 0 && !isCa)) {
        return 0;
    }
    SEC_List_S* points = nullptr;
    int32_t got = SEC_PKI_getCDPFromCert(cert->pstCert, &points);
    if (got == -2) {
        return -2;
    }
    const X509_IDP_S* idp = cache->pstIdp;
    int32_t result = 0;
    // Any result of the extraction other than 1 counts as no distribution points, which leaves
    // only the fallback after the loop.
    for (SEC_ListNode_S* at = got == 1 ? points->first : nullptr; at != nullptr && result == 0; at = at->next) {
        auto* point = static_cast<X509_DP_S*>(at->data);
        // A distribution point that does not belong to this CRL's issuer says nothing about the
        // CRL, so the next one is tried.
        if (SEC_PKI_crlIdpCheckCrlIssuer(point, crl, static_cast<uint32_t>(score)) == 0) {
            continue;
        }
        // A CRL without an issuing distribution point extension is not limited to particular
        // points and meets any of them.
        int32_t meets = idp == nullptr ? 1 : SEC_PKI_IdpCheckDp(point->distributionPoint, idp->distributionPoint);
        if (meets == -2) {
            result = -2;
            break;
        }
        if (meets == 1) {
            int32_t reasons = X509Extn_getReasonFromDistPoint(point);
            // A point that names no reasons stands for all. The CRL answers only for reasons
            // allowed by both sides: CRL reasons 0x06 and point reasons 0x0C would leave 0x04.
            uint32_t pointReasons = reasons <= 0 ? SEC_PKI_ALL_REASONS : static_cast<uint32_t>(reasons) & SEC_PKI_ALL_REASONS;
            *covered = cache->uiIdpReasons & pointReasons;
            result = 1;
        }
    }
    X509Extn_freeCRLDistPoint(points);
    // With no matching point, a CRL from the certificate's own issuer still covers it, provided
    // the CRL names no distribution point of its own.
    if (result == 0 && (idp == nullptr || idp->distributionPoint == nullptr) && (score & kScoreIssuerName) != 0) {
        *covered = cache->uiIdpReasons;
        result = 1;
    }
    return result;
}

}  // namespace

extern "C" {

// The verify error code is the index into the table, so an entry must not be inserted or dropped
// without renumbering: 3 is the text for no CRL, 23 the one for a revoked certificate. The texts
// are static and not to be freed.
const char* SEC_PKI_verifyResultDescString(int32_t code) {
    static const char* const texts[] = {
        nullptr,
        nullptr,
        "unable to get issuer certificate",
        "unable to get certificate CRL",
        "unable to decrypt certificate's signature",
        "unable to decrypt CRL's signature",
        "unable to decode issuer public key",
        "certificate signature failure",
        "CRL signature failure",
        "certificate is not yet valid",
        "certificate has expired",
        "CRL is not yet valid",
        "CRL has expired",
        "format error in certificate's notBefore field",
        "format error in certificate's notAfter field",
        "format error in CRL's lastUpdate field",
        "format error in CRL's nextUpdate field",
        nullptr,
        "self signed certificate",
        "self signed certificate in certificate chain",
        "unable to get local issuer certificate",
        "unable to verify the first certificate",
        "certificate chain too long",
        "certificate revoked",
        "invalid CA certificate",
        "path length constraint exceeded",
        "unsupported certificate purpose",
        "certificate not trusted",
        "certificate rejected",
        "subject issuer mismatch",
        "authority and subject key identifier mismatch",
        "authority and issuer serial number mismatch",
        "key usage does not include certificate signing",
        "unable to get CRL issuer certificate",
        "unhandled critical extension",
        "key usage does not include CRL signing",
        "unhandled critical CRL extension",
        "invalid non-CA certificate (has CA markings)",
        "proxy path length constraint exceeded",
        "key usage does not include digital signature",
        "proxy cerificates not allowed,                     please set the appropriate flag",
        "invalid or inconsistent certificate extension",
        "invalid or inconsistent certificate policy extension",
        "no explicit policy",
        "Different CRL scope",
        "CRL path validation error",
    };
    constexpr int32_t count = static_cast<int32_t>(sizeof(texts) / sizeof(texts[0]));
    // Unassigned codes such as 0, 1 and 17 hold null and get the same answer as codes outside the
    // table, for example the -1 set when no verification time can be obtained.
    if (code < 0 || code >= count || texts[code] == nullptr) {
        return "Unknown Error";
    }
    return texts[code];
}

// Brings the different signs of a memory failure to the single value -2. The error records are
// consulted only when the value itself does not show it; any other value passes unchanged.
int32_t SEC_PKI_checkMallocFailure(int32_t value) {
    if (value == -2 || static_cast<uint32_t>(value) == 0x7301000EU || movra_pki::popMemoryFailure()) {
        return -2;
    }
    return value;
}

// Accepts only YYYYMMDDHHMMSSZ, without fractions or a time offset. Null with *status untouched
// means a malformed or impossible date, null with -2 means no memory. The caller frees the result.
SEC_DATETIME_S* SEC_PKI_GenTimeToDateTime_ex(const SEC_AsnOcts_S* time, int32_t* status) {
    if (time == nullptr || time->uiLength != 15 || time->pucData == nullptr || !digits(time->pucData, 14) ||
        time->pucData[14] != 'Z') {
        return nullptr;
    }
    auto* date = movra_pki::newZeroed<SEC_DATETIME_S>();
    if (date == nullptr) {
        if (status != nullptr) {
            *status = -2;
        }
        return nullptr;
    }
    const uint8_t* t = time->pucData;
    // Fields sit at fixed offsets behind the four-digit year: "20310215093000Z" gives 2031, month
    // 2, day 15 and 09:30:00.
    date->uwYear = static_cast<uint16_t>(number(t, 4));
    date->ucMonth = static_cast<uint8_t>(number(t + 4, 2));
    date->ucDay = static_cast<uint8_t>(number(t + 6, 2));
    date->ucHour = static_cast<uint8_t>(number(t + 8, 2));
    date->ucMinute = static_cast<uint8_t>(number(t + 10, 2));
    date->ucSecond = static_cast<uint8_t>(number(t + 12, 2));
    // Comparing with a fixed date refuses impossible ones (month 13, 31 February, hour 24 ...).
    SEC_DATETIME_S reference = {};
    reference.uwYear = 1999;
    reference.ucMonth = 1;
    reference.ucDay = 1;
    reference.ucHour = 1;
    reference.ucMinute = 1;
    // Plain ranges are tested here, so hour 24 and second 60 are refused. Days that do not exist
    // in a given month, such as 31 February, are left to the comparison, which gives 0 for a date
    // it cannot use.
    bool possible = date->ucMonth >= 1 && date->ucMonth <= 12 && date->ucDay >= 1 && date->ucDay <= 31 &&
                    date->ucHour <= 23 && date->ucMinute <= 59 && date->ucSecond <= 59;
    if (!possible || SEC_compareDates(date, &reference, nullptr) == 0) {
        tamsec_free(date);
        return nullptr;
    }
    return date;
}

// Returns 1 when the times are acceptable, 0 when not and -2 without memory. Scoring calls it with
// notify 0 to learn the answer quietly; the validation uses 1 so that the callback can overrule an
// error.
int32_t SEC_PKI_check_crl_time(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl, int32_t notify) {
    SEC_DATETIME_S* owned = nullptr;
    const SEC_DATETIME_S* now = verificationTime(ctx, &owned);
    if (now == nullptr) {
        ctx->iError = -1;
        return 0;
    }
    int32_t result = 1;
    // An error: without notify 0; with notify the callback decides (1 goes on).
    auto raise = [&](int32_t error) {
        // The error is recorded in both modes, but the current CRL changes only when the callback
        // is going to be asked about it.
        ctx->iError = error;
        if (notify == 0) {
            return 0;
        }
        ctx->pstCurrentCrl = crl;
        return callback(ctx, 0) != 0 ? 1 : 0;
    };
    SEC_DATETIME_S* thisUpdate = X509CRL_extractThisUpdate(crl);
    // Without a readable thisUpdate the result is 0 in both modes: the callback is not asked, and
    // nextUpdate is not looked at.
    if (thisUpdate == nullptr) {
        ctx->iError = SEC_PKI_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD;
        result = 0;
    } else {
        int compared = SEC_compareDates(thisUpdate, now, nullptr);
        tamsec_free(thisUpdate);
        // A comparison result of 3 means that the first date is the later one, here a CRL from the
        // future; 0 means that the dates could not be compared.
        if (compared == 3 || compared == 0) {
            result = raise(compared == 3 ? SEC_PKI_V_ERR_CRL_NOT_YET_VALID : SEC_PKI_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD);
        }
    }
    const SEC_TIME_S* next = crl->tbsCertList != nullptr ? crl->tbsCertList->nextUpdate : nullptr;
    // Reached with an accepted thisUpdate or one the callback let pass. A CRL without a nextUpdate
    // has no end date and is not refused for that.
    if (result == 1 && next != nullptr && next->value != nullptr) {
        int32_t status = 0;
        SEC_DATETIME_S* nextUpdate = next->choiceId == SEC_TIME_GENERALIZED
                                         ? SEC_PKI_GenTimeToDateTime_ex(next->value, &status)
                                         : utcTimeToDateTime(next->value, &status);
        // A memory failure must not be reported as a malformed date, so it is sorted out before
        // the null test.
        if (status == -2) {
            result = -2;
        } else if (nextUpdate == nullptr) {
            // A nextUpdate that cannot be read would keep the CRL valid for ever: reported as malformed.
            result = raise(SEC_PKI_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD);
        } else {
            int compared = SEC_compareDates(now, nextUpdate, nullptr);
            if (compared == 0) {
                result = raise(SEC_PKI_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD);
            } else if (compared == 3 && (ctx->iCrlScore & kScoreDelta) == 0) {
                result = raise(SEC_PKI_V_ERR_CRL_HAS_EXPIRED);
            }
        }
        tamsec_free(nextUpdate);
    }
    tamsec_free(owned);
    return result;
}

// Returns 0 for a CRL that cannot be used, -2 without memory, otherwise the bits that
// SEC_PKI_get_crl compares. For a usable CRL in scope, *reasons is widened by what it covers.
int32_t SEC_PKI_getCrlScore(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S** issuer, uint32_t* reasons,
                            X509_CRL_S* crl, SEC_PKI_X509_CERT_EXTND_S* cert) {
    const SEC_PKI_CRL_CACHE_S* cache = cacheOf(crl);
    uint32_t flags = ctx->pstParam->uiFlags;
    if ((cache->uiIdpFlags & SEC_PKI_IDP_INVALID) != 0) {
        return 0;
    }
    // With extended support, a CRL limited to some reasons is worth scoring only if it adds one.
    // With 0x06 already covered, a CRL for 0x02 is refused while one for 0x0A still brings 0x08.
    if ((flags & SEC_PKI_VERIFY_FLAG_EXTENDED_CRL) != 0) {
        if ((cache->uiIdpFlags & SEC_PKI_IDP_REASONS) != 0 && (cache->uiIdpReasons & ~*reasons) == 0) {
            return 0;
        }
    } else if ((cache->uiIdpFlags & (SEC_PKI_IDP_INDIRECT | SEC_PKI_IDP_REASONS)) != 0) {
        // Without extended support, indirect CRLs and CRLs for only some reasons are not used at
        // all.
        return 0;
    }
    bool delta = cache->pstDeltaCrlIndicator != nullptr;
    // Mode 1 takes only delta CRLs and mode 0 only complete ones; any other mode takes both.
    if ((ctx->iCrlMode == 1 && !delta) || (ctx->iCrlMode == 0 && delta)) {
        return 0;
    }
    int32_t score = 0;
    int32_t names = movra_pki::compareNames(X509CRL_getIssuer(crl), X509_getIssuerName(cert->pstCert));
    if (names == -2) {
        return -2;
    }
    if (names == 0) {
        score = kScoreIssuerName;
    } else if ((cache->uiIdpFlags & SEC_PKI_IDP_INDIRECT) == 0) {
        // Only an indirect CRL may list certificates of an issuer other than its own.
        return 0;
    }
    if ((cache->uiCrlFlags & SEC_PKI_CRL_FLAG_CRITICAL) == 0) {
        score |= kScoreNoCritical;
    }
    int32_t savedError = ctx->iError;
    int32_t times = SEC_PKI_check_crl_time(ctx, crl, 0);
    if (times == -2) {
        return -2;
    }
    // Bad times cost 0x040 but do not exclude the CRL. It can still be chosen when nothing better
    // exists, and the validation then reports the exact time error through the callback.
    if (times == 1) {
        score |= kScoreTime;
        ctx->iError = savedError;
    }
    SEC_PKI_X509_CERT_EXTND_S* found = nullptr;
    if (ctx->pstChain != nullptr) {
        int32_t bits = findCrlIssuer(ctx, crl, score, &found);
        if (bits == -2) {
            return -2;
        }
        // A CRL whose issuer cannot be found is unusable, however well the rest fits.
        if (bits == 0) {
            return 0;
        }
        score |= bits;
    }
    uint32_t covered = 0;
    int32_t scope = inScope(crl, cert, score, &covered);
    if (scope == -2) {
        return -2;
    }
    if (scope == 1) {
        // Being in scope is not enough if the CRL brings no new reason. This also keeps a later
        // pass from choosing a CRL that has already answered for its reasons.
        if ((covered & ~*reasons) == 0) {
            return 0;
        }
        *reasons |= covered;
        score |= kScoreScope;
    }
    // Written only for a usable CRL. The pointer is null when the context has no chain, since no
    // issuer was searched for then.
    if (issuer != nullptr) {
        *issuer = found;
    }
    return score;
}

// Returns 1 whether or not a delta was found, so the caller must look at *delta; -2 is the only
// failure.
int32_t SEC_PKI_getDeltaCrl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** delta, int32_t* score, X509_CRL_S* base,
                            SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S* crls) {
    const SEC_PKI_CRL_CACHE_S* baseCache = cacheOf(base);
    // Deltas are looked for only when the base CRL or the certificate says that fresher CRLs are
    // published.
    if ((baseCache->uiCrlFlags & SEC_PKI_CRL_FLAG_FRESHEST) == 0 && (cert->uiExFlags & SEC_PKI_EXFLAG_FRESHEST) == 0) {
        return 1;
    }
    for (SEC_ListNode_S* at = crls != nullptr ? crls->first : nullptr; at != nullptr; at = at->next) {
        auto* candidate = static_cast<X509_CRL_S*>(at->data);
        if (candidate == nullptr) {
            break;
        }
        const SEC_PKI_CRL_CACHE_S* cache = cacheOf(candidate);
        if (cache->pstDeltaCrlIndicator == nullptr || baseCache->pstCrlNumber == nullptr ||
            cache->pstCrlNumber == nullptr) {
            continue;
        }
        int32_t names = movra_pki::compareNames(X509CRL_getIssuer(base), X509CRL_getIssuer(candidate));
        if (names == -2) {
            return -2;
        }
        // The delta must share issuer, key identifier and scope with the base, and it must join on
        // to it. For a base numbered 10, a delta built on 8 and numbered 12 fits; one built on 11
        // would leave a gap, and one numbered 10 brings nothing new.
        if (names != 0 || SEC_PKI_compareAkid(baseCache->pstAkid, cache->pstAkid) != 1 ||
            SEC_PKI_compareIdp(baseCache->pstIdp, cache->pstIdp) != 1 ||
            SEC_cmpBigInt(cache->pstDeltaCrlIndicator, baseCache->pstCrlNumber) > 0 ||
            SEC_cmpBigInt(cache->pstCrlNumber, baseCache->pstCrlNumber) <= 0) {
            continue;
        }
        int32_t savedError = ctx->iError;
        int32_t times = SEC_PKI_check_crl_time(ctx, candidate, 0);
        if (times == -2) {
            return -2;
        }
        // The first fitting delta with good times is taken, not the one with the highest number.
        // The delta bit added to the score lets an expired base CRL pass the later time check.
        if (times == 1) {
            ctx->iError = savedError;
            *score |= kScoreDelta;
            *delta = candidate;
            return 1;
        }
    }
    return 1;
}

// Picks the best CRL for one certificate and records the choice in the context. The CRLs handed
// out still belong to the list they came from.
int32_t SEC_PKI_get_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** crl, X509_CRL_S** delta,
                        SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S* crls) {
    X509_CRL_S* best = nullptr;
    SEC_PKI_X509_CERT_EXTND_S* bestIssuer = nullptr;
    int32_t bestScore = 0;
    uint32_t bestReasons = 0;
    for (SEC_ListNode_S* at = crls != nullptr ? crls->first : nullptr; at != nullptr; at = at->next) {
        auto* candidate = static_cast<X509_CRL_S*>(at->data);
        if (candidate == nullptr) {
            break;
        }
        // Each candidate works on its own copy of the reasons covered so far, so one that is
        // scored and not chosen leaves no trace.
        uint32_t reasons = ctx->uiCurrentReasons;
        SEC_PKI_X509_CERT_EXTND_S* issuer = nullptr;
        int32_t score = SEC_PKI_getCrlScore(ctx, &issuer, &reasons, candidate, cert);
        if (score == -2) {
            SEC_PKI_push_error(kFuncGetCrl, SEC_PKI_ERR_MALLOC_FAILS);
            return -2;
        }
        // Strictly greater, so the earlier of two equal CRLs stays, and a score of 0 can never
        // win.
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
            bestIssuer = issuer;
            bestReasons = reasons;
        }
    }
    X509_CRL_S* chosenDelta = nullptr;
    if (best != nullptr && (ctx->pstParam->uiFlags & SEC_PKI_VERIFY_FLAG_USE_DELTAS) != 0) {
        if (SEC_PKI_getDeltaCrl(ctx, &chosenDelta, &bestScore, best, cert, crls) == -2) {
            return -2;
        }
        ctx->pstCurrentCrl = best;
    }
    if (best == nullptr) {
        return 0;
    }
    // Issuer, score and reasons describe the same CRL and are set together, only once one was
    // found. After a search without result a second list can be tried from the same starting
    // state.
    ctx->pstCrlIssuer = bestIssuer;
    ctx->iCrlScore = bestScore;
    ctx->uiCurrentReasons = bestReasons;
    *crl = best;
    if (delta != nullptr) {
        *delta = chosenDelta;
    }
    return 1;
}

// Walks from the top of the chain downwards, so of several certificates with the fitting subject
// name the one nearest the top is returned. Null alone means none; a memory failure also sets
// *status to -2.
SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_find_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl, int32_t* status) {
    for (SEC_ListNode_S* at = ctx->pstChain != nullptr ? ctx->pstChain->last : nullptr; at != nullptr; at = at->prev) {
        auto* cert = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(at->data);
        int32_t equal = movra_pki::compareNames(X509_getSubjectName(cert->pstCert), X509CRL_getIssuer(crl));
        if (equal == -2) {
            if (status != nullptr) {
                *status = -2;
            }
            return nullptr;
        }
        if (equal == 0) {
            return cert;
        }
    }
    return nullptr;
}

}  // extern "C"

namespace {

// The look-up compares serials without their sign byte (0x00FF and 0xFF, 255 and -1, are one to it): the status
// of the entry whose serial has exactly the certificate's bytes, or -3 when none has.
int32_t signedStatus(X509_CRL_S* crl, const SEC_BIGINT_S* serial, int32_t status, SEC_DATETIME_S* date) {
    // Comparing length and bytes keeps 0xFF and 0x00FF apart, which the look-up takes for one
    // serial.
    auto exact = [serial](const SEC_BIGINT_S& other) {
        return other.uiLength == serial->uiLength && std::memcmp(other.aVal, serial->aVal, serial->uiLength) == 0;
    };
    // In the usual case the entry found is the right one, and the status and date already obtained
    // stand.
    X509_REVOKED_S* entry = X509CRL_getRevoked(crl, serial);
    if (entry != nullptr && exact(entry->userCertificate)) {
        return status;
    }
    // The look-up may have stopped at an entry that differs only in the sign byte while the exact
    // one lies elsewhere in the list. The whole list is searched, and the date is then taken from
    // the exact entry.
    SEC_List_S* revoked = X509CRL_getRevokedCertificates(crl);
    for (SEC_ListNode_S* at = revoked != nullptr ? revoked->first : nullptr; at != nullptr; at = at->next) {
        auto* candidate = static_cast<X509_REVOKED_S*>(at->data);
        if (candidate != nullptr && exact(candidate->userCertificate)) {
            return X509_retCertStatus(candidate, date);
        }
    }
    return -3;
}

// Step 3.3 of the CRL validation: the CRL issuer's own chain. 1 good, 0 bad, -1 the validation ends (0 returned
// without callback).
int32_t crlPathGood(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S* issuer) {
    // A context with a parent is itself checking a CRL issuer. Refusing here limits the nesting to
    // one level and so rules out endless recursion between CRL issuers.
    if (ctx->pstParent != nullptr) {
        return 0;
    }
    SEC_PKI_X509_STORE_CTX_S inner;
    if (SEC_PKI_X509_storeCtxInit(&inner, ctx->pstStore, issuer, ctx->pstUntrusted) != 0) {
        // The clean-up also runs after a failed initialisation, to release whatever had been set
        // up by then.
        SEC_PKI_X509_storeCtxCleanUp(&inner);
        return -1;
    }
    inner.pstObjCrlList = ctx->pstObjCrlList;
    // Time and flags are copied outright after the inheritance, so the issuer's chain is judged at
    // the same moment and under the same rules as the certificate.
    SEC_PKI_X509_verifyParamInherit(inner.pstParam, ctx->pstParam);
    inner.pstParam->stVerifyTime = ctx->pstParam->stVerifyTime;
    inner.pstParam->uiFlags = ctx->pstParam->uiFlags;
    SEC_PKI_X509_storeCtxSetDefault(&inner, "IKE");
    inner.pvAppData = ctx->pvAppData;
    // Marks the inner context as nested, which the test at the top of this function and the
    // look-up for indirect CRLs rely on.
    inner.pstParent = ctx;
    inner.pfVerifyCb = ctx->pfVerifyCb;
    int32_t result = SEC_PKI_X509_verifyChain(&inner);
    int32_t good = 0;
    if (result > 0) {
        ctx->iAppError = 1;
        // A valid chain is not enough: it must end in the same top certificate as the chain of the
        // certificate being checked.
        good = SEC_PKI_x509_cert_compare(chainTop(inner.pstChain), chainTop(ctx->pstChain)) == 0 ? 1 : 0;
    } else {
        ctx->iAppError = inner.iAppError;
        good = result == 0 ? 0 : -1;
    }
    SEC_PKI_X509_storeCtxCleanUp(&inner);
    return good;
}

}  // namespace

extern "C" {

// Returns 1 to go on, 0 to stop and -2 for a memory failure in the time check. Errors go through
// the callback one by one, and a nonzero answer moves on to the next test.
int32_t SEC_PKI_x509_validateCRL(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl) {
    if (crl == nullptr) {
        return 1;
    }
    SEC_PKI_X509_CERT_EXTND_S* issuer = ctx->pstCrlIssuer;
    // Scoring normally supplies the issuer; without one it is looked up by name in the chain.
    if (issuer == nullptr) {
        int32_t status = 0;
        issuer = SEC_PKI_find_crl(ctx, crl, &status);
        if (status == -2) {
            return 0;
        }
        if (issuer != nullptr && ctx->pstChain != nullptr && ctx->iErrorDepth >= ctx->pstChain->count &&
            ctx->pfCheckIssued(ctx, issuer, issuer) == 0) {
            ctx->iError = SEC_PKI_V_ERR_UNABLE_TO_GET_CRL_ISSUER;
            if (callback(ctx, 0) == 0) {
                return 0;
            }
        }
        if (issuer == nullptr) {
            return 1;
        }
    }
    const SEC_PKI_CRL_CACHE_S* cache = cacheOf(crl);
    // These tests belong to the complete CRL. A delta was matched to its base by issuer, key
    // identifier and scope, and the base goes through here first, so a delta needs only the time
    // and signature checks.
    if (cache->pstDeltaCrlIndicator == nullptr) {
        // Key usage restricts only a certificate that carries the extension, hence the flag test
        // before the CRL signing bit.
        if ((issuer->uiExFlags & SEC_PKI_EXFLAG_KUSAGE) != 0 && (issuer->uiKeyUsage & 0x02) == 0) {
            ctx->iError = SEC_PKI_V_ERR_KEYUSAGE_NO_CRL_SIGN;
            if (callback(ctx, 0) == 0) {
                return 0;
            }
        }
        if ((ctx->iCrlScore & kScoreScope) == 0) {
            ctx->iError = SEC_PKI_V_ERR_DIFFERENT_CRL_SCOPE;
            if (callback(ctx, 0) == 0) {
                return 0;
            }
        }
        // Both issuer results from the chain, 0x01C and 0x00C, contain this bit. An issuer found
        // elsewhere has only 0x004, and its own path must be verified before its CRL is used.
        if ((ctx->iCrlScore & kScoreOnChainBit) == 0) {
            int32_t good = crlPathGood(ctx, issuer);
            if (good == -1) {
                return 0;
            }
            if (good == 0) {
                ctx->iError = SEC_PKI_V_ERR_CRL_PATH_VALIDATION_ERROR;
                if (callback(ctx, 0) == 0) {
                    return 0;
                }
            }
        }
        if ((cache->uiIdpFlags & SEC_PKI_IDP_INVALID) != 0) {
            ctx->iError = SEC_PKI_V_ERR_INVALID_EXTENSION;
            if (callback(ctx, 0) == 0) {
                return 0;
            }
        }
    }
    // The bit is set when scoring found the times good, so they are not checked twice. Otherwise
    // the check is repeated with notify 1, so that the error reaches the callback.
    if ((ctx->iCrlScore & kScoreTime) == 0) {
        int32_t times = SEC_PKI_check_crl_time(ctx, crl, 1);
        if (times != 1) {
            return times;
        }
    }
    SEC_PKEY_S* key = movra_pki::chainKey(ctx->pstChain, issuer);
    if (key == nullptr) {
        ctx->iError = SEC_PKI_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY;
        return callback(ctx, 0);
    }
    uint32_t verified = X509CRL_verify(key, crl);
    // The key is owned here and freed before the result is examined, so both outcomes release it.
    // The verification returns 0 for a good signature.
    CRYPT_PKEY_free(key);
    if (verified != 0) {
        ctx->iError = SEC_PKI_V_ERR_CRL_SIGNATURE_FAILURE;
        return callback(ctx, 0);
    }
    return 1;
}

// Returns 0 to stop, 1 to go on and 2 when a delta or base CRL lists the certificate as removed
// from the CRL.
int32_t SEC_PKI_cert_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl, SEC_PKI_X509_CERT_EXTND_S* cert) {
    if (crl == nullptr || cert == nullptr) {
        return 0;
    }
    const SEC_PKI_CRL_CACHE_S* cache = cacheOf(crl);
    uint32_t flags = ctx->pstParam->uiFlags;
    if ((flags & SEC_PKI_VERIFY_FLAG_IGNORE_CRITICAL) == 0 && (cache->uiCrlFlags & SEC_PKI_CRL_FLAG_CRITICAL) != 0) {
        ctx->iError = SEC_PKI_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION;
        if (callback(ctx, 0) == 0) {
            return 0;
        }
    }
    SEC_BIGINT_S* serial = X509_getSN(cert->pstCert);
    if (serial == nullptr) {
        return 0;
    }
    SEC_DATETIME_S date = {};
    int32_t status = 0;
    // Entries of an indirect CRL can belong to other issuers. The special look-up is used only
    // with extended support, in the outermost context, and when the CRL issuer is neither the
    // certificate's issuer nor on its chain.
    if ((cache->uiIdpFlags & SEC_PKI_IDP_INDIRECT) != 0 && ctx->pstParent == nullptr &&
        (flags & SEC_PKI_VERIFY_FLAG_EXTENDED_CRL) != 0 && (ctx->iCrlScore & (kScoreSameIssuerBit | kScoreOnChainBit)) == 0) {
        SEC_NAME_S* entryIssuer = nullptr;
        status = X509_queryIndirectCrlCertStatus(crl, serial, &date, &entryIssuer);
        if (status != -3 && status != -1) {
            // An entry without an issuer of its own counts for the CRL's issuer.
            const SEC_NAME_S* inForce = entryIssuer != nullptr ? entryIssuer : X509CRL_getIssuer(crl);
            int32_t equal = movra_pki::compareNames(inForce, X509_getIssuerName(cert->pstCert));
            X509_freeName(entryIssuer);
            // The same serial under another issuer is a different certificate, so the entry says
            // nothing about this one and the result is 1. A memory failure stops with 0.
            if (equal != 0) {
                return equal == -2 ? 0 : 1;
            }
        } else {
            X509_freeName(entryIssuer);
        }
    } else {
        status = X509CRL_queryCertStatus(crl, serial, &date);
        // -3 means no entry and -1 means that the look-up gave no answer; both pass on as they
        // are. Any other status came from an entry whose serial still has to be compared exactly.
        if (status != -3 && status != -1) {
            status = signedStatus(crl, serial, status, &date);
        }
    }
    // Status 8 lifts an earlier entry. The separate result 2 lets the caller leave out the base
    // CRL, which may still list the certificate as revoked.
    if (status == 8) {
        SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_handleCertStatus:Revocation status is remove from crl");
        return 2;
    }
    // Besides the reason codes, -2 is handled as revoked too, so that failure is not read as a
    // good answer.
    if (status == -2 || (status >= 0 && status <= 10)) {
        ctx->iError = SEC_PKI_V_ERR_CERT_REVOKED;
        // The callback's answer is reduced to 0 or 1, since a callback returning 2 would otherwise
        // look like a removal from the CRL.
        return callback(ctx, 0) == 0 ? 0 : 1;
    }
    // -1 from a CRL without entries falls through to 1: with nothing listed, the certificate
    // cannot be on it.
    if (status == -1 && X509CRL_getRevokedCertificates(crl) != nullptr) {
        // The CRL has entries but cannot look this serial up (more than 20 bytes): no answer is no "not revoked".
        ctx->iError = SEC_PKI_V_ERR_UNABLE_TO_GET_CRL;
        return callback(ctx, 0) == 0 ? 0 : 1;
    }
    return 1;
}

// Repeats choosing and checking a CRL until all reasons are covered, since CRLs may each answer
// for only some of them. Returns 0 on failure; 1 and 2 both let the verification go on.
int32_t SEC_PKI_check_cert_forCRL(SEC_PKI_X509_STORE_CTX_S* ctx) {
    SEC_PKI_X509_CERT_EXTND_S* cert = chainAt(ctx->pstChain, ctx->iErrorDepth);
    ctx->pstCurrentCert = cert;
    // Issuer, score and reasons left from the previous certificate would distort the choice for
    // this one, so they are reset before the first search.
    ctx->pstCrlIssuer = nullptr;
    ctx->iCrlScore = 0;
    ctx->uiCurrentReasons = 0;
    ctx->pstCurrentCrl = nullptr;
    if (cert == nullptr) {
        return 0;
    }
    SEC_List_S* storeCrls = ctx->pstStore != nullptr ? ctx->pstStore->pstCrlList : nullptr;
    int32_t result = 1;
    while (true) {
        // Kept to see at the end of the pass whether the chosen CRL added anything.
        uint32_t before = ctx->uiCurrentReasons;
        X509_CRL_S* crl = nullptr;
        X509_CRL_S* delta = nullptr;
        int32_t found = ctx->pfGetCrl(ctx, &crl, &delta, cert, ctx->pstObjCrlList != nullptr ? ctx->pstObjCrlList : storeCrls);
        // The object's own CRLs take precedence, and the store's serve when none of them is
        // usable. A memory failure does not lead to a second search.
        if (found == 0 && ctx->pstObjCrlList != nullptr) {
            SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "SEC_PKI_check_cert_forCRL:unable to get CRL in the object CRL List");
            found = ctx->pfGetCrl(ctx, &crl, &delta, cert, storeCrls);
        }
        if (found == -2) {
            SEC_PKI_push_error(kFuncCertForCrl, SEC_PKI_ERR_MALLOC_FAILS);
            result = 0;
            break;
        }
        if (found == 0) {
            // Tells SEC_PKI_check_revocation that this depth ended without a CRL.
            ctx->pstCurrentBaseCrl = nullptr;
            ctx->iError = SEC_PKI_V_ERR_UNABLE_TO_GET_CRL;
            ctx->pstCurrentCert = cert;
            result = callback(ctx, 0);
            break;
        }
        ctx->pstCurrentCrl = crl;
        ctx->pstCurrentBaseCrl = crl;
        // The base CRL is validated before the delta, which relies on the checks made here.
        int32_t checked = ctx->pfCheckCrl(ctx, crl);
        if (checked != 1) {
            if (checked == -2) {
                SEC_PKI_push_error(kFuncCertForCrl, SEC_PKI_ERR_MALLOC_FAILS);
            }
            result = 0;
            break;
        }
        bool skipBase = false;
        if (delta != nullptr) {
            checked = ctx->pfCheckCrl(ctx, delta);
            if (checked != 1) {
                result = 0;
                break;
            }
            // The delta is asked before the base because it is newer. A result of 1 only means
            // that it does not decide the matter, so the base is still consulted.
            int32_t status = ctx->pfCertCrl(ctx, delta, cert);
            if (status == 0) {
                result = 0;
                break;
            }
            if (status == 2) {
                // The delta says that the entry was lifted, so the older base is not asked.
                skipBase = true;
                result = 2;
            }
        }
        if (!skipBase) {
            int32_t status = ctx->pfCertCrl(ctx, crl, cert);
            // Only 1 leaves the question open for further reasons; 0 and 2 are final.
            if (status != 1) {
                result = status;
                break;
            }
        }
        // Every reason has an answer, so no further CRL is needed. With CRLs split by reason, the
        // first pass covers one part and the next pass must choose a CRL that adds to it.
        if (ctx->uiCurrentReasons == SEC_PKI_ALL_REASONS) {
            break;
        }
        if (ctx->uiCurrentReasons == before) {
            // A pass that adds no reason would choose the same CRL again for ever: no CRL covers the rest.
            ctx->iError = SEC_PKI_V_ERR_UNABLE_TO_GET_CRL;
            ctx->pstCurrentCert = cert;
            // When the callback accepts the gap, the result so far is kept, so a 2 from a delta is
            // not lost.
            result = callback(ctx, 0) != 0 ? result : 0;
            break;
        }
    }
    // Only the current CRL is cleared. pstCurrentBaseCrl stays set, because the caller records it
    // for this depth.
    ctx->pstCurrentCrl = nullptr;
    return result;
}

int32_t SEC_PKI_check_revocation(SEC_PKI_X509_STORE_CTX_S* ctx) {
    uint32_t flags = ctx->pstParam->uiFlags;
    // Without the flag for all certificates only depth 0 is checked; with it, a chain of three is
    // checked at depths 0, 1 and 2.
    int32_t last = (flags & SEC_PKI_VERIFY_FLAG_CRL_CHECK_ALL) != 0 ? ctx->pstChain->count - 1 : 0;
    if (ctx->pstBaseCrlsByDepth == nullptr) {
        ctx->pstBaseCrlsByDepth = SEC_LIST_new(sizeof(void*));
        if (ctx->pstBaseCrlsByDepth == nullptr) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_check_revocation:Malloc fails");
            SEC_PKI_push_error(kFuncRevocation, SEC_PKI_ERR_MALLOC_FAILS);
            return 0;
        }
    }
    for (int32_t i = 0; i <= last; ++i) {
        ctx->iErrorDepth = i;
        // Only 0 stops the walk. A result of 2, a certificate removed from the CRL, passes just
        // like 1.
        if (SEC_PKI_check_cert_forCRL(ctx) == 0) {
            return 0;
        }
        // A depth without a CRL gets a marker entry, so that the entries added by this loop stay
        // in step with the depths.
        void* entry = ctx->pstCurrentBaseCrl != nullptr ? static_cast<void*>(ctx->pstCurrentBaseCrl) : movra_pki::noCrl();
        if (SEC_LIST_addElement(ctx->pstBaseCrlsByDepth, entry, SEC_LIST_POS_END) != 0) {
            SEC_PKI_push_error(kFuncRevocation, 3013);
            // An incomplete list would no longer match the depths, so it is dropped whole. The
            // CRLs themselves belong to their own lists, hence the dummy free function.
            SEC_LIST_deleteAll(ctx->pstBaseCrlsByDepth, SEC_PKI_Dummy_List_Free);
            tamsec_free(ctx->pstBaseCrlsByDepth);
            ctx->pstBaseCrlsByDepth = nullptr;
            return 0;
        }
    }
    // The cross CA needs a check of its own only when the loop did not already cover the whole
    // chain. A position of -1 means that there is no cross CA. The CRL used here is not added to
    // the list by depth.
    if ((flags & SEC_PKI_VERIFY_FLAG_CRL_CHECK_CROSS_CA) != 0 && (flags & SEC_PKI_VERIFY_FLAG_CRL_CHECK_ALL) == 0 &&
        ctx->iCrossCaPos != -1) {
        ctx->iErrorDepth = ctx->iCrossCaPos;
        if (SEC_PKI_check_cert_forCRL(ctx) == 0) {
            return 0;
        }
    }
    return 1;
}

}  // extern "C"

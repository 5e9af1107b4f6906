// Verify parameters of contexts and objects: flags, depth and verification time. Context values are guarded by
// the verify-parameter lock; an object's own record is used by one thread at a time.
#include <cstring>

#include "pki_internal.h"
#include "sec_pki_error.h"
#include "sec_validity.h"
#include "tamsec_osal.h"

namespace {

// Each public function records its own code with an error. The shared helpers below take the code
// as an argument, so a bad flag is reported under the function that was called and not under the
// helper.
enum : uint32_t {
    kFuncCtxSetFlags = 1,
    kFuncCtxClearFlags = 2,
    kFuncCtxGetFlags = 3,
    kFuncCtxSetTime = 4,
    kFuncCtxGetTime = 5,
    kFuncObjSetFlags = 6,
    kFuncObjClearFlags = 7,
    kFuncObjGetFlags = 8,
    kFuncObjSetTime = 9,
    kFuncObjGetTime = 10,
    kFuncCtxSetDepth = 86,
    kFuncCtxGetDepth = 87,
    kFuncObjSetDepth = 88,
    kFuncObjGetDepth = 89,
};

// Applies to contexts only; the object setter refuses negative depths and has no upper limit of
// its own. 65535 is accepted and 65536 is not, and the accepted range fits int32_t, so the later
// cast cannot yield -1.
constexpr uint32_t kMaxCtxDepth = 65535;

int32_t fail(uint32_t code, uint32_t reason) {
    SEC_PKI_push_error(code, reason);
    return -1;
}

// The date conversions carry out-of-range fields over (month 13 is January of the next year); a verification
// time given so is a mistake, not a date.
bool fieldsInRange(const SEC_DATETIME_S& t) {
    static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be tested before it is used below as an index: month 0 would read
    // kDays[-1]. Second 60 is refused, so a leap second is not a valid verification time.
    if (t.ucMonth < 1 || t.ucMonth > 12 || t.ucDay < 1 || t.ucHour > 23 || t.ucMinute > 59 || t.ucSecond > 59) {
        return false;
    }
    bool leap = (t.uwYear % 4 == 0 && t.uwYear % 100 != 0) || t.uwYear % 400 == 0;
    // February gets its extra day here: 29 February 2024 passes as 29 <= 28 + 1, while in 2023 it
    // fails as 29 > 28. By the century rule 2000 is a leap year and 1900 is not.
    return t.ucDay <= kDays[t.ucMonth - 1] + (t.ucMonth == 2 && leap ? 1 : 0);
}

// Zero is refused too, so an empty request is an error and not a silent success.
bool flagsValid(uint32_t flags) { return flags >= 1 && flags <= SEC_PKI_VERIFY_FLAG_ALL; }

// The steps shared by contexts and objects; the caller holds what lock it needs.
int32_t setFlags(SEC_PKI_VERIFY_PARAM_S* param, uint32_t flags, uint32_t code) {
    if (!flagsValid(flags)) {
        return fail(code, SEC_PKI_ERR_INVALID_FLAG);
    }
    param->uiFlags |= flags;
    return 0;
}

int32_t clearFlags(SEC_PKI_VERIFY_PARAM_S* param, uint32_t flags, uint32_t code) {
    if (!flagsValid(flags)) {
        return fail(code, SEC_PKI_ERR_INVALID_FLAG);
    }
    // The subtraction cannot wrap, since flagsValid has held flags to at most
    // SEC_PKI_VERIFY_FLAG_ALL. If that mask were 0x7 and flags 0x2, the record would be ANDed with
    // 0x5, which drops bit 1 and keeps bits 0 and 2.
    param->uiFlags &= SEC_PKI_VERIFY_FLAG_ALL - flags;
    return 0;
}

int32_t getFlags(const SEC_PKI_VERIFY_PARAM_S* param, uint32_t* flags, uint32_t code) {
    // Having no flags at all is reported as an error, and the caller's variable is then left as it
    // was.
    if (param->uiFlags == 0) {
        return fail(code, SEC_PKI_ERR_NO_FLAG_SET);
    }
    *flags = param->uiFlags;
    return 0;
}

// Hands out a heap copy that the caller must free. A pointer into the record would let a context's
// time be read after its lock is gone. The caller's pointer is written only on success.
int32_t getTime(const SEC_PKI_VERIFY_PARAM_S* param, SEC_DATETIME_S** time, uint32_t code) {
    if (SEC_PKI_checkTimeIsSet(*param) != 0) {
        return fail(code, SEC_PKI_ERR_TIME_NOT_SET);
    }
    SEC_DATETIME_S* copy = nullptr;
    if (tamsec_malloc(reinterpret_cast<void**>(&copy), sizeof(SEC_DATETIME_S)) != 0 || copy == nullptr) {
        return fail(code, SEC_PKI_ERR_MALLOC_FAILS);
    }
    std::memcpy(copy, &param->stVerifyTime, sizeof(SEC_DATETIME_S));
    *time = copy;
    return 0;
}

int32_t getDepth(const SEC_PKI_VERIFY_PARAM_S* param, int32_t* depth, uint32_t code) {
    // -1 stands for no depth. The setters here store only values from 0 up, so depth 0 is a real
    // setting.
    if (param->iDepth == -1) {
        return fail(code, SEC_PKI_ERR_DEPTH_NOT_SET);
    }
    *depth = param->iDepth;
    return 0;
}

// Runs step on the context's parameters under lock 1 in mode: -1 (the operation given up) when the lock fails.
template <typename Step>
int32_t onContext(SEC_PKI_CTX_S* ctx, uint32_t mode, Step step) {
    // The lock object lives until step has returned, so step must do all its work on the record
    // inside the call. No error is pushed here when the lock fails.
    movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_VERIFY_PARAM, mode);
    if (!lock.ok()) {
        return -1;
    }
    return step(&ctx->stVerifyParam);
}

}  // namespace

extern "C" {

void SEC_PKI_copyVerifyParam(SEC_PKI_VERIFY_PARAM_S* destination, const SEC_PKI_VERIFY_PARAM_S* source) {
    // Null arguments are ignored without a report, and a record copied onto itself is skipped
    // because memcpy must not get overlapping memory. No lock is taken: a caller copying to or
    // from a shared context has to hold it.
    if (destination != nullptr && source != nullptr && destination != source) {
        std::memcpy(destination, source, sizeof(*destination));
    }
}

int32_t SEC_PKI_checkTime(const SEC_DATETIME_S* time) {
    if (time == nullptr || !fieldsInRange(*time)) {
        return -1;
    }
    SEC_DATETIME_S copy;
    std::memcpy(&copy, time, sizeof(copy));
    // The converted time itself is not wanted; that the conversion succeeds is the second half of
    // the test. It works on a local copy, so the caller's record cannot be changed.
    SEC_TIME_S* made = X509_createTime(&copy);
    if (made == nullptr) {
        return -1;
    }
    X509_freeTime(made);
    return 0;
}

// Stores the time unchecked; the public setters run SEC_PKI_checkTime first.
void SEC_PKI_setTime(SEC_PKI_VERIFY_PARAM_S* param, const SEC_DATETIME_S* time) {
    if (param != nullptr && time != nullptr) {
        std::memcpy(&param->stVerifyTime, time, sizeof(SEC_DATETIME_S));
    }
}

// Year 0 is the mark for no time. The result is 0 when a time is set, so it must be compared with
// 0 and not used as a truth value.
int32_t SEC_PKI_checkTimeIsSet(SEC_PKI_VERIFY_PARAM_S param) { return param.stVerifyTime.uwYear != 0 ? 0 : -1; }

int32_t SEC_PKI_ctxSetVerifyParam(SEC_PKI_CTX_S* context, uint32_t flags) {
    // clearRing comes before every step that can push an error, as in the other public setters and
    // getters here. The null test must follow before onContext, which takes the address of a
    // member of the context.
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr) {
        return fail(kFuncCtxSetFlags, SEC_PKI_ERR_INVALID_ARGS);
    }
    return onContext(context, SEC_PKI_LOCK_WRITE,
                     [&](SEC_PKI_VERIFY_PARAM_S* p) { return setFlags(p, flags, kFuncCtxSetFlags); });
}

int32_t SEC_PKI_ctxClearVerifyParam(SEC_PKI_CTX_S* context, uint32_t flags) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr) {
        return fail(kFuncCtxClearFlags, SEC_PKI_ERR_INVALID_ARGS);
    }
    return onContext(context, SEC_PKI_LOCK_WRITE,
                     [&](SEC_PKI_VERIFY_PARAM_S* p) { return clearFlags(p, flags, kFuncCtxClearFlags); });
}

int32_t SEC_PKI_ctxGetVerifyParam(SEC_PKI_CTX_S* context, uint32_t* flags) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr || flags == nullptr) {
        return fail(kFuncCtxGetFlags, SEC_PKI_ERR_INVALID_ARGS);
    }
    return onContext(context, SEC_PKI_LOCK_READ,
                     [&](SEC_PKI_VERIFY_PARAM_S* p) { return getFlags(p, flags, kFuncCtxGetFlags); });
}

int32_t SEC_PKI_ctxSetTime(SEC_PKI_CTX_S* context, const SEC_DATETIME_S* time) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr || time == nullptr) {
        return fail(kFuncCtxSetTime, SEC_PKI_ERR_INVALID_ARGS);
    }
    // Checked before the lock is taken, so the conversion does not run while other users of the
    // context wait.
    if (SEC_PKI_checkTime(time) != 0) {
        return fail(kFuncCtxSetTime, SEC_PKI_ERR_INVALID_TIME);
    }
    return onContext(context, SEC_PKI_LOCK_WRITE, [&](SEC_PKI_VERIFY_PARAM_S* p) {
        SEC_PKI_setTime(p, time);
        return 0;
    });
}

int32_t SEC_PKI_ctxGetTime(SEC_PKI_CTX_S* context, SEC_DATETIME_S** time) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr || time == nullptr) {
        return fail(kFuncCtxGetTime, SEC_PKI_ERR_INVALID_ARGS);
    }
    return onContext(context, SEC_PKI_LOCK_READ,
                     [&](SEC_PKI_VERIFY_PARAM_S* p) { return getTime(p, time, kFuncCtxGetTime); });
}

int32_t SEC_PKI_ctxSetVerifyDepth(SEC_PKI_CTX_S* context, uint32_t depth) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr || depth > kMaxCtxDepth) {
        return fail(kFuncCtxSetDepth, SEC_PKI_ERR_INVALID_ARGS);
    }
    return onContext(context, SEC_PKI_LOCK_WRITE, [&](SEC_PKI_VERIFY_PARAM_S* p) {
        p->iDepth = static_cast<int32_t>(depth);
        return 0;
    });
}

int32_t SEC_PKI_ctxGetVerifyDepth(SEC_PKI_CTX_S* context, int32_t* depth) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr || depth == nullptr) {
        return fail(kFuncCtxGetDepth, SEC_PKI_ERR_INVALID_ARGS);
    }
    return onContext(context, SEC_PKI_LOCK_READ,
                     [&](SEC_PKI_VERIFY_PARAM_S* p) { return getDepth(p, depth, kFuncCtxGetDepth); });
}

int32_t SEC_PKI_objSetVerifyParam(SEC_PKI_OBJ_S* object, uint32_t flags) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr) {
        return fail(kFuncObjSetFlags, SEC_PKI_ERR_INVALID_ARGS);
    }
    return setFlags(&object->stVerifyParam, flags, kFuncObjSetFlags);
}

int32_t SEC_PKI_objClearVerifyParam(SEC_PKI_OBJ_S* object, uint32_t flags) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr) {
        return fail(kFuncObjClearFlags, SEC_PKI_ERR_INVALID_ARGS);
    }
    return clearFlags(&object->stVerifyParam, flags, kFuncObjClearFlags);
}

int32_t SEC_PKI_objGetVerifyParam(const SEC_PKI_OBJ_S* object, uint32_t* flags) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr || flags == nullptr) {
        return fail(kFuncObjGetFlags, SEC_PKI_ERR_INVALID_ARGS);
    }
    return getFlags(&object->stVerifyParam, flags, kFuncObjGetFlags);
}

int32_t SEC_PKI_objSetTime(SEC_PKI_OBJ_S* object, const SEC_DATETIME_S* time) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr || time == nullptr) {
        return fail(kFuncObjSetTime, SEC_PKI_ERR_INVALID_ARGS);
    }
    if (SEC_PKI_checkTime(time) != 0) {
        return fail(kFuncObjSetTime, SEC_PKI_ERR_INVALID_TIME);
    }
    SEC_PKI_setTime(&object->stVerifyParam, time);
    return 0;
}

int32_t SEC_PKI_objGetTime(const SEC_PKI_OBJ_S* object, SEC_DATETIME_S** time) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr || time == nullptr) {
        return fail(kFuncObjGetTime, SEC_PKI_ERR_INVALID_ARGS);
    }
    return getTime(&object->stVerifyParam, time, kFuncObjGetTime);
}

int32_t SEC_PKI_objSetVerifyDepth(SEC_PKI_OBJ_S* object, int32_t depth) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    // A negative depth is refused because -1 in the record means that none is set.
    if (object == nullptr || depth < 0) {
        return fail(kFuncObjSetDepth, SEC_PKI_ERR_INVALID_ARGS);
    }
    object->stVerifyParam.iDepth = depth;
    return 0;
}

int32_t SEC_PKI_objGetVerifyDepth(const SEC_PKI_OBJ_S* object, int32_t* depth) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr || depth == nullptr) {
        return fail(kFuncObjGetDepth, SEC_PKI_ERR_INVALID_ARGS);
    }
    return getDepth(&object->stVerifyParam, depth, kFuncObjGetDepth);
}

}  // extern "C"

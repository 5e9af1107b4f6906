// The process-wide request store: one key map of request data records keyed by the request id, created on the
// first insertion, guarded by global lock 0.
#include "scep_internal.h"

namespace {

using namespace movra_scep;

TAMSEC_MAP_S* g_pstMap = nullptr;
constexpr uint32_t kInitialNodes = 32;

constexpr uint32_t kFnInsert = 20;
constexpr uint32_t kFnRemove = 21;
constexpr uint32_t kFnGet = 22;
constexpr uint32_t kFnSetFree = 24;
constexpr uint32_t kFail = 0xFFFFFFFFU;

// Takes global lock 0 when multithread mode is on; false (the operation fails) when it cannot be taken.
bool lockStore(uint32_t operation) {
    if (g_iSCEPMultiThread != TAMSEC_SCEP_ENABLE_MULTITHREAD) {
        return true;
    }
    return lockHandler(g_pvSCEPLocks, 3, operation, 0) == 0;
}

void unlockStore() {
    if (g_iSCEPMultiThread == TAMSEC_SCEP_ENABLE_MULTITHREAD) {
        lockHandler(g_pvSCEPLocks, 3, kRelease, 0);
    }
}

}  // namespace

extern "C" {

uint32_t TAMSEC_SCEP_insertReqData(uint32_t requestId, const TAMSEC_SCEP_REQ_DATA_S* record, void* value) {
    SCEP_TRACE(6, "TAMSEC_SCEP_insertReqData : Entry");
    if (record == nullptr) {
        SCEP_TRACE(2, "TAMSEC_SCEP_insertReqData : Invalid argument");
        push(kFnInsert, 56001);
        return kFail;
    }
    if (!lockStore(kWrite)) {
        return kFail;
    }
    uint32_t r = kFail;
    if (g_pstMap == nullptr) {
        SCEP_TRACE(5, "TAMSEC_SCEP_insertReqData : The global map is going to be allocated with initial number of "
                      "nodes %d",
                   static_cast<int>(kInitialNodes));
        g_pstMap = TAMSEC_createNewMap(sizeof(TAMSEC_SCEP_REQ_DATA_S), kInitialNodes);
        if (g_pstMap == nullptr) {
            SCEP_TRACE(1, "TAMSEC_SCEP_insertReqData : Map creation failed");
            push(kFnInsert, 55001);
        }
    }
    if (g_pstMap != nullptr) {
        TAMSEC_MAP_REC_S input{value, const_cast<TAMSEC_SCEP_REQ_DATA_S*>(record)};
        TAMSEC_MAP_NODE_S* root = TAMSEC_insert_key(g_pstMap->root, requestId, &input, g_pstMap);
        if (root != nullptr && g_pstMap->status == TAMSEC_MAP_DUPLICATE) {
            SCEP_TRACE(2, "TAMSEC_SCEP_insertReqData : Insertion of duplicate request id failed");
            push(kFnInsert, 56027);
        } else if (root != nullptr) {
            g_pstMap->root = root;
            SCEP_TRACE(5, "TAMSEC_SCEP_insertReqData : Insertion of requestId %ld is successful",
                       static_cast<long>(requestId));
            r = 0;
        } else if (g_pstMap->status == TAMSEC_MAP_FULL) {
            SCEP_TRACE(1, "TAMSEC_SCEP_insertReqData : Map is full");
            push(kFnInsert, 56031);
        } else {
            SCEP_TRACE(1, "TAMSEC_SCEP_insertReqData : Continuous block memory allocation failed");
            push(kFnInsert, 55001);
        }
    }
    unlockStore();
    SCEP_TRACE(6, "TAMSEC_SCEP_insertReqData : Exit");
    return r;
}

uint32_t TAMSEC_SCEP_getReqData(uint32_t requestId, TAMSEC_SCEP_REQ_DATA_S* out, void** value) {
    SCEP_TRACE(6, "TAMSEC_SCEP_getReqData : Entry");
    if (out == nullptr || !lockStore(kRead)) {
        return kFail;
    }
    uint32_t r = kFail;
    TAMSEC_MAP_REC_S found{nullptr, nullptr};
    if (g_pstMap == nullptr) {
        SCEP_TRACE(2, "TAMSEC_SCEP_getReqData : Map is not created");
        push(kFnGet, 56029);
    } else if (TAMSEC_search_key(g_pstMap->root, requestId, &found) != 0) {
        SCEP_TRACE(2, "TAMSEC_SCEP_getReqData : Map does not contain the matching requestId %ld",
                   static_cast<long>(requestId));
        push(kFnGet, 56028);
    } else {
        *out = *static_cast<TAMSEC_SCEP_REQ_DATA_S*>(found.data);
        if (value != nullptr) {
            *value = found.value;
        }
        SCEP_TRACE(5, "TAMSEC_SCEP_getReqData : Getting data corresponding to requestId %ld is successful",
                   static_cast<long>(requestId));
        r = 0;
    }
    unlockStore();
    SCEP_TRACE(6, "TAMSEC_SCEP_getReqData : Exit");
    return r;
}

uint32_t TAMSEC_SCEP_removeReqData(uint32_t requestId) {
    SCEP_TRACE(6, "TAMSEC_SCEP_removeReqData : Entry");
    if (!lockStore(kWrite)) {
        return kFail;
    }
    uint32_t r = kFail;
    if (g_pstMap == nullptr) {
        SCEP_TRACE(2, "TAMSEC_SCEP_removeReqData : Map is not created");
        push(kFnRemove, 56029);
    } else {
        g_pstMap->root = TAMSEC_delete_key(g_pstMap->root, requestId, g_pstMap);
        if (g_pstMap->status == TAMSEC_MAP_NOT_FOUND) {
            SCEP_TRACE(2, "TAMSEC_SCEP_removeReqData : Map does not contain the matching requestId %ld",
                       static_cast<long>(requestId));
            push(kFnRemove, 56028);
        } else {
            SCEP_TRACE(5, "TAMSEC_SCEP_removeReqData : RequestId - %ld is removed", static_cast<long>(requestId));
            r = 0;
        }
    }
    unlockStore();
    SCEP_TRACE(6, "TAMSEC_SCEP_removeReqData : Exit");
    return r;
}

void TAMSEC_SCEP_deleteAllReqData(void) {
    SCEP_TRACE(6, "TAMSEC_SCEP_deleteAllReqData : Entry");
    if (!lockStore(kWrite)) {
        return;
    }
    if (g_pstMap != nullptr) {
        TAMSEC_delete_map(g_pstMap);
        g_pstMap = nullptr;
    }
    SCEP_TRACE(5, "TAMSEC_SCEP_deleteAllReqData : All the request is deleted");
    unlockStore();
    SCEP_TRACE(6, "TAMSEC_SCEP_deleteAllReqData : Exit");
}

uint32_t TAMSEC_SCEP_setFreeDataFunc(TAMSEC_MAP_FREE_FUNC function) {
    SCEP_TRACE(6, "TAMSEC_SCEP_setFreeDataFunc : Entry");
    if (!lockStore(kWrite)) {
        return kFail;
    }
    uint32_t r = kFail;
    if (g_pstMap == nullptr) {
        SCEP_TRACE(2, "TAMSEC_SCEP_setFreeDataFunc : Map is not created");
        push(kFnSetFree, 56029);
    } else {
        TAMSEC_setFreeDataFunc(g_pstMap, function);
        SCEP_TRACE(5, "TAMSEC_SCEP_setFreeDataFunc : Free function is set successfully");
        r = 0;
    }
    unlockStore();
    SCEP_TRACE(6, "TAMSEC_SCEP_setFreeDataFunc : Exit");
    return r;
}

TAMSEC_MAP_S* TAMSEC_SCEP_getStoreMap(void) {
    return g_pstMap;
}

}  // extern "C"

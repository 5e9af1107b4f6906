#pragma once
// The interface steps CRYPT_cmac* and CRYPT_xcbc* take alike: the creator picked by algorithm id, the update checks,
// the final step and the one-shot run. Each interface passes its own log texts, so what it writes stays its own.
#include <cstdint>

#include "sec_error.h"
#include "sec_log.h"

namespace tamsec_blkmac {

// The texts one interface logs with.
struct IfaceTexts {
    const char* initInvalidArg;
    const char* initInvalidAlg;
    const char* updateNullContext;
    const char* updateNullData;
    const char* oneShotNullData;
};

// Runs the creator of algId from a table that ends with a zero id.
template <class Ctx, class Row>
uint32_t ifaceInit(const IfaceTexts& t, const Row* table, Ctx** ctx, uint32_t algId, const uint8_t* key,
                   uint32_t keyLength) {
    if (ctx == nullptr || key == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", t.initInvalidArg);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    for (const Row* row = table; row->uiCid != 0; ++row) {
        if (row->uiCid == algId) {
            return row->pfCreator(ctx, key, keyLength);
        }
    }
    SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", t.initInvalidAlg);
    return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
}

// append(ctx, data, length) returns 1 on success.
template <class Ctx, class Append>
uint32_t ifaceUpdate(const IfaceTexts& t, Ctx* ctx, const uint8_t* data, uint32_t length, Append append) {
    if (ctx == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", t.updateNullContext);
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    if (data == nullptr && length > 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", t.updateNullData);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return append(ctx, data, length) == 1 ? SEC_SUCCESS : 1;
}

// tag(ctx, mac) writes the tag and returns its length; destroy(ctx) frees the context and nulls the pointer.
template <class Ctx, class Tag, class Destroy>
uint32_t ifaceFinal(Ctx** ctx, uint8_t* mac, uint32_t* macLength, Tag tag, Destroy destroy) {
    if (ctx == nullptr || mac == nullptr || macLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (*ctx == nullptr) {
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    *macLength = tag(*ctx, mac);
    destroy(ctx);
    return SEC_SUCCESS;
}

// init, update and final are the interface's own entry points, so a one-shot run takes exactly their checks.
template <class Ctx, class Init, class Update, class Final, class Destroy>
uint32_t ifaceOneShot(const IfaceTexts& t, uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                      uint32_t length, uint8_t* mac, uint32_t* macLength, Init init, Update update, Final final,
                      Destroy destroy) {
    if (key == nullptr || mac == nullptr || macLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (data == nullptr && length > 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", t.oneShotNullData);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    Ctx* ctx = nullptr;
    uint32_t rc = init(&ctx, algId, key, keyLength);
    if (rc != SEC_SUCCESS) {
        return rc;
    }
    rc = update(ctx, data, length);
    if (rc != SEC_SUCCESS) {
        destroy(&ctx);
        return rc;
    }
    return final(&ctx, mac, macLength);
}

}  // namespace tamsec_blkmac

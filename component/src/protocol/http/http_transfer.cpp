// Helpers shared by the download and upload services: account copies and the session settings of a transfer.
#include "http_transfer.h"

uint32_t TransferCopyAuth(HTTP_AUTH_PAIR_S** copy, const char* user, const char* password)
{
    *copy = nullptr;
    if (user == nullptr || password == nullptr) {
        return QEN_HTTP_OK;
    }
    auto* pair = static_cast<HTTP_AUTH_PAIR_S*>(ZORP_MemMallocS(sizeof(HTTP_AUTH_PAIR_S), 0, __LINE__, HTTP_FILE));
    if (pair == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    const HTTP_AUTH_PAIR_S source = {const_cast<char*>(user), const_cast<char*>(password)};
    uint32_t result = HTTP_AuthCopy(pair, &source);
    if (result != QEN_HTTP_OK) {
        HTTP_Free(pair);
        return result;
    }
    *copy = pair;
    return QEN_HTTP_OK;
}

void TransferFreeAuth(HTTP_AUTH_PAIR_S* pair)
{
    if (pair == nullptr) {
        return;
    }
    HTTP_WipeFree(pair->pszUserName);
    HTTP_WipeFree(pair->pszPassword);
    HTTP_Free(pair);
}

uint32_t TransferApplySettings(uint32_t session, QEN_HTTP_TRANS_PARA* parameters, uint32_t defaultTimeout,
                               bool download)
{
    uint32_t result = QEN_HTTP_OK;
    if (parameters->pstLocalAddr != nullptr) {
        result = QEN_HTTP_ClientSetLocalAddr(session, parameters->pstLocalAddr);
    }
    if (result == QEN_HTTP_OK && download && parameters->ulDscp != 0) {
        result = QEN_HTTP_ClientSetDSCP(session, parameters->ulDscp);
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetTimeout(session, parameters->ulTimeout != 0 ? parameters->ulTimeout
                                                                                : defaultTimeout);
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetConnectTimeout(session, parameters->ulConnectTimeout != 0
                                                               ? parameters->ulConnectTimeout
                                                               : 10u);
    }
    if (result == QEN_HTTP_OK && download && parameters->ulTcpRcvBuf != 0) {
        result = QEN_HTTP_ClientSetTcpRcvBuf(session, parameters->ulTcpRcvBuf);
    }
    if (result == QEN_HTTP_OK && download && parameters->ulDownloadDelay != 0) {
        result = QEN_HTTP_ClientSetDownloadDelay(session, parameters->ulDownloadDelay);
    }
    if (result == QEN_HTTP_OK && parameters->hSslCtrl != 0) {
        result = QEN_HTTP_ClientSetSslCtrlHandle(session, parameters->hSslCtrl);
    }
    if (result == QEN_HTTP_OK && parameters->pfnDnsFunc != nullptr) {
        result = QEN_HTTP_ClientSetDnsFunc(session, parameters->pfnDnsFunc);
    }
    return result;
}

void TransferStopSession(uint32_t session, TransferSem* stop)
{
    if (session == QEN_HTTP_INVALID_HANDLE) {
        return;
    }
    uint32_t result = QEN_HTTP_ClientStop(session);
    if (result == QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: ZORP_SemWait stStopSem\n", HTTP_FILE, __LINE__);
        stop->Wait();
    } else if (result != QEN_HTTP_STOPPED_AT_ONCE) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: QEN_HTTP_ClientStop failed ulRet: %x\n", HTTP_FILE, __LINE__, result);
    }
}

// The outer C interface: caller records turned into handles of the handle layer, results copied back.
#include "httptrans/kelto_http.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelto_os_mem.h"
#include "httptrans/http_log.h"

namespace {

// Passed to HTTPAPI_Init as uiHandleNum by kelto_http_init, which gives callers no way to choose
// another number.
constexpr uint32_t kHandleCount = 50;

// An unknown type gives null rather than a default verb. http_SetRequest turns that null into
// error 3 and releases the handle, so a record with a bad type fails before anything is sent.
const char* http_MethodText(uint32_t type) {
    switch (type) {
        case KELTO_HTTP_POST: return "POST";
        case KELTO_HTTP_DELETE: return "DELETE";
        case KELTO_HTTP_PUT: return "PUT";
        case KELTO_HTTP_GET: return "GET";
        case KELTO_HTTP_HEAD: return "HEAD";
        default: return nullptr;
    }
}

struct CipherName {
    uint32_t id;
    const char* name;
};

// OpenSSL's names of the identifiers (0x03000000 + the suite number), as stored.
constexpr CipherName kCiphers[] = {
    {0x03000001, "NULL-MD5"}, {0x03000002, "NULL-SHA"}, {0x03000004, "RC4-MD5"}, {0x03000005, "RC4-SHA"},
    {0x0300000A, "DES-CBC3-SHA"}, {0x03000013, "DHE-DSS-DES-CBC3-SHA"}, {0x03000016, "EDH-RSA-DES-CBC3-SHA "},
    {0x03000018, "ADH-RC4-MD5"}, {0x0300001B, "ADH-DES-CBC3-SHA"}, {0x0300002F, "AES128-SHA"},
    {0x03000032, "DHE-DSS-AES128-SHA"}, {0x03000033, "DHE-RSA-AES128-SHA"}, {0x03000034, "ADH-AES128-SHA"},
    {0x03000035, "AES256-SHA"}, {0x03000038, "DHE-DSS-AES256-SHA"}, {0x03000039, "DHE-RSA-AES256-SHA"},
    {0x0300003A, "ADH-AES256-SHA"}, {0x0300003B, "NULL-SHA256"}, {0x0300003C, "AES128-SHA256"},
    {0x0300003D, "AES256-SHA256"}, {0x03000040, "DHE-DSS-AES128-SHA256"}, {0x03000067, "DHE-RSA-AES128-SHA256"},
    {0x0300006A, "DHE-DSS-AES256-SHA256"}, {0x0300006B, "DHE-RSA-AES256-SHA256"}, {0x0300006C, "ADH-AES128-SHA256"},
    {0x0300006D, "ADH-AES256-SHA256"}, {0x0300009C, "AES128-GCM-SHA256"}, {0x0300009D, "AES256-GCM-SHA384"},
    {0x0300009E, "DHE-RSA-AES128-GCM-SHA256"}, {0x0300009F, "DHE-RSA-AES256-GCM-SHA384"},
    {0x030000A2, "DHE-DSS-AES128-GCM-SHA256"}, {0x030000A3, "DHE-DSS-AES256-GCM-SHA384"},
    // The projection client offers these first: forward secrecy and AEAD.
    {0x0300C02B, "ECDHE-ECDSA-AES128-GCM-SHA256"}, {0x0300C02C, "ECDHE-ECDSA-AES256-GCM-SHA384"},
    {0x0300C02F, "ECDHE-RSA-AES128-GCM-SHA256"}, {0x0300C030, "ECDHE-RSA-AES256-GCM-SHA384"},
    {0x0300CCA8, "ECDHE-RSA-CHACHA20-POLY1305"}, {0x0300CCA9, "ECDHE-ECDSA-CHACHA20-POLY1305"},
};

// Linear search by exact identifier. Null means the identifier is not in the table, and
// http_JoinCiphers then adds no name for it.
const char* http_CipherName(uint32_t id) {
    for (const CipherName& c : kCiphers) {
        if (c.id == id) return c.name;
    }
    return nullptr;
}

// Appends text when it fits with its terminator; a text that does not fit is left out.
void http_BoundedAppend(char* buffer, size_t size, const char* text) {
    // strnlen keeps the scan inside the buffer: if no terminator is found, used equals size and
    // nothing can be added. The strict comparison below leaves room for the terminator. With size
    // 8 and 3 characters in place, a text of 4 fits (7 < 8) and fills the buffer exactly, while a
    // text of 5 is left out.
    const size_t used = strnlen(buffer, size);
    const size_t add = strlen(text);
    if (used + add < size) memcpy(buffer + used, text, add + 1);
}

// Appends to whatever text already holds, so the buffer has to start as a terminated string, empty
// for a fresh list. The identifiers 0x0300C02F and 0x0300009C give
// "ECDHE-RSA-AES128-GCM-SHA256:AES128-GCM-SHA256", in the caller's order.
void http_JoinCiphers(const kelto_http_cipher_list* list, char* text, size_t size) {
    // The count comes from the caller's record, so it is cut to KELTO_HTTP_MAX_CIPHERS before it
    // is used as an index bound.
    const uint32_t count = list->count > KELTO_HTTP_MAX_CIPHERS ? KELTO_HTTP_MAX_CIPHERS : list->count;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = http_CipherName(list->ciphers[i]);
        if (name != nullptr) http_BoundedAppend(text, size, name);
        if (i + 1 < count) http_BoundedAppend(text, size, ":");
    }
}

// A fixed-size text field of a caller record, read up to its terminator or its end.
std::string http_Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The request part shared by every record.
struct RequestPart {
    // http_PartOf and kelto_http_asyn_send_routed fill this struct by position, so the order of
    // the fields matters: a field put in the middle would shift the values behind it. The pointers
    // refer to the caller's record and are not owned, so the record has to stay alive while the
    // handle is being set up.
    const char* url = nullptr;
    const char* method = nullptr;
    const char* body = nullptr;
    uint32_t bodyLen = 0;
    const kelto_http_header* header = nullptr;
    uint32_t headerNum = 0;
    const char* authorization = nullptr;
    const kelto_http_auth_info* auth = nullptr;
    const kelto_http_config_param* config = nullptr;
};

// Texts the handle config points at while it is applied.
struct ConfigTexts {
    // tagHTTP_HANDLE_CONFIG receives raw c_str() pointers into these strings. They must therefore
    // not be changed after their pointer has been taken, and this object has to live until
    // HTTPAPI_CreateHandle returns. http_CreateHandle ensures that by keeping both as locals of
    // one scope.
    std::string caPath, certPath, keyPath, keyPwd, proxyIp, proxyUser, proxyPwd, user, password;
    char cipherList[1024] = {};
    ~ConfigTexts() {
        for (std::string* secret : {&keyPwd, &proxyPwd, &password}) {
            if (!secret->empty()) memset(secret->data(), 0, secret->size());
        }
    }
};

// Translates the caller's configuration into the handle layer's form. It writes just the fields
// that apply, so out has to arrive zeroed, and pointers placed in out stay valid only as long as
// texts does.
void http_FillConfig(const kelto_http_config_param* config, const char* url, tagHTTP_HANDLE_CONFIG* out,
                     ConfigTexts* texts) {
    // Timeouts outside 1 to 3600 are replaced, not clamped: 0 and 4000 both become 30 here, and
    // both become 5 for the connect timeout below. A zeroed record thus gets usable defaults.
    out->uiTimeOut = (config->req_timeout >= 1 && config->req_timeout <= 3600) ? config->req_timeout : 30;
    out->uiTryConnectTimeout = (config->tcp_timeout >= 1 && config->tcp_timeout <= 3600) ? config->tcp_timeout : 5;
    if (url != nullptr && strstr(url, "https://") != nullptr) {
        const kelto_http_tls_param* tls = config->tls_param;
        if (tls == nullptr) {
            out->enTlsMode = 1;
        } else {
            // The caller's modes 0, 1 and 2 become 1, 2 and 3, and any other value becomes 4.
            // Modes 2 and 4 take the CA path, modes 3 and 4 the client certificate, key and key
            // password, so 4 carries both sets. A caller value of 1, for example, gives mode 2
            // with a CA path and no client files.
            out->enTlsMode = tls->tls_mode == 0 ? 1 : tls->tls_mode == 1 ? 2 : tls->tls_mode == 2 ? 3 : 4;
            if (out->enTlsMode == 2 || out->enTlsMode == 4) {
                texts->caPath = http_Field(tls->ca_cert_path, sizeof(tls->ca_cert_path));
                out->stTls.pcCaCertPath = texts->caPath.c_str();
            }
            if (out->enTlsMode == 3 || out->enTlsMode == 4) {
                texts->certPath = http_Field(tls->client_cert_path, sizeof(tls->client_cert_path));
                texts->keyPath = http_Field(tls->client_key_path, sizeof(tls->client_key_path));
                texts->keyPwd = http_Field(tls->client_key_pwd, sizeof(tls->client_key_pwd));
                out->stTls.pcClientCertPath = texts->certPath.c_str();
                out->stTls.pcClientKeyPath = texts->keyPath.c_str();
                out->stTls.pcClientKeyPwd = texts->keyPwd.c_str();
                out->stTls.pcClientCertType = "PEM";
                out->stTls.pcClientKeyType = "PEM";
            }
            out->stTls.bVerifyServerHost = tls->vertfy_server_mode == 1 ? 1 : 0;
        }
    }
    if (config->proxy_param != nullptr) {
        const kelto_http_proxy_param* proxy = config->proxy_param;
        texts->proxyIp = http_Field(proxy->ip, sizeof(proxy->ip));
        out->stProxy.proxyIP = texts->proxyIp.c_str();
        out->stProxy.proxyPort = proxy->port;
        texts->proxyUser = http_Field(proxy->username, sizeof(proxy->username));
        texts->proxyPwd = http_Field(proxy->password, sizeof(proxy->password));
        // Proxy authentication is switched on only when both name and password are non-empty. With
        // one of them missing, the proxy address and port set above still apply, but neither
        // credential is handed on.
        if (!texts->proxyUser.empty() && !texts->proxyPwd.empty()) {
            out->stProxy.proxyAuthMode = 1;
            out->stProxy.proxyUserName = texts->proxyUser.c_str();
            out->stProxy.proxyPassword = texts->proxyPwd.c_str();
        }
    }
    if (config->cipherlist != nullptr) {
        // texts->cipherList starts zeroed, which gives the join the empty string it needs to
        // append to. This step does not depend on the URL's scheme.
        http_JoinCiphers(config->cipherlist, texts->cipherList, sizeof(texts->cipherList));
        out->stTls.pcCipherList = texts->cipherList;
    }
}

void http_FillAuth(const kelto_http_auth_info* auth, tagHTTP_HANDLE_CONFIG* out, ConfigTexts* texts) {
    if (auth == nullptr) return;
    // Caller mode 0 becomes 3, 1 stays 1, and any other value becomes 2. Without an auth record
    // the function has already returned, leaving the mode at the zero of the fresh configuration.
    out->enServerAuthMode = auth->mode == 0 ? 3 : auth->mode == 1 ? 1 : 2;
    texts->user = http_Field(auth->username, sizeof(auth->username));
    texts->password = http_Field(auth->password, sizeof(auth->password));
    out->stAuth.pcUserName = texts->user.c_str();
    out->stAuth.pcPassword = texts->password.c_str();
}

// The request line, headers, Authorization and body of a made handle; the handle is released on failure.
uint32_t http_SetRequest(const RequestPart& req, uint32_t handle) {
    // Starting from 3 makes a null method fail: the request line is skipped, the conditions on ret
    // == 0 skip the headers and body, and the handle is released at the end. Because the release
    // happens here, callers must not release the handle again when this function fails.
    uint32_t ret = 3;
    const tagHTTP_REQUEST_LINE line = {req.method, req.url};
    if (req.method != nullptr) ret = HTTPAPI_SetRequestLine(handle, &line);
    for (uint32_t i = 0; ret == 0 && req.header != nullptr && i < req.headerNum; ++i) {
        const std::string name = http_Field(req.header[i].name, sizeof(req.header[i].name));
        const std::string value = http_Field(req.header[i].value, sizeof(req.header[i].value));
        ret = HTTPAPI_AddHead(handle, name.c_str(), value.c_str());
    }
    // The result is dropped on purpose of the cast: a refused Authorization header does not fail
    // the request, unlike a refused header from the caller's list above.
    if (ret == 0 && req.authorization != nullptr) (void)HTTPAPI_AddHead(handle, "Authorization", req.authorization);
    if (ret == 0 && req.body != nullptr) {
        const tagHTTP_BODY body = {reinterpret_cast<const uint8_t*>(req.body), req.bodyLen};
        ret = HTTPAPI_SetBody(handle, &body);
    }
    if (ret != 0) (void)HTTPAPI_ReleaseHandle(handle);
    return ret;
}

// Builds a handle from a request part and its configuration (the request line, headers and body set), along the
// route when one is given.
uint32_t http_CreateHandle(const RequestPart& req, const char* partName, const char* partContent, void* userData,
                           uint32_t* handle, const kelto_http_route* route = nullptr) {
    HTTP_LOG(HTTP_LOG_INFO, "Create handle");
    tagHTTP_HANDLE_CONFIG config{};
    ConfigTexts texts;
    // Stands in when the request part has no configuration. Being all zero, it yields the default
    // timeouts of 30 and 5 and no proxy, cipher list or TLS record.
    static const kelto_http_config_param kNoConfig{};
    http_FillConfig(req.config != nullptr ? req.config : &kNoConfig, req.url, &config, &texts);
    http_FillAuth(req.auth, &config, &texts);
    config.pcMultiPartName = partName;
    config.pcMultiPartContent = partContent;
    // A route with a null or empty address leaves the connection target alone, but its peer check
    // further down is still installed, as the two are tested separately.
    if (route != nullptr && route->connect_address != nullptr && route->connect_address[0] != '\0') {
        // libcurl reaches the URL's host and port at this address, the URL naming the server as before.
        config.pcReverseProxyIP = route->connect_address;
        config.uiReverseProxyPort = route->connect_port;
    }
    uint32_t made = 0;
    uint32_t ret = HTTPAPI_CreateHandle(&config, userData, &made);
    if (ret != 0) return ret;
    // The check is installed before the request is filled in and long before anything is sent, so
    // no transfer on this handle starts without it. On failure the handle is released here, since
    // http_SetRequest, which releases for itself, has not run yet.
    if (route != nullptr && route->peer_check != nullptr) {
        ret = HTTPAPI_SetPeerCheck(made, route->peer_check, route->peer_check_user);
        if (ret != 0) {
            (void)HTTPAPI_ReleaseHandle(made);
            return ret;
        }
    }
    ret = http_SetRequest(req, made);
    // No release on this path, because http_SetRequest has already done it. The caller's *handle
    // is written only after full success, so a failure leaves it as it was.
    if (ret != 0) return ret;
    *handle = made;
    return 0;
}

// Prepares a handle for a new request with the settings and user value it was made with.
uint32_t http_ReuseHandle(const RequestPart& req, uint32_t handle) {
    // Callers give up the handle on failure: both this step and http_SetRequest release it before
    // the error is returned. Configuration and auth in req are not read on this path, which uses
    // only the request line, headers, Authorization and body.
    const uint32_t ret = HTTPAPI_RestoreToReuse(handle);
    if (ret != 0) {
        (void)HTTPAPI_ReleaseHandle(handle);
        return ret;
    }
    return http_SetRequest(req, handle);
}

// Sets up how a download resumes or which range it covers. A plain resume with keep 1, localLength
// 500 and no range asks for (500, 0). A part of a split download, with keep 1 and the range 40 to
// 79, first passes (40, 0) and then (40, 79), so the call with the explicit range comes last. This
// function does not release the handle on failure; its callers do.
uint32_t http_SetDownloadParam(uint32_t handle, uint32_t keep, uint64_t localLength, uint64_t begin, uint64_t end) {
    uint32_t ret = HTTPAPI_SetDownloadMode(handle, keep);
    if (ret == 0) ret = HTTPAPI_SetPartFileLength(handle, localLength);
    if (ret == 0 && keep == 1) {
        // In fopen's terms "rb+" opens an existing file for update without truncating it, which
        // keeps the bytes already there when a download resumes or several parts share a file.
        ret = HTTPAPI_SetFileMode(handle, "rb+");
        if (ret == 0) ret = HTTPAPI_SetPartDownloadInfo(handle, localLength, 0);
    }
    // Either bound being non-zero is enough. The first part of a split download begins at 0, as in
    // 0 to 39, and is still recognised as a range by its end.
    if (ret == 0 && (begin != 0 || end != 0)) {
        ret = HTTPAPI_SetFileMode(handle, "rb+");
        if (ret == 0) ret = HTTPAPI_SetPartDownloadInfo(handle, begin, end);
    }
    return ret;
}

// The request part of a transfer or information record: no body, headers or Authorization.
RequestPart http_Plain(const char* url, const char* method, const kelto_http_auth_info* auth,
                       const kelto_http_config_param* config) {
    RequestPart req;
    req.url = url;
    req.method = method;
    req.auth = auth;
    req.config = config;
    return req;
}

RequestPart http_PartOf(const kelto_http_syn_param* p) {
    return {p->url, http_MethodText(p->type), p->body, p->body_len, p->header, p->header_num, p->authorization,
            p->auth_info, &p->config_param};
}

void http_CopyText(char* field, size_t size, const char* text) {
    // Clearing the whole field first and copying at most size - 1 characters guarantees a
    // terminator; longer text is cut. A null text leaves the field empty. size must be at least 1,
    // or size - 1 would wrap round.
    memset(field, 0, size);
    if (text != nullptr) strncpy(field, text, size - 1);
}

// Step of the _ex calls: connect-to is not carried out, so the made handle is released with 20.
uint32_t http_ConnectToStep(uint32_t handle, const kelto_http_connect_to* record) {
    const uint32_t ret = HTTPAPI_SetConnectTo(handle, record);
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTPAPI_SetConnectTo failed");
        (void)HTTPAPI_ReleaseHandle(handle);
    }
    return ret;
}

// Runs the request to its end on a handle that lives only inside this call, then copies the
// results into the caller's record. Failures return before the out fields are touched. The body
// and header array are allocated here and left in the record, so they outlive the response they
// were copied from.
uint32_t http_SynSend(kelto_http_syn_param* p, const kelto_http_connect_to* connectTo) {
    if (p == nullptr) return 1;
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    uint32_t handle = 0;
    uint32_t ret = http_CreateHandle(http_PartOf(p), nullptr, nullptr, nullptr, &handle);
    if (ret != 0) return ret;
    if (connectTo != nullptr) {
        ret = http_ConnectToStep(handle, connectTo);
        // http_ConnectToStep has released the handle itself, so this return must not release it a
        // second time.
        if (ret != 0) return ret;
    }
    tagST_HTTP_RSP* rsp = nullptr;
    ret = HTTPAPI_ReqSynSend(handle, &rsp);
    if (ret != 0) {
        (void)HTTPAPI_ReleaseHandle(handle);
        return ret;
    }
    if (rsp == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pstHttpRsp is null");
        (void)HTTPAPI_ReleaseHandle(handle);
        return 1;
    }
    p->out_server_auth_mode = rsp->enServerAuthMode == 1 ? 1 : rsp->enServerAuthMode == 2 ? 2 : 0;
    auto* body = static_cast<char*>(ZORP_MemMallocS(rsp->ulBodyLen + 1, 0, __LINE__, __FILE__));
    if (body != nullptr) {
        if (rsp->pcBody != nullptr && rsp->ulBodyLen != 0) memcpy(body, rsp->pcBody, rsp->ulBodyLen);
        p->recv_body = body;
    }
    uint32_t count = 0;
    // The list is walked twice: once to size the array, once to fill it. With no headers nothing
    // is allocated, and out_header and out_header_num keep their earlier values.
    for (const HTTP_HEAD_LIST_S* h = rsp->pstHeadList; h != nullptr; h = h->pstNext) ++count;
    if (count != 0) {
        auto* headers = static_cast<kelto_http_header*>(
            ZORP_MemMallocS(sizeof(kelto_http_header) * count, 0, __LINE__, __FILE__));
        if (headers != nullptr) {
            uint32_t i = 0;
            for (const HTTP_HEAD_LIST_S* h = rsp->pstHeadList; h != nullptr; h = h->pstNext, ++i) {
                // Bounded copies: a text that does not fit arrives empty.
                if (h->pcHeadType != nullptr && strlen(h->pcHeadType) < sizeof(headers[i].name)) {
                    strcpy(headers[i].name, h->pcHeadType);
                }
                if (h->pcHeadValue != nullptr && strlen(h->pcHeadValue) < sizeof(headers[i].value)) {
                    strcpy(headers[i].value, h->pcHeadValue);
                }
            }
            // Pointer and count are set together and only after a successful allocation, so the
            // count never describes an array that was not made.
            p->out_header = headers;
            p->out_header_num = count;
        }
    }
    p->resp_code = rsp->uiStatusCode;
    // These copies have to come before HTTPAPI_ReleaseSynRsp, since the texts belong to the
    // response.
    http_CopyText(p->out_real_auth_name, sizeof(p->out_real_auth_name), rsp->pcAuthName);
    http_CopyText(p->out_location, sizeof(p->out_location), rsp->pcLocation);
    p->out_is_usg = rsp->bIsUsg;
    (void)HTTPAPI_ReleaseSynRsp(rsp);
    (void)HTTPAPI_ReleaseHandle(handle);
    return 0;
}

uint32_t http_Upload(const kelto_http_upload_param* p, uint32_t* handle, const kelto_http_connect_to* connectTo) {
    // The response callback is required because the call returns once the transfer is started; the
    // outcome is reported through it.
    if (p == nullptr || handle == nullptr || p->rsp_callback == nullptr) return 3;
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    // The multipart name and content are used only as a pair. If one is null, neither is passed
    // on.
    const bool part = p->mult_part_key != nullptr && p->mult_part_content != nullptr;
    const RequestPart req = http_Plain(p->url, "POST", p->auth_info, &p->config_param);
    uint32_t made = 0;
    uint32_t ret = http_CreateHandle(req, part ? p->mult_part_key : nullptr, part ? p->mult_part_content : nullptr,
                                     p->user_data, &made);
    if (ret != 0) return ret;
    *handle = made;
    if (connectTo != nullptr) {
        ret = http_ConnectToStep(made, connectTo);
        if (ret != 0) return ret;
    }
    // *handle is already filled in at this point, so a callback that runs before this function
    // returns can be matched with the caller's variable.
    ret = HTTPAPI_UploadFile(made, p->file_path, p->progress_callback, p->rsp_callback);
    if (ret != 0) (void)HTTPAPI_ReleaseHandle(made);
    return ret;
}

// Starts a download on a new handle or on the one passed in through *handle, depending on
// reuse_handle. On reuse, user_data and the configuration in the record are not applied, since the
// handle keeps those it was made with. An error on that path also costs the caller the reused
// handle, which is released.
uint32_t http_Download(const kelto_http_download_param* p, uint32_t* handle, const kelto_http_connect_to* connectTo) {
    if (p == nullptr || handle == nullptr || p->rsp_callback == nullptr) return 3;
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    RequestPart req = http_Plain(p->url, "GET", p->auth_info, &p->config_param);
    req.body = p->body;
    req.bodyLen = p->body_len;
    req.header = p->header;
    req.headerNum = p->header_num;
    uint32_t made = *handle;
    uint32_t ret = p->reuse_handle != 0 ? http_ReuseHandle(req, made)
                                        : http_CreateHandle(req, nullptr, nullptr, p->user_data, &made);
    if (ret != 0) return ret;
    *handle = made;
    ret = http_SetDownloadParam(made, p->keep_download, p->local_size, 0, 0);
    if (ret == 0 && connectTo != nullptr) {
        ret = http_ConnectToStep(made, connectTo);
        // Returning at once matters: http_ConnectToStep has released the handle, and falling
        // through would reach the release at the end of the function too.
        if (ret != 0) return ret;
    }
    if (ret == 0) ret = HTTPAPI_DownloadFile(made, p->file_path, p->progress_callback, p->rsp_callback);
    if (ret != 0) (void)HTTPAPI_ReleaseHandle(made);
    return ret;
}

// ---- Downloads in parts ----

// What a running download in parts keeps: its multi handle and the parts finished. Kept in a table by key (the
// parts' user value), so that a late notification finds nothing instead of a freed holder.
struct MultiHolder {
    // UINT32_MAX marks a holder whose multi handle has not been made yet.
    // kelto_http_multi_download fills in the real number before it starts the first part.
    uint32_t multiHandle = UINT32_MAX;
    uint32_t finished = 0;
};

// Guards g_holders and g_nextHolder. It is not recursive and is never held while the handle layer
// or a user's notify function is called: a notify function may call
// kelto_http_release_multi_handle, which takes this lock and would otherwise deadlock.
std::mutex g_holderLock;
std::unordered_map<uintptr_t, MultiHolder> g_holders;
// Starting at 1 keeps a key from becoming a null pointer when it is passed as the parts' user
// value.
uintptr_t g_nextHolder = 1;

uintptr_t http_NewHolder() {
    std::lock_guard<std::mutex> lock(g_holderLock);
    const uintptr_t key = g_nextHolder++;
    g_holders[key] = MultiHolder{};
    return key;
}

// Erasing a key that is no longer there does nothing, so it does not matter if the owner's release
// got there first.
void http_FreeHolder(uintptr_t key) {
    std::lock_guard<std::mutex> lock(g_holderLock);
    g_holders.erase(key);
}

// Copies the number out under the lock, so the caller works with its own value and no reference
// into the table survives the unlock.
bool http_HolderMulti(uintptr_t key, uint32_t* multiHandle) {
    std::lock_guard<std::mutex> lock(g_holderLock);
    const auto it = g_holders.find(key);
    if (it == g_holders.end()) return false;
    *multiHandle = it->second.multiHandle;
    return true;
}

// The response callback of every part; part notifications of one download never run at once (manager lock).
int multiDownloadRspNotify(uint32_t handle, uint32_t result, tagST_HTTP_RSP* response, void* holder) {
    // The pointer is only a key in disguise and must never be dereferenced. If the key is gone,
    // the lookup below fails and the notification ends with HTTP_MGR_ERR_RELEASED without reaching
    // the user.
    const auto key = reinterpret_cast<uintptr_t>(holder);
    uint32_t multi = 0;
    uint32_t count = 0;
    HTTP_MULTI_NOTIFY_FUNC stored = nullptr;
    void* userData = nullptr;
    uint32_t ret = http_HolderMulti(key, &multi) ? HTTPAPI_MultiGetHandle(multi, &count, nullptr, &stored, &userData)
                                                 : HTTP_MGR_ERR_RELEASED;
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "multi_download get handle failed.");
        return static_cast<int>(ret);
    }
    // Undoes the cast made when the multi handle was created. The function must be called through
    // its own type, not through the one it was stored as.
    auto notify = reinterpret_cast<kelto_http_multi_notify>(reinterpret_cast<void*>(stored));
    if (response != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "Download handle[%d], enCode[%d], StatusCode[%d]", handle, result,
                 response->uiStatusCode);
    } else {
        HTTP_LOG(HTTP_LOG_INFO, "Download handle[%d], enCode[%d]", handle, result);
    }
    // A part counts as finished only with result 0, a response, and a status from 200 to 206.
    // Anything else, such as a 404 delivered with result 0, ends the whole download on the failure
    // path below.
    if (response != nullptr && result == 0 && response->uiStatusCode >= 200 && response->uiStatusCode <= 206) {
        uint32_t finished = 0;
        {
            std::lock_guard<std::mutex> lock(g_holderLock);
            const auto it = g_holders.find(key);
            // Ended meanwhile by its owner's release.
            if (it == g_holders.end()) return 0;
            // The holder is looked up again because the lock was dropped after the first lookup,
            // and the owner may have released the download in between. The count is copied to a
            // local so the comparison and the user's call can run unlocked.
            finished = ++it->second.finished;
        }
        // The user's notify gets 2 for a finished part while others remain, and 0 for the last
        // one. Three good parts therefore report 2, 2, 0. The multi handle is not released on
        // success; that stays with its owner.
        if (finished >= count) {
            if (notify != nullptr) notify(multi, userData, 0);
            http_FreeHolder(key);
        } else if (notify != nullptr) {
            notify(multi, userData, 2);
        }
        return 0;
    }
    // Code 1 reports the failure while the multi handle still exists; only then are the handle and
    // the holder removed. Notifications of other parts arriving later find no holder, so the user
    // is not told again through them.
    if (notify != nullptr) notify(multi, userData, 1);
    (void)HTTPAPI_ReleaseMultiHandle(multi);
    http_FreeHolder(key);
    return 0;
}

}  // namespace

extern "C" uint32_t kelto_http_init(void) {
    HTTP_LOG(HTTP_LOG_INFO, "httptrans init");
    tagHTTP_INIT_PARA para{};
    para.uiHandleNum = kHandleCount;
    return HTTPAPI_Init(&para);
}

// Returns 0 whatever the handle layer reports, so the result says nothing about how the shutdown
// went. The forced variant does the same.
extern "C" uint32_t kelto_http_uninit(void) {
    (void)HTTPAPI_UnInit();
    return 0;
}

extern "C" uint32_t kelto_http_forced_uninit(void) {
    HTTP_LOG(HTTP_LOG_INFO, "kelto_http_forced_uninit");
    (void)HTTPAPI_ForcedUnInit();
    return 0;
}

extern "C" uint32_t kelto_http_setlog(uint32_t level, uint32_t sizeMiB, const char* folder) {
    const uint32_t ret = HTTPAPI_SetLog(level, sizeMiB, folder);
    if (ret == 0) HTTP_LOG(HTTP_LOG_INFO, "set log level: %u, size: %u, folder: %s", level, sizeMiB, folder);
    return ret;
}

extern "C" uint32_t kelto_http_syn_send(kelto_http_syn_param* param) { return http_SynSend(param, nullptr); }

extern "C" uint32_t kelto_http_syn_send_ex(kelto_http_syn_param_ex* param) {
    // The check has to come before the addresses of the members are formed, as http_SynSend could
    // not recognise a null outer record from them. The synchronous calls answer 1 here, the
    // asynchronous ones 3.
    if (param == nullptr) return 1;
    return http_SynSend(&param->param, &param->connect_to);
}

extern "C" uint32_t kelto_http_asyn_send(const kelto_http_req_param* param, uint32_t* handle) {
    return kelto_http_asyn_send_routed(param, nullptr, handle);
}

extern "C" uint32_t kelto_http_asyn_send_routed(const kelto_http_req_param* param, const kelto_http_route* route,
                                                uint32_t* handle) {
    // The callback is the way the result comes back, so a record without one is refused before a
    // handle is made.
    if (param == nullptr || handle == nullptr || param->rsp_callback == nullptr) return 3;
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    const RequestPart req = {param->url, http_MethodText(param->type), param->body, param->body_len,
                             param->header, param->header_num, param->authorization, param->auth_info,
                             &param->config_param};
    uint32_t made = 0;
    uint32_t ret = http_CreateHandle(req, nullptr, nullptr, param->user_data, &made, route);
    // On this path http_CreateHandle has left nothing to release. After it succeeds, a failed
    // start has to release the handle here.
    if (ret != 0) return ret;
    *handle = made;
    ret = HTTPAPI_ReqAsynSend(made, param->rsp_callback);
    if (ret != 0) (void)HTTPAPI_ReleaseHandle(made);
    return ret;
}

extern "C" uint32_t kelto_http_upload_file(const kelto_http_upload_param* param, uint32_t* handle) {
    return http_Upload(param, handle, nullptr);
}

extern "C" uint32_t kelto_http_upload_file_ex(const kelto_http_upload_param_ex* param, uint32_t* handle) {
    if (param == nullptr) return 3;
    return http_Upload(&param->param, handle, &param->connect_to);
}

extern "C" uint32_t kelto_http_download_file(const kelto_http_download_param* param, uint32_t* handle) {
    return http_Download(param, handle, nullptr);
}

extern "C" uint32_t kelto_http_download_file_ex(const kelto_http_download_param_ex* param, uint32_t* handle) {
    if (param == nullptr) return 3;
    return http_Download(&param->param, handle, &param->connect_to);
}

// Splits a byte range over several handles and joins them under one multi handle. The order is
// fixed: a holder key first, as each part carries it as user value, then the parts, then the multi
// handle, then its number stored in the holder, and only then the transfers, whose notifications
// need all of this.
extern "C" uint32_t kelto_http_multi_download(const kelto_http_part_download_param* p, uint32_t* multiHandle) {
    if (p == nullptr || multiHandle == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "part_download param is null");
        return 3;
    }
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    // Overflow-safe form of begin + parts * size < end.
    const uint64_t reach = p->part_size == 0 ? 0
                           : (p->part_num > (UINT64_MAX - p->begin_offset) / p->part_size)
                               ? UINT64_MAX
                               : p->begin_offset + p->part_num * p->part_size;
    // The parts together must reach the end offset. For 0 to 100 in parts of 40, two parts reach
    // 80 and are refused, while three reach 120 and pass. A product too large for 64 bits is
    // treated as UINT64_MAX and so reaches any end. A part size of 0 gives a reach of 0.
    if (p->part_num == 0 || reach < p->end_offset) {
        HTTP_LOG(HTTP_LOG_ERROR, "part_download num or slicesize is not enough");
        return 3;
    }
    std::vector<uint32_t> parts;
    // A part needs a handle: more than the table holds cannot be made, whatever the record says.
    parts.reserve(p->part_num < 500 ? p->part_num : 500);
    const uintptr_t key = http_NewHolder();
    void* holder = reinterpret_cast<void*>(key);
    // For failures before the multi handle exists. Afterwards the error path releases the multi
    // handle instead of the separate parts.
    auto releaseParts = [&parts]() {
        for (uint32_t h : parts) (void)HTTPAPI_ReleaseHandle(h);
    };
    uint32_t ret = 0;
    uint64_t s = p->begin_offset;
    for (uint32_t i = 0; i < p->part_num && ret == 0; ++i) {
        // Reached when there are more parts than the range needs: with 0 to 100 in parts of 40, a
        // fourth part would start at 120. The call then fails with 3 instead of making an empty
        // part.
        if (s >= p->end_offset) {
            ret = 3;
            break;
        }
        const uint64_t n = s + p->part_size;
        // The end of a part is inclusive. For 0 to 100 in parts of 40 the parts are 0 to 39, 40 to
        // 79 and 80 to 100; the last one takes end_offset itself because 120 is not below 100.
        const uint64_t end = n < p->end_offset ? n - 1 : p->end_offset;
        HTTP_LOG(HTTP_LOG_INFO, "part_download info ulBeginOffset[%llu] ulEndOffset[%llu].",
                 static_cast<unsigned long long>(s), static_cast<unsigned long long>(end));
        const RequestPart req = http_Plain(p->url, "GET", p->auth_info, &p->config_param);
        uint32_t made = 0;
        ret = http_CreateHandle(req, nullptr, nullptr, holder, &made);
        // The failed handle is already released and is not in parts, so releaseParts touches only
        // the earlier ones.
        if (ret != 0) break;
        // Recorded before the download settings are applied, so that if those fail, releaseParts
        // releases this handle as well.
        parts.push_back(made);
        ret = http_SetDownloadParam(made, 1, s, s, end);
        s = n;
    }
    uint32_t multi = 0;
    if (ret == 0) {
        ret = HTTPAPI_CreateMultiHandle(static_cast<uint32_t>(parts.size()), parts.data(),
                                        reinterpret_cast<HTTP_MULTI_NOTIFY_FUNC>(reinterpret_cast<void*>(p->notify)),
                                        p->user_data, &multi);
        if (ret != 0) HTTP_LOG(HTTP_LOG_ERROR, "HTTPAPI_CreateMultiHandle is failed, errno = %d", ret);
    }
    if (ret != 0) {
        releaseParts();
        http_FreeHolder(key);
        return ret;
    }
    {
        std::lock_guard<std::mutex> lock(g_holderLock);
        // Has to be done before the first transfer starts. A notification that came earlier would
        // read UINT32_MAX and fail to find its multi handle.
        g_holders[key].multiHandle = multi;
    }
    for (uint32_t h : parts) {
        // All parts write to the same path, each with its own range set earlier. The progress
        // callback is null, so progress is read through kelto_http_multi_transinfo.
        ret = HTTPAPI_DownloadFile(h, p->file_path, nullptr, multiDownloadRspNotify);
        if (ret != 0) {
            HTTP_LOG(HTTP_LOG_ERROR, "part_download is failed, errno = %d", ret);
            (void)HTTPAPI_ReleaseMultiHandle(multi);
            // Parts started before the failing one may still report; with the holder gone, those
            // notifications end without calling the user's notify.
            http_FreeHolder(key);
            return ret;
        }
    }
    *multiHandle = multi;
    return 0;
}

extern "C" uint32_t kelto_http_release_handle(uint32_t handle) { return HTTPAPI_ReleaseHandle(handle); }

extern "C" uint32_t kelto_http_release_multi_handle(uint32_t multiHandle) {
    {
        std::lock_guard<std::mutex> lock(g_holderLock);
        // The table is keyed by holder, not by multi handle, hence the scan. erase returns the
        // next iterator, which keeps the loop valid after a removal. Holders go before the multi
        // handle is released, so a notification arriving during the release finds none.
        for (auto it = g_holders.begin(); it != g_holders.end();) {
            it = it->second.multiHandle == multiHandle ? g_holders.erase(it) : std::next(it);
        }
    }
    return HTTPAPI_ReleaseMultiHandle(multiHandle);
}

// Sends a HEAD request and reads size and modification time from the response headers. Both
// outputs are optional: a null size or text, or a textSize of 0, skips that value. A header that
// is absent leaves its output unchanged, so callers should set a starting value.
extern "C" uint32_t kelto_http_get_remote_info(const kelto_http_remote_info_param* param, uint32_t* size,
                                               char* text, uint32_t textSize) {
    if (param == nullptr) return 3;
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    const RequestPart req = http_Plain(param->url, "HEAD", param->auth_info, &param->config_param);
    uint32_t handle = 0;
    uint32_t ret = http_CreateHandle(req, nullptr, nullptr, nullptr, &handle);
    if (ret != 0) return ret;
    tagST_HTTP_RSP* rsp = nullptr;
    ret = HTTPAPI_ReqSynSend(handle, &rsp);
    if (ret != 0 || rsp == nullptr) {
        (void)HTTPAPI_ReleaseHandle(handle);
        // Success without a response is reported as 1, so the caller does not take it for an
        // answer.
        return ret != 0 ? ret : 1;
    }
    // The status is turned into a return code: 404 gives 178, anything else outside 200 to 206
    // gives 122. These paths still go on to the releases at the end, as a response exists.
    if (rsp->uiStatusCode == 404) {
        ret = 178;
    } else if (rsp->uiStatusCode < 200 || rsp->uiStatusCode > 206) {
        ret = 122;
    } else {
        for (const HTTP_HEAD_LIST_S* h = rsp->pstHeadList; h != nullptr; h = h->pstNext) {
            if (h->pcHeadType == nullptr || h->pcHeadValue == nullptr) continue;
            if (size != nullptr && strcmp(h->pcHeadType, "Content-Length") == 0) {
                *size = static_cast<uint32_t>(strtoul(h->pcHeadValue, nullptr, 10));
            } else if (text != nullptr && textSize != 0 && strcmp(h->pcHeadType, "Last-Modified") == 0) {
                http_CopyText(text, textSize, h->pcHeadValue);
            }
        }
    }
    (void)HTTPAPI_ReleaseSynRsp(rsp);
    (void)HTTPAPI_ReleaseHandle(handle);
    return ret;
}

// Adds the bytes moved so far by each part onto the value already in *bytes, so it has to be 0
// beforehand for a plain total. If one part cannot be read, the call stops with its error and
// *bytes holds the sum of the parts before it.
extern "C" uint32_t kelto_http_multi_transinfo(uint32_t multiHandle, uint64_t* bytes) {
    if (bytes == nullptr) return 3;
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    uint32_t count = 0;
    uint32_t* parts = nullptr;
    uint32_t ret = HTTPAPI_MultiGetHandle(multiHandle, &count, &parts, nullptr, nullptr);
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "get handle list failed, errno = %d.", ret);
        return ret;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t total = 0;
        uint64_t now = 0;
        ret = HTTPAPI_GetFiletransInfo(parts[i], &total, &now);
        if (ret != 0) return ret;
        *bytes += now;
    }
    return 0;
}

extern "C" uint32_t kelto_http_get_cipher_string(const kelto_http_cipher_list* list, char* text, uint32_t size) {
    // A size of 0 is refused as there would be no room even for a terminator. The names are
    // appended to what text holds, so the caller passes an empty string to get the list alone.
    if (list == nullptr || text == nullptr || size == 0) return 1;
    http_JoinCiphers(list, text, size);
    return 0;
}

// Answers to 401 and 407 responses: choosing the challenge, the Basic header line and the decision table.
#include <commonlib/qen_base64.h>

#include <cstring>

#include "http_auth.h"

namespace {

constexpr uint32_t kHeaderBufferSize = 4096;
constexpr char kProxyChallenge[] = "PROXY-Authenticate";
constexpr char kServerChallenge[] = "WWW-Authenticate";

enum class Scheme { None, Basic, Digest };

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Wipes the whole buffer of a memory sink, then closes it.
void WipeClose(QEN_STRFILE_S* text)
{
    if (text != nullptr && text->handle != nullptr && text->capacity != 0) {
        (void)kelto_memset_s(text->handle, text->capacity, 0, text->capacity);
    }
    QEN_STRFILEClose(text);
}

// The challenge of the wanted kind: Digest wins over Basic; fields with another scheme are ignored. *parameters
// receives a copy of the chosen field's text after the scheme (the received head itself is left unchanged).
Scheme ChooseChallenge(const LIBSTR_HTTP_PACKET_S* packet, const char* wanted, char** parameters)
{
    *parameters = nullptr;
    Scheme chosen = Scheme::None;
    size_t wantedLength = strlen(wanted);
    for (const LIBSTR_HTTP_FIELD_S* field = packet->pstFieldHead; field != nullptr; field = field->pstNext) {
        const unsigned char* name = packet->pucHeader + field->ulNameOff;
        if (field->ulNameLen < wantedLength ||
            ZORP_StriNCmp(reinterpret_cast<const char*>(name), wanted, wantedLength) != 0) {
            continue;
        }
        char* value = HTTP_CopyRange(packet->pucHeader + field->ulValueOff, field->ulValueLen);
        if (value == nullptr) {
            continue;
        }
        char* blank = strchr(value, ' ');
        Scheme scheme = Scheme::None;
        if (blank != nullptr) {
            size_t schemeLength = static_cast<size_t>(blank - value);
            if (schemeLength == 6 && ZORP_StriNCmp(value, "Digest", 6) == 0) {
                scheme = Scheme::Digest;
            } else if (schemeLength == 5 && ZORP_StriNCmp(value, "Basic", 5) == 0 && chosen != Scheme::Digest) {
                scheme = Scheme::Basic;
            }
        }
        if (scheme == Scheme::None) {
            HTTP_Free(value);
            continue;
        }
        chosen = scheme;
        HTTP_Free(*parameters);
        // The parameters move to the front of the copy, so the one allocation is all the caller frees.
        memmove(value, blank + 1, strlen(blank + 1) + 1u);
        *parameters = value;
    }
    return chosen;
}

uint32_t BuildAnswer(const LIBSTR_HTTP_PACKET_S* packet, const char* wanted, const char* user, const char* password,
                     const char* path, char** header, const char* method, const char* body, bool proxy,
                     bool* usable)
{
    char* parameters = nullptr;
    Scheme scheme = ChooseChallenge(packet, wanted, &parameters);
    *usable = scheme != Scheme::None;
    if (!*usable) {
        return HTTP_AUTHOR_NOT_NEEDED;
    }
    // The earlier line carried credentials too.
    HTTP_WipeFree(*header);
    *header = nullptr;
    uint32_t result = scheme == Scheme::Digest
                          ? HTTPAuthor_ClientRecvDigestChallenge(parameters, user, password, path, header, method,
                                                                 body, proxy)
                          : HTTPAuthor_ClientRecvBasicChallenge(parameters, user, password, header, proxy);
    HTTP_Free(parameters);
    return result;
}

} // namespace

extern "C" {

uint32_t HTTPAuthor_ClientRecvBasicChallenge(char* parameters, const char* user, const char* password, char** header,
                                             bool proxy)
{
    if (parameters == nullptr) {
        return HTTP_AUTHOR_BAD_CHALLENGE;
    }
    char* p = parameters;
    while (IsSpace(*p)) {
        ++p;
    }
    p = strstr(p, "realm");
    if (p == nullptr) {
        return HTTP_AUTHOR_BAD_CHALLENGE;
    }
    p += 5;
    while (IsSpace(*p)) {
        ++p;
    }
    if (*p == '=') {
        ++p;
        while (IsSpace(*p)) {
            ++p;
        }
        if (*p != '"') {
            return HTTP_AUTHOR_BAD_CHALLENGE;
        }
        char* close = strchr(p + 1, '"');
        if (close == nullptr) {
            return HTTP_AUTHOR_BAD_CHALLENGE;
        }
        *close = '\0';
    }
    if (user == nullptr || password == nullptr) {
        return HTTP_AUTHOR_NOTHING;
    }
    if (strchr(user, ':') != nullptr) {
        return HTTP_AUTHOR_BAD_USER;
    }
    QEN_STRFILE_S* text = QEN_STRFILEOpen(kHeaderBufferSize);
    if (text == nullptr) {
        return HTTP_AUTHOR_NO_MEMORY;
    }
    uint32_t result = HTTP_AUTHOR_NO_MEMORY;
    char* encoded = nullptr;
    if (QEN_STRFILEPrintf(text, "%s:%s", user, password) > 0) {
        int encodedLength = QEN_BASE64Encode(reinterpret_cast<const unsigned char*>(QEN_STRFILEBuffer(text)),
                                             static_cast<int>(QEN_STRFILETell(text)), &encoded);
        (void)kelto_memset_s(QEN_STRFILEBuffer(text), QEN_STRFILETell(text), 0, QEN_STRFILETell(text));
        (void)QEN_STRFILEFlush(text);
        if (encodedLength > 0 &&
            QEN_STRFILEPrintf(text, "%s: Basic %s\r\n", proxy ? "Proxy-Authorization" : "Authorization",
                              encoded) > 0) {
            *header = ZORP_StrDup(QEN_STRFILEBuffer(text));
            result = *header != nullptr ? HTTP_AUTHOR_BUILT : HTTP_AUTHOR_NO_MEMORY;
        }
    }
    // The encoded text is the password in another alphabet.
    HTTP_WipeFree(encoded);
    WipeClose(text);
    return result;
}

QEN_HTTP_API uint32_t HTTPAuthor_ClientAuthor(const LIBSTR_HTTP_PACKET_S* packet, uint32_t times, const char* user,
                                              const char* password, const char* path, char** header,
                                              const char* method, const char* body, uint32_t credMode,
                                              const char* preset)
{
    if (packet == nullptr) {
        return HTTP_AUTHOR_NOTHING;
    }
    if (header == nullptr) {
        return HTTP_AUTHOR_FAILED;
    }
    int64_t status = packet->lStatusCode;
    bool usable = false;
    if (status == 407) {
        if (times >= HTTP_MAX_AUTHEN_TIMES) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:ulCredSendTimes is over HTTP_MAX_AUTHEN_TIMES, now is (%d)\r\n",
                     HTTP_FILE, __LINE__, static_cast<int>(times));
            return HTTP_AUTHOR_FAILED;
        }
        if (user == nullptr || password == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:pcUsername or pcPassword is NULL\r\n", HTTP_FILE, __LINE__);
            return HTTP_AUTHOR_FAILED;
        }
        if (packet->pstFieldHead == nullptr) {
            return HTTP_AUTHOR_NOT_NEEDED;
        }
        return BuildAnswer(packet, kProxyChallenge, user, password, path, header, method, body, true, &usable);
    }
    if (status > 400 && status != 401) {
        return HTTP_AUTHOR_NOT_NEEDED;
    }
    if (status == 301 || status == 302 || status == 303 || status == 307) {
        return HTTP_AUTHOR_REDIRECT;
    }
    if (status < 401 && status != 206) {
        return HTTP_AUTHOR_NOT_NEEDED;
    }
    // Here the status is 401 or 206.
    if (times != 0) {
        if (status == 401) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:401 times over 1, ulCredSendTimes= %d\r\n", HTTP_FILE, __LINE__,
                     static_cast<int>(times));
            return HTTP_AUTHOR_FAILED;
        }
        if (times >= HTTP_MAX_AUTHEN_TIMES) {
            return HTTP_AUTHOR_NOT_NEEDED;
        }
    }
    if (credMode == 1) {
        if (preset == nullptr) {
            return HTTP_AUTHOR_FAILED;
        }
        char* copy = ZORP_StrDup(preset);
        if (copy == nullptr) {
            return HTTP_AUTHOR_NO_MEMORY;
        }
        HTTP_WipeFree(*header);
        *header = copy;
        return HTTP_AUTHOR_BUILT;
    }
    uint32_t result = HTTP_AUTHOR_NOT_NEEDED;
    if (packet->pstFieldHead != nullptr) {
        result = BuildAnswer(packet, kServerChallenge, user, password, path, header, method, body, false, &usable);
    }
    if (!usable) {
        if (status == 206) {
            return HTTP_AUTHOR_NOT_NEEDED;
        }
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:401 not basic or digest\r\n", HTTP_FILE, __LINE__);
        return HTTP_AUTHOR_FAILED;
    }
    return result;
}

} // extern "C"

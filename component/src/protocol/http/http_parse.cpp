// URL splitting, host resolution, cutting of message heads and the splitter under it.
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "http_internal.h"
#include "httpframing/http_framing.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kHeadEnd[] = "\r\n\r\n";

// The first occurrence of needle in [begin, end), or null.
const unsigned char* FindBytes(const unsigned char* begin, const unsigned char* end, const char* needle)
{
    size_t length = strlen(needle);
    if (static_cast<size_t>(end - begin) < length) {
        return nullptr;
    }
    const void* found = memmem(begin, static_cast<size_t>(end - begin), needle, length);
    return static_cast<const unsigned char*>(found);
}

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// Parses digits [text, text + length) as a decimal number no larger than limit.
bool ParseDecimal(const unsigned char* text, uint64_t length, uint64_t limit, uint64_t* value)
{
    if (length == 0) {
        return false;
    }
    uint64_t result = 0;
    for (uint64_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        uint64_t digit = text[i] - '0';
        if (result > (limit - digit) / 10u) {
            return false;
        }
        result = result * 10u + digit;
    }
    *value = result;
    return true;
}

// "HTTP/1." and one digit: the only protocol version this client speaks.
bool IsHttp1Version(const LIBSTR_NODE_S* word)
{
    return word->ulLen == 8u && memcmp(word->pucData, "HTTP/1.", 7) == 0 && word->pucData[7] >= '0' &&
           word->pucData[7] <= '9';
}

// Start line of a head: fills method, target, status, reason and version of packet. False when malformed. A
// response's start line is "HTTP/1.x", a blank, a three-digit code (100 to 999), a blank and the reason; when a
// response is awaited nothing else is taken, so that a peer's garbage or a request line is never read as an answer.
bool ParseStartLine(LIBSTR_HTTP_PACKET_S* packet, const LIBSTR_NODE_S* line, bool responseAwaited)
{
    static const unsigned char blank = ' ';
    LIBSTR_LIST_S* words = LibStr_Parse(line->pucData, 0, line->ulLen, &blank, 1);
    if (words == nullptr) {
        return false;
    }
    const unsigned char* base = packet->pucHeader;
    const LIBSTR_NODE_S* first = words->pstHead;
    const LIBSTR_NODE_S* second = first->pstNext;
    bool ok = second != nullptr;
    auto offset = [base](const unsigned char* at) { return static_cast<uint64_t>(at - base); };
    auto setVersion = [&](const LIBSTR_NODE_S* word) {
        uint64_t from = 0;
        for (uint64_t i = 0; i < word->ulLen; ++i) {
            if (word->pucData[i] == '/') {
                from = i + 1u;
            }
        }
        packet->ulVersionOff = offset(word->pucData + from);
        packet->ulVersionLen = word->ulLen - from;
    };
    const bool statusLine = ok && first->ulLen >= 5u && memcmp(first->pucData, "HTTP/", 5) == 0;
    if (statusLine || (ok && responseAwaited)) {
        // Response: version, status code, then the reason after the blank behind the code (which must be there).
        uint64_t status = 0;
        ok = IsHttp1Version(first) && second->pstNext != nullptr && second->ulLen == 3u &&
             ParseDecimal(second->pucData, second->ulLen, 999u, &status) && status >= 100u;
        if (ok) {
            setVersion(first);
            packet->lStatusCode = static_cast<int64_t>(status);
            const unsigned char* reason = second->pucData + second->ulLen + 1u;
            packet->ulReasonOff = offset(reason);
            packet->ulReasonLen = static_cast<uint64_t>(line->pucData + line->ulLen - reason);
        }
    } else if (ok) {
        packet->ulMethodOff = offset(first->pucData);
        packet->ulMethodLen = first->ulLen;
        packet->ulUriOff = offset(second->pucData);
        packet->ulUriLen = second->ulLen;
        packet->lStatusCode = -1;
        setVersion(words->pstTail);
    }
    LibStr_DestructParserResults(words);
    return ok;
}

// One header line; false when it has no name before a colon. A failed allocation drops the line (and the caller
// ignores the rest).
bool ParseField(LIBSTR_HTTP_PACKET_S* packet, const LIBSTR_NODE_S* line, bool* noMemory)
{
    const unsigned char* colon = static_cast<const unsigned char*>(memchr(line->pucData, ':', line->ulLen));
    if (colon == nullptr || colon == line->pucData) {
        return false;
    }
    const unsigned char* value = colon + 1;
    const unsigned char* valueEnd = line->pucData + line->ulLen;
    while (value < valueEnd && IsBlank(*value)) {
        ++value;
    }
    while (valueEnd > value && IsBlank(valueEnd[-1])) {
        --valueEnd;
    }
    auto* field =
        static_cast<LIBSTR_HTTP_FIELD_S*>(ZORP_MemMallocS(sizeof(LIBSTR_HTTP_FIELD_S), 0, __LINE__, HTTP_FILE));
    if (field == nullptr) {
        *noMemory = true;
        return true;
    }
    field->ulNameOff = static_cast<uint64_t>(line->pucData - packet->pucHeader);
    field->ulNameLen = static_cast<uint64_t>(colon - line->pucData);
    field->ulValueOff = static_cast<uint64_t>(value - packet->pucHeader);
    field->ulValueLen = static_cast<uint64_t>(valueEnd - value);
    if (packet->pstFieldTail == nullptr) {
        packet->pstFieldHead = field;
    } else {
        packet->pstFieldTail->pstNext = field;
    }
    packet->pstFieldTail = field;
    return true;
}

uint32_t DropHead(LIBSTR_HTTP_PACKET_S** packet, uint32_t* start, uint32_t* end)
{
    LibStrHTTP_DestructPacket(*packet);
    *packet = nullptr;
    *end = *start;
    return HTTP_READ_HEAD_ERROR;
}

// A URI reference cut into its five parts; a part that is absent is not the same as an empty one.
struct Reference {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

Reference SplitReference(const std::string& text)
{
    Reference parts;
    size_t at = 0;
    const size_t colon = text.find_first_of(":/?#");
    if (colon != std::string::npos && colon > 0 && text[colon] == ':') {
        parts.scheme = text.substr(0, colon);
        at = colon + 1;
    }
    if (text.compare(at, 2, "//") == 0) {
        const size_t end = text.find_first_of("/?#", at + 2);
        parts.authority = text.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        at = end == std::string::npos ? text.size() : end;
    }
    const size_t pathEnd = std::min(text.find_first_of("?#", at), text.size());
    parts.path = text.substr(at, pathEnd - at);
    at = pathEnd;
    if (at < text.size() && text[at] == '?') {
        const size_t end = std::min(text.find('#', at), text.size());
        parts.query = text.substr(at + 1, end - at - 1);
        at = end;
    }
    if (at < text.size() && text[at] == '#') {
        parts.fragment = text.substr(at + 1);
    }
    return parts;
}

std::string RemoveDotSegments(std::string input)
{
    std::string output;
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            input = input.size() == 3 ? "/" : input.substr(3);
            const size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            const size_t next = input.find('/', 1);
            const size_t length = next == std::string::npos ? input.size() : next;
            output += input.substr(0, length);
            input.erase(0, length);
        }
    }
    return output;
}

} // namespace

std::string HTTP_ResolveReference(const std::string& base, const std::string& reference)
{
    const Reference b = SplitReference(base);
    const Reference r = SplitReference(reference);
    Reference t;
    if (r.scheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = RemoveDotSegments(r.path);
                } else if (b.authority && b.path.empty()) {
                    t.path = RemoveDotSegments("/" + r.path);
                } else {
                    const size_t slash = b.path.rfind('/');
                    t.path = RemoveDotSegments(
                        (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path);
                }
                t.query = r.query;
            }
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    t.fragment = r.fragment;
    std::string result;
    if (t.scheme) {
        result += *t.scheme + ":";
    }
    if (t.authority) {
        result += "//" + *t.authority;
    }
    result += t.path;
    if (t.query) {
        result += "?" + *t.query;
    }
    if (t.fragment) {
        result += "#" + *t.fragment;
    }
    return result;
}

extern "C" {

// ---- Splitting ----

QEN_HTTP_API LIBSTR_LIST_S* LibStr_Parse(unsigned char* buffer, uint64_t start, uint64_t end,
                                         const unsigned char* separator, uint64_t separatorLength)
{
    if (buffer == nullptr || start > end) {
        return nullptr;
    }
    auto* list = static_cast<LIBSTR_LIST_S*>(ZORP_MemMallocS(sizeof(LIBSTR_LIST_S), 0, __LINE__, HTTP_FILE));
    if (list == nullptr) {
        return nullptr;
    }
    auto append = [list](unsigned char* data, uint64_t length) {
        auto* node = static_cast<LIBSTR_NODE_S*>(ZORP_MemMallocS(sizeof(LIBSTR_NODE_S), 0, __LINE__, HTTP_FILE));
        if (node == nullptr) {
            return false;
        }
        node->pucData = data;
        node->ulLen = length;
        if (list->pstTail == nullptr) {
            list->pstHead = node;
        } else {
            list->pstTail->pstNext = node;
        }
        list->pstTail = node;
        list->ulCount++;
        return true;
    };
    uint64_t pieceStart = start;
    if (separator != nullptr && separatorLength != 0) {
        uint64_t position = start;
        while (end - position >= separatorLength) {
            if (memcmp(buffer + position, separator, separatorLength) == 0) {
                if (!append(buffer + pieceStart, position - pieceStart)) {
                    LibStr_DestructParserResults(list);
                    return nullptr;
                }
                position += separatorLength;
                pieceStart = position;
            } else {
                ++position;
            }
        }
    }
    if (!append(buffer + pieceStart, end - pieceStart)) {
        LibStr_DestructParserResults(list);
        return nullptr;
    }
    return list;
}

QEN_HTTP_API void LibStr_DestructParserResults(LIBSTR_LIST_S* list)
{
    if (list == nullptr) {
        return;
    }
    LIBSTR_NODE_S* node = list->pstHead;
    while (node != nullptr) {
        LIBSTR_NODE_S* next = node->pstNext;
        HTTP_Free(node);
        node = next;
    }
    HTTP_Free(list);
}

// ---- Heads ----

QEN_HTTP_API void LibStrHTTP_DestructPacket(LIBSTR_HTTP_PACKET_S* packet)
{
    if (packet == nullptr) {
        return;
    }
    LIBSTR_HTTP_FIELD_S* field = packet->pstFieldHead;
    while (field != nullptr) {
        LIBSTR_HTTP_FIELD_S* next = field->pstNext;
        HTTP_Free(field);
        field = next;
    }
    HTTP_Free(packet);
}

QEN_HTTP_API uint32_t HTTP_ReadHeader(unsigned char* buffer, uint32_t* start, uint32_t* end,
                                      LIBSTR_HTTP_PACKET_S** packet, const char* method)
{
    if (buffer == nullptr || start == nullptr || end == nullptr || packet == nullptr) {
        return HTTP_READ_HEAD_ERROR;
    }
    if (*start > *end) {
        return DropHead(packet, start, end);
    }
    uint32_t unread = *end - *start;
    if (unread < 4u) {
        return HTTP_READ_HEAD_MORE;
    }
    unsigned char* head = buffer + *start;
    // Only a head that ends within the limit is accepted, so the search never looks further.
    uint32_t window = unread < HTTP_MAX_HEAD_LENGTH ? unread : HTTP_MAX_HEAD_LENGTH;
    const unsigned char* headEnd = FindBytes(head, head + window, kHeadEnd);
    if (headEnd == nullptr) {
        if (unread > HTTP_MAX_HEAD_LENGTH) {
            return DropHead(packet, start, end);
        }
        return HTTP_READ_HEAD_MORE;
    }
    auto headLength = static_cast<uint32_t>(headEnd - head); // i: the head without its empty line
    LibStrHTTP_DestructPacket(*packet);
    *packet = nullptr;
    auto* parsed =
        static_cast<LIBSTR_HTTP_PACKET_S*>(ZORP_MemMallocS(sizeof(LIBSTR_HTTP_PACKET_S), 0, __LINE__, HTTP_FILE));
    if (parsed == nullptr) {
        return DropHead(packet, start, end);
    }
    parsed->pucHeader = head;
    // The lines of the head up to (not including) its final CR LF CR LF.
    LIBSTR_LIST_S* lines = LibStr_Parse(head, 0, headLength, reinterpret_cast<const unsigned char*>(kCrLf), 2);
    bool ok = lines != nullptr && ParseStartLine(parsed, lines->pstHead, method != nullptr);
    if (ok) {
        bool noMemory = false;
        for (const LIBSTR_NODE_S* line = lines->pstHead->pstNext; line != nullptr && ok && !noMemory;
             line = line->pstNext) {
            ok = ParseField(parsed, line, &noMemory);
        }
    }
    LibStr_DestructParserResults(lines);
    if (!ok) {
        *packet = parsed;
        return DropHead(packet, start, end);
    }
    parsed->ulHeaderLen = headLength + 4u;
    parsed->pucBody = nullptr;
    uint32_t bodyStart = *start + headLength + 4u;

    if (method != nullptr && ZORP_StriNCmp(method, "HEAD", 4) == 0 && parsed->pstFieldHead != nullptr) {
        *packet = parsed;
        *start = bodyStart;
        return HTTP_READ_HEAD_DONE;
    }
    // How the body ends is the one rule every reader of a response in the tree asks.
    httpframing::FramingReader framing;
    for (const LIBSTR_HTTP_FIELD_S* field = parsed->pstFieldHead; field != nullptr; field = field->pstNext) {
        framing.Field(std::string_view(reinterpret_cast<const char*>(head + field->ulNameOff), field->ulNameLen),
                      std::string_view(reinterpret_cast<const char*>(head + field->ulValueOff), field->ulValueLen));
    }
    const httpframing::Framing body = framing.Result();
    if (body.body == httpframing::Body::kRefused) {
        *packet = parsed;
        return DropHead(packet, start, end);
    }
    if (body.body == httpframing::Body::kChunked) {
        parsed->bChunked = 1;
        *packet = parsed;
        *start = bodyStart;
        return httpframing::ChunksComplete(buffer + bodyStart, *end - bodyStart) ? HTTP_READ_HEAD_DONE
                                                                                 : HTTP_READ_HEAD_BODY;
    }
    if (body.body == httpframing::Body::kLength) {
        const uint64_t length = body.length;
        parsed->ulContentLength = length;
        parsed->pucBody = buffer + bodyStart;
        *packet = parsed;
        if (static_cast<uint64_t>(*end - bodyStart) < length) {
            *start = bodyStart;
            return HTTP_READ_HEAD_BODY;
        }
        *start = bodyStart + static_cast<uint32_t>(length);
        parsed->ulBodyLen = length;
        return HTTP_READ_HEAD_DONE;
    }
    parsed->ulContentLength = 0;
    *packet = parsed;
    return HTTP_READ_HEAD_DONE;
}

// ---- URLs and hosts ----

QEN_HTTP_API uint32_t HTTP_ParseUri(const char* uri, char** host, uint16_t* port, char** path, uint32_t* ipv6)
{
    if (uri == nullptr || host == nullptr || port == nullptr || path == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    *host = nullptr;
    *path = nullptr;
    bool https = ZORP_StriNCmp(uri, "https://", 8) == 0;
    const char* hostStart = uri;
    const char* scheme = strstr(uri, "://");
    if (scheme != nullptr) {
        if (!https && ZORP_StriNCmp(uri, "http://", 7) != 0) {
            return QEN_HTTP_ERR_PARA;
        }
        hostStart = scheme + 3;
    }
    bool bracketed = false;
    const char* searchStart = hostStart;
    if (*hostStart == '[') {
        ++hostStart;
        const char* close = strchr(hostStart, ']');
        if (close == nullptr) {
            return QEN_HTTP_ERR_PARA;
        }
        bracketed = true;
        searchStart = close;
    }
    const char* slash = strchr(searchStart, '/');
    const char* colon = strchr(searchStart, ':');
    if (colon != nullptr && slash != nullptr && colon > slash) {
        colon = nullptr; // a colon in the path or query is no port
    }
    const char* hostEnd = nullptr;
    if (colon != nullptr) {
        const char* portEnd = slash != nullptr ? slash : colon + strlen(colon);
        uint64_t value = 0;
        if (portEnd == colon + 1) {
            *port = https ? 443 : 80; // an empty port is the scheme's default
        } else if (ParseDecimal(reinterpret_cast<const unsigned char*>(colon + 1),
                                static_cast<uint64_t>(portEnd - colon - 1), 65535u, &value)) {
            *port = static_cast<uint16_t>(value);
        } else {
            return QEN_HTTP_ERR_PARA;
        }
        hostEnd = colon;
    } else {
        *port = https ? 443 : 80;
        hostEnd = slash != nullptr ? slash : hostStart + strlen(hostStart);
    }
    if (bracketed) {
        // The bracketed address ends at its "]".
        hostEnd = strchr(hostStart, ']');
    }
    *host = HTTP_CopyRange(hostStart, static_cast<size_t>(hostEnd - hostStart));
    if (*host == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    if (slash != nullptr) {
        *path = ZORP_StrDup(slash);
        if (*path == nullptr) {
            return QEN_HTTP_ERR_NO_MEMORY;
        }
    }
    if (ipv6 != nullptr) {
        *ipv6 = bracketed ? 1u : 0u;
    }
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t HTTP_IsHostName(const char* text)
{
    if (text == nullptr) {
        return 1;
    }
    unsigned char address[16];
    if (ZORP_Inet_Pton(KELTO_Socket_Get_AF_INET6(), text, address) == 1 ||
        ZORP_Inet_Pton(AF_INET, text, address) == 1) {
        return 0;
    }
    if (ZORP_InetAddr(text) != 0xFFFFFFFFu && ZORP_StrLen(text) < 17u) {
        return 0;
    }
    return 1;
}

QEN_HTTP_API uint32_t NetUtil_GetIPByChar(QEN_HTTP_DNS_FUNC resolver, const char* host, uint32_t ipv6Hint,
                                          QEN_HTTP_ADDR_S* address, uint32_t* literal)
{
    if (host == nullptr || address == nullptr || literal == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    *literal = 1;
    if (HTTP_IsHostName(host) == 1) {
        QEN_HTTP_DNS_FUNC function = resolver != nullptr ? resolver : g_pfnHTTPGetHostByName;
        if (function != nullptr) {
            if (function(host, address) != 0) {
                return QEN_HTTP_ERR_RESOLVE;
            }
        } else {
            struct addrinfo* list = nullptr;
            if (ZORP_GetAddrInfo(host, "0", nullptr, &list) != 0 || list == nullptr) {
                return QEN_HTTP_ERR_RESOLVE;
            }
            uint32_t result = QEN_HTTP_OK;
            if (list->ai_family == AF_INET && list->ai_addr != nullptr) {
                const auto* v4 = reinterpret_cast<const struct sockaddr_in*>(list->ai_addr);
                memcpy(address->aucAddr, &v4->sin_addr, 4);
                address->ulFamily = 0;
            } else if (list->ai_family == KELTO_Socket_Get_AF_INET6() && list->ai_addr != nullptr) {
                const auto* v6 = reinterpret_cast<const struct sockaddr_in6*>(list->ai_addr);
                memcpy(address->aucAddr, &v6->sin6_addr, 16);
                address->ulFamily = 1;
            } else {
                result = QEN_HTTP_ERR_RESOLVE;
            }
            ZORP_FreeAddrInfo(list);
            if (result != QEN_HTTP_OK) {
                return result;
            }
        }
        *literal = 0;
        return QEN_HTTP_OK;
    }
    // An address text: the hint asks for IPv6, but the text decides (an IPv4 literal stays IPv4, an IPv6 literal
    // is never read as IPv4).
    unsigned char v6[16];
    if ((ipv6Hint == 1u || strchr(host, ':') != nullptr) &&
        ZORP_Inet_Pton(KELTO_Socket_Get_AF_INET6(), host, v6) == 1) {
        memcpy(address->aucAddr, v6, sizeof(v6));
        address->ulFamily = 1;
        return QEN_HTTP_OK;
    }
    uint32_t v4 = ZORP_InetAddr(host);
    memset(address->aucAddr, 0, sizeof(address->aucAddr));
    memcpy(address->aucAddr, &v4, 4);
    address->ulFamily = 0;
    return QEN_HTTP_OK;
}

} // extern "C"

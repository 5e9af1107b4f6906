#include "ReportHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "tlsterms/tls_terms.h"

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isHttps(const std::string& url) {
    std::string scheme = url.substr(0, std::min<size_t>(url.size(), 8));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https://";
}

struct Sink {
    std::string* body;
    size_t maximum;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Returning less than given ends the transfer with a write error: an answer this long is no report answer.
    if (sink->body->size() + n > sink->maximum) return 0;
    sink->body->append(data, n);
    return n;
}

}  // namespace

bool CReportHttpClient::ParseUrl(const std::string& url, size_t maxChars) {
    if (url.empty() || (maxChars > 0 && url.size() > maxChars)) return false;
    if (url.find('\0') != std::string::npos) return false;
    globalInit();
    CURLU* handle = curl_url();
    if (!handle) return false;
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    if (ok) ok = curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
    if (ok) ok = curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    if (ok) ok = std::string(scheme) == "http" || std::string(scheme) == "https";
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(handle);
    return ok;
}

ReportHttpAnswer CReportHttpClient::Post(const std::string& url, const std::string& body,
                                         const ReportHttpOptions& options) {
    ReportHttpAnswer answer;
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) return answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: */*");
    // No "Expect: 100-continue" round trip before large bodies.
    if (headers) headers = curl_slist_append(headers, "Expect:");
    Sink sink{&answer.body, options.maxAnswerBytes};
    const long seconds = std::max(1L, (options.timeoutMs + 999) / 1000);

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(url) ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // A moved report service gets the report itself, not an empty GET.
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The TLS terms of every client of the system, not libcurl's: TLS 1.2 and later, the system's suites below
    // TLS 1.3 (whose suites are the TLS library's own).
    static_assert(tlsterms::kLowestVersion == 0x0303, "TLS 1.2 is CURL_SSLVERSION_TLSv1_2");
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, tlsterms::kCipherList.data());
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    if (headers && curl_easy_perform(curl) == CURLE_OK) {
        answer.completed = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

#pragma once
// The report exchange's HTTP client over libcurl: one POST per client, no proxy, redirects followed, TLS
// certificates checked against the system store (or a given CA file).
#include <cstddef>
#include <string>

struct ReportHttpOptions {
    // Connect time-out, and the time the transfer may go without a byte before it is given up. No total time-out:
    // a large upload may take as long as it keeps moving.
    long timeoutMs = 40000;
    // PEM file of the certificate authorities to trust; empty: the system store.
    std::string caFile;
    // The largest answer body kept; a longer answer fails the exchange.
    size_t maxAnswerBytes = 1024 * 1024;
};

struct ReportHttpAnswer {
    // The request was sent and the whole answer read (whatever its status).
    bool completed = false;
    long status = 0;
    std::string body;
};

class CReportHttpClient {
public:
    // True for an absolute "http" or "https" URL with a host that libcurl parses; maxChars > 0 also refuses a
    // longer text.
    static bool ParseUrl(const std::string& url, size_t maxChars = 0);
    // POSTs body with the content type "*/*" and no other header of its own; redirects keep the POST and its
    // body, and from an https URL lead only to https ones.
    static ReportHttpAnswer Post(const std::string& url, const std::string& body, const ReportHttpOptions& options);
};

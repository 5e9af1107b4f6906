#include "testkit/fake_report_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace velkaro::testkit {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string hexToBytes(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

bool upperHex(const std::string& text) {
    if (text.size() < 2 || text.size() % 16 != 2 || text.compare(text.size() - 2, 2, "00") != 0) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Leaf elements with their text, in document order.
std::vector<std::pair<std::string, std::string>> leaves(const std::string& document) {
    std::vector<std::pair<std::string, std::string>> out;
    static const std::regex leaf("<([A-Za-z]+)(?: [^>]*)?>([^<]*)</\\1>");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), leaf); it != std::sregex_iterator(); ++it)
        out.emplace_back((*it)[1].str(), (*it)[2].str());
    return out;
}

std::string childText(const std::string& document, const std::string& name) {
    const std::regex element("<" + name + ">([^<]*)</" + name + ">");
    std::smatch m;
    return std::regex_search(document, m, element) ? m[1].str() : std::string();
}

class Connection {
public:
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~Connection() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }
    long read(char* buf, size_t n) {
        if (ssl_) return SSL_read(ssl_, buf, static_cast<int>(n));
        return ::recv(fd_, buf, n, 0);
    }
    bool write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const size_t chunk = std::min<size_t>(bytes.size() - done, 1 << 16);
            const long n = ssl_ ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(chunk))
                                : ::send(fd_, bytes.data() + done, chunk, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_;
};

}  // namespace

FakeReportServer::FakeReportServer(const velkaro::testkit::TlsIdentity* identity) {
    ::signal(SIGPIPE, SIG_IGN);
    if (identity) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, identity->certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, identity->keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("fake report server: TLS identity");
        ctx_ = ctx;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(stopPipe_) != 0)
        throw std::runtime_error("fake report server: listen");
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread(&FakeReportServer::acceptLoop, this);
}

FakeReportServer::~FakeReportServer() {
    stopping_ = true;
    if (::write(stopPipe_[1], "x", 1) < 0) {
    }
    acceptThread_.join();
    for (std::thread& t : threads_) t.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string FakeReportServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeReportServer::override(const std::string& path, std::function<FakeReply(const FakeRequest&)> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_[path] = std::move(reply);
}

void FakeReportServer::holdGuid(const std::string& guid) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.push_back(guid);
}

void FakeReportServer::issueSerial(const std::string& serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    chosenSerial_ = serial;
}

std::vector<FakeRequest> FakeReportServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<FakeUpload> FakeReportServer::uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
}

int FakeReportServer::count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const FakeRequest& r : requests_) n += r.path == path ? 1 : 0;
    return n;
}

FakeReply FakeReportServer::reply(int status, const std::string& body) {
    FakeReply r;
    r.status = status;
    r.body = body;
    return r;
}

std::string FakeReportServer::base64(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string FakeReportServer::unbase64(const std::string& text) {
    std::string out;
    uint32_t v = 0;
    int bits = 0;
    for (char c : text) {
        const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
        if (!at) continue;
        v = (v << 6) | static_cast<uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    return out;
}

std::string FakeReportServer::answer(const std::vector<std::pair<std::string, std::string>>& children) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<VEXALO_CrashdeskReport>\r\n";
    for (const auto& [name, text] : children) doc += "<" + name + ">" + text + "</" + name + ">\r\n";
    doc += "</VEXALO_CrashdeskReport>\r\n";
    return base64(doc);
}

std::string FakeReportServer::decipher(const std::string& bytes, const std::string& key, const std::string& iv) {
    if (bytes.empty()) return std::string();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::string out(bytes.size() + 8, '\0');
    int n = 0, m = 0;
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

FakeUpload FakeReportServer::readUpload(const std::string& body) {
    FakeUpload upload;
    // The document's Base64 ends at its padding; without padding it ends on a group boundary and the decoded
    // document ends with its root's end tag.
    std::string document, archive;
    const size_t eq = body.find('=');
    if (eq != std::string::npos) {
        const size_t end = body.find_first_not_of('=', eq);
        document = unbase64(body.substr(0, end));
        archive = end == std::string::npos ? std::string() : unbase64(body.substr(end));
    } else {
        const std::string all = unbase64(body);
        const std::string close = "</VEXALO_CrashdeskReport>";
        size_t at = all.find(close);
        at = at == std::string::npos ? all.size() : at + close.size();
        while (at < all.size() && (all[at] == '\r' || all[at] == '\n')) ++at;
        document = all.substr(0, at);
        archive = all.substr(at);
    }
    upload.archive = archive;
    std::vector<std::pair<std::string, std::string>> items = leaves(document);
    if (items.size() < 3) {
        upload.wellFormed = false;
        return upload;
    }
    // Request, SerialKey and Guid in clear, then the enciphered values.
    upload.serialKey = items[1].second;
    upload.guid = items[2].second;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        upload.serial = serials_[upload.guid];
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(upload.serial.data()), upload.serial.size(), digest);
    std::string k(reinterpret_cast<const char*>(digest), 24);
    const size_t zero = k.find('\0');
    if (zero != std::string::npos) std::fill(k.begin() + static_cast<long>(zero), k.end(), '\0');
    const std::string sealed = hexToBytes(upload.serialKey);
    if (upload.serialKey.size() != 66 || sealed.size() != 33) {
        upload.wellFormed = false;
        return upload;
    }
    upload.iv = sealed.substr(0, 8);
    upload.key = decipher(sealed.substr(8, 24), k, upload.iv);
    for (size_t i = 3; i < items.size(); ++i) {
        const std::string& hex = items[i].second;
        if (!upperHex(hex)) upload.wellFormed = false;
        std::string value = decipher(hexToBytes(hex.substr(0, hex.size() - 2)), upload.key, upload.iv);
        value = value.substr(0, value.find('\0'));
        upload.values.emplace_back(items[i].first, value);
    }
    return upload;
}

FakeReply FakeReportServer::respond(const FakeRequest& request) {
    std::function<FakeReply(const FakeRequest&)> custom;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        auto it = overrides_.find(request.path);
        if (it != overrides_.end()) custom = it->second;
    }
    // The action is the path's last part, so that a redirected request is answered like the original.
    const std::string action = request.path.substr(request.path.rfind('/') + 1);
    if (action == "upload.action") {
        FakeUpload upload = readUpload(request.body);
        std::lock_guard<std::mutex> lock(mutex_);
        uploads_.push_back(std::move(upload));
    }
    if (custom) return custom(request);
    FakeReply reply;
    if (action == "run.action") {
        const bool test = childText(request.body, "Request") == "TEST_CRASHDESK_SERVER";
        reply.body = answer({{"Response", test ? "CRASHDESK_SERVER_TEST_OK" : "UNKNOWN_REQUEST"}});
    } else if (action == "apply.action") {
        const std::string guid = childText(request.body, "Guid");
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(held_.begin(), held_.end(), guid) != held_.end()) {
            reply.body = answer({{"Response", "CRASHDESK_SERIAL_KEY_EXIST_GUID"}});
        } else {
            std::string serial = chosenSerial_.empty() ? "SERIAL-" + std::to_string(++nextSerial_) : chosenSerial_;
            chosenSerial_.clear();
            serials_[guid] = serial;
            reply.body = answer({{"Response", "CRASHDESK_SERIAL_KEY"}, {"Data", serial}});
        }
    } else if (action == "upload.action") {
        reply.body = answer({{"Response", "CRASHDESK_REPORT_RETURN"}, {"ReturnCode", "200"}});
    } else {
        reply.status = 404;
    }
    return reply;
}

void FakeReportServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        threads_.emplace_back(&FakeReportServer::serve, this, fd);
    }
}

void FakeReportServer::serve(int fd) {
    SSL* ssl = nullptr;
    if (ctx_) {
        ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ::close(fd);
            return;
        }
    }
    Connection connection(fd, ssl);
    std::string data;
    char buf[65536];
    size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const long n = connection.read(buf, sizeof buf);
        if (n <= 0) return;
        data.append(buf, static_cast<size_t>(n));
    }
    const std::string head = data.substr(0, headerEnd);
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t length = 0;
    const size_t cl = lower.find("\r\ncontent-length:");
    if (cl != std::string::npos) length = std::stoul(head.substr(cl + 17));
    FakeRequest request;
    request.hasExpect = lower.find("\r\nexpect:") != std::string::npos;
    const size_t ct = lower.find("\r\ncontent-type:");
    if (ct != std::string::npos) {
        const size_t from = head.find_first_not_of(' ', ct + 15);
        request.contentType = head.substr(from, head.find("\r\n", from) - from);
    }
    const size_t sp = head.find(' ');
    request.path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < length) {
        const long n = connection.read(buf, sizeof buf);
        if (n <= 0) return;
        request.body.append(buf, static_cast<size_t>(n));
    }
    const FakeReply reply = respond(request);
    if (reply.stall) {
        pollfd stop = {stopPipe_[0], POLLIN, 0};
        ::poll(&stop, 1, -1);
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                      " Fake\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
    connection.write(out + "\r\n" + reply.body);
}

}  // namespace velkaro::testkit

// The HTTPS library's JSON command front end: download and upload commands, each with its own TLS settings, and
// download progress as notify events.
#include <arpa/inet.h>
#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../common/front_service.h"
#include "kelto_os_mem.h"
#include "qen_http_transfer.h"
#include "qen_https.h"

namespace {

constexpr uint32_t kService = 0x000C;
constexpr uint32_t kDownload = 1;
constexpr uint32_t kUpload = 2;
constexpr uint32_t kProgressNotify = 0xC8001;
constexpr int64_t kTooLong = 0x22000002;
constexpr int64_t kNoMemory = 0x22000003;
constexpr uint32_t kMaxCiphers = 36;
// Where the trusted CAs come from when a command asks for verification without naming a folder.
constexpr const char* kSystemCaDirSetting = "KELTO_HTTPS_SYSTEM_CA_DIR";
constexpr const char* kSystemCaDir = "/etc/ssl/certs";

// The current TLS control parameters (one command at a time uses them).
QEN_HTTPS_CTL_PARA_S* g_ctlPara = nullptr;
// The last reported download percentage, shared by all downloads.
std::atomic<uint32_t> g_lastPercent{0};

const char* Name(uint32_t command)
{
    return command == kDownload ? "kelto_http_start_download" : "kelto_http_start_upload";
}

void DropCtlPara()
{
    QEN_HTTPS_DestroyCtlPara(g_ctlPara);
    g_ctlPara = nullptr;
}

// The trusted CAs of the system folder: every PEM file in it.
uint32_t TrustSystemCas(QEN_HTTPS_CTL_PARA_S* set)
{
    const char* setting = getenv(kSystemCaDirSetting);
    const std::string folder = setting != nullptr && setting[0] != '\0' ? setting : kSystemCaDir;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return QEN_HTTPS_ERR_DIR;
    }
    std::vector<QEN_HTTPS_CA_FILE_S> files;
    while (const dirent* entry = readdir(dir)) {
        const size_t length = strlen(entry->d_name);
        if (length > 4 && strcasecmp(entry->d_name + length - 4, ".pem") == 0) {
            QEN_HTTPS_CA_FILE_S file{};
            const std::string path = folder + "/" + entry->d_name;
            if (path.size() < sizeof file.acFileName) {
                (void)kelto_strcpy_s(file.acFileName, sizeof file.acFileName, path.c_str());
                file.ulFileType = QEN_HTTPS_FILE_PEM;
                files.push_back(file);
            }
        }
    }
    closedir(dir);
    if (files.empty()) {
        return QEN_HTTPS_ERR_CA_LIST;
    }
    return QEN_HTTPS_SetTrustCaFileList(set, files.data(), static_cast<uint32_t>(files.size()));
}

// The TLS set-up of a command: 0 or the code that ends it.
int64_t SetUpTls(const Json::Value* tls)
{
    uint32_t result = QEN_HTTPS_Init();
    if (result != 0) {
        return result;
    }
    DropCtlPara(); // a later command's parameters replace the earlier ones
    result = QEN_HTTPS_CreateCtlPara(&g_ctlPara);
    if (result != 0) {
        g_ctlPara = nullptr;
        (void)QEN_HTTPS_Uninit();
        return result;
    }
    auto fail = [](uint32_t code) {
        (void)QEN_HTTPS_Uninit();
        DropCtlPara();
        return static_cast<int64_t>(code);
    };
    // Without a mode the peer is verified: an unverified connection has to be asked for.
    const bool modeGiven = front::IsNumber(tls, "VirifyMode");
    const uint32_t mode = modeGiven ? front::ReadNumber(tls, "VirifyMode") : 1u;
    std::vector<uint32_t> ciphers;
    if (tls != nullptr && tls->isMember("CipherList") && (*tls)["CipherList"].isArray()) {
        for (const Json::Value& entry : (*tls)["CipherList"]) {
            ciphers.push_back(entry.isUInt() ? entry.asUInt() : 0u);
        }
    }
    if (ciphers.size() > kMaxCiphers) {
        return fail(static_cast<uint32_t>(kTooLong));
    }
    // The TLS versions, and the cipher order unless the command gives its own, are the library's.
    result = QEN_HTTPS_SetVerifyMode(g_ctlPara, mode);
    if (result == 0 && !ciphers.empty()) {
        result = QEN_HTTPS_SetCipherList(g_ctlPara, ciphers.data(), static_cast<uint32_t>(ciphers.size()));
    }
    if (result != 0) {
        return fail(result);
    }
    char caPath[255];
    int copied = front::ReadText(tls, "TrustCAFilePath", caPath, sizeof caPath);
    if (copied != 0) {
        return fail(static_cast<uint32_t>(copied));
    }
    if (mode != 0) {
        result = caPath[0] != '\0' ? QEN_HTTPS_SetTrustCaFileListInDir(g_ctlPara, caPath) : TrustSystemCas(g_ctlPara);
        if (result != 0) {
            return fail(result);
        }
    }
    result = QEN_HTTPS_FinalCtlPara(g_ctlPara);
    if (result != 0) {
        return result;
    }
    (void)QEN_HTTPS_setCAKeyUsageMandatoryCheck(static_cast<int>(front::ReadNumber(tls, "UsageCheck")));
    return 0;
}

// The values of a transfer command.
struct Transfer {
    char url[1024];
    char localPath[255];
    char user[256];
    char password[256];
    char proxyHost[4096];
    char proxyUser[256];
    char proxyPassword[256];
    char localIp[4096];
    QEN_HTTP_PROXY_S proxy;
    QEN_HTTP_AUTH_S proxyAuth;
    QEN_HTTP_ADDR_S localAddr;
    uint32_t offset;
    uint32_t length;

    ~Transfer()
    {
        (void)kelto_memset_s(password, sizeof password, 0, sizeof password);
        (void)kelto_memset_s(proxyPassword, sizeof proxyPassword, 0, sizeof proxyPassword);
    }
};

// Reads the transfer's values into transfer and parameters: 0 or the code that ends the command.
int64_t ReadTransfer(const Json::Value* param, bool* bad, Transfer* transfer, QEN_HTTP_TRANS_PARA* parameters)
{
    bool failed = front::ReadText(param, "URL", transfer->url, sizeof transfer->url) != 0;
    failed |= front::ReadText(param, "LocalPath", transfer->localPath, sizeof transfer->localPath) != 0;
    failed |= front::ReadText(param, "Username", transfer->user, sizeof transfer->user) != 0;
    failed |= front::ReadText(param, "Password", transfer->password, sizeof transfer->password) != 0;
    const Json::Value* addition = param != nullptr ? front::Member(*param, "AdditionInfo", bad) : nullptr;
    const Json::Value* proxy = addition != nullptr ? front::Member(*addition, "Proxy", bad) : nullptr;
    if (*bad) {
        return 0;
    }
    if (proxy != nullptr && proxy->isMember("Host") && proxy->isMember("Port")) {
        failed |= front::ReadText(proxy, "Username", transfer->proxyUser, sizeof transfer->proxyUser) != 0;
        failed |= front::ReadText(proxy, "Password", transfer->proxyPassword, sizeof transfer->proxyPassword) != 0;
        failed |= front::ReadText(proxy, "Host", transfer->proxyHost, sizeof transfer->proxyHost) != 0;
        transfer->proxy = {2, transfer->proxyHost};
        transfer->proxyAuth = {transfer->proxyUser, transfer->proxyPassword};
        parameters->pstProxy = &transfer->proxy;
        parameters->usProxyPort = static_cast<uint16_t>(front::ReadNumber(proxy, "Port"));
        parameters->pstProxyAuth = &transfer->proxyAuth;
    }
    if (addition != nullptr && addition->isMember("LocalIP")) {
        failed |= front::ReadText(addition, "LocalIP", transfer->localIp, sizeof transfer->localIp) != 0;
        if (!failed && transfer->localIp[0] != '\0') {
            transfer->localAddr = {};
            if (inet_pton(AF_INET, transfer->localIp, transfer->localAddr.aucAddr) == 1) {
                transfer->localAddr.ulFamily = 0;
            } else if (inet_pton(AF_INET6, transfer->localIp, transfer->localAddr.aucAddr) == 1) {
                transfer->localAddr.ulFamily = 1;
            } else {
                failed = true;
            }
            parameters->pstLocalAddr = &transfer->localAddr;
        }
    }
    if (failed) {
        return kTooLong;
    }
    transfer->offset = front::ReadNumber(param, "DownLoadOffset");
    transfer->length = front::ReadNumber(param, "DownLoadLen");
    parameters->ulDscp = front::ReadNumber(param, "DSCP");
    parameters->ulTimeout = front::ReadNumber(param, "TimeoutInSecond");
    parameters->ulTcpRcvBuf = front::ReadNumber(param, "TcpRcvBufLen");
    parameters->ulDownloadDelay = front::ReadNumber(param, "DelayTime");
    parameters->ulConnectTimeout = front::ReadNumber(param, "ConnectTimeout");
    parameters->pfnDnsFunc = nullptr;
    parameters->hSslCtrl = reinterpret_cast<uintptr_t>(g_ctlPara);
    return 0;
}

uint32_t Progress(uint32_t handle, uintptr_t, uint32_t event)
{
    uint32_t downloaded = 0;
    uint32_t total = 0;
    (void)QEN_HTTP_ClientGetDownloadedFileSize(handle, &downloaded);
    (void)QEN_HTTP_ClientGetTotalFileSizeOfDownload(handle, &total);
    // An unknown total (a chunked answer) is not the end: the download runs to its last chunk, unreported.
    if (total == 0) {
        return 1;
    }
    const auto percent = static_cast<uint32_t>(static_cast<double>(downloaded) * 100.0 / total);
    bool queued = false;
    if (percent > g_lastPercent.load()) {
        Json::Value notify(Json::objectValue);
        notify["notify"] = kProgressNotify;
        notify["description"] = "kelto_http_download_process";
        notify["param"]["handle"] = handle;
        notify["param"]["totalsize"] = total;
        notify["param"]["downloadsize"] = downloaded;
        queued = front::Queue(notify);
    }
    if (event != QEN_HTTP_E_DOWNLOADINFO_DOING) {
        g_lastPercent.store(0);
    } else if (queued) {
        g_lastPercent.store(percent);
    }
    return 1;
}

uint32_t UploadEvent(uint32_t, uintptr_t, uint32_t)
{
    return 1;
}

void HandleCommand(uint32_t command, const Json::Value& root)
{
    bool bad = false;
    const Json::Value* param = front::Member(root, "param", &bad);
    const Json::Value* tls = param != nullptr ? front::Member(*param, "SslCtlParaHnd", &bad) : nullptr;
    if (bad) {
        return;
    }
    auto* transfer = new (std::nothrow) Transfer{};
    auto* parameters = new (std::nothrow) QEN_HTTP_TRANS_PARA{};
    if (transfer == nullptr || parameters == nullptr) {
        delete transfer;
        delete parameters;
        front::Reply(root, Name(command), kNoMemory);
        return;
    }
    // The value checks come first so that a dropped command leaves the TLS parameters alone.
    int64_t result = ReadTransfer(param, &bad, transfer, parameters);
    if (!bad && result == 0) {
        result = SetUpTls(tls);
        parameters->hSslCtrl = reinterpret_cast<uintptr_t>(g_ctlPara);
    }
    if (!bad && result == 0) {
        uint32_t handle = QEN_HTTP_INVALID_HANDLE;
        const char* path = transfer->localPath[0] != '\0' ? transfer->localPath : nullptr;
        // Empty texts are no account: an upload would otherwise probe for credentials it cannot give.
        const char* user = transfer->user[0] != '\0' ? transfer->user : nullptr;
        const char* password = user != nullptr ? transfer->password : nullptr;
        if (command == kDownload) {
            result = QEN_HTTP_ClientStartDownload2(&handle, transfer->url, path, transfer->offset, transfer->length, 1,
                                                   user, password, Progress, 0, parameters);
        } else {
            result = QEN_HTTP_ClientStartUpload2(&handle, path, nullptr, 0, transfer->url, 1, user, password,
                                                 UploadEvent, 0, parameters);
        }
        front::Reply(root, Name(command), result);
        if (result == 0) {
            (void)(command == kDownload ? QEN_HTTP_ClientStopDownload(handle) : QEN_HTTP_ClientStopUpload(handle));
        }
    } else if (!bad) {
        front::Reply(root, Name(command), result);
    }
    delete transfer;
    delete parameters;
}

void AtExit()
{
    (void)QEN_HTTPS_Uninit();
    DropCtlPara();
}

} // namespace

namespace front {

const Config& FrontConfig()
{
    static const Config config = {kService, kDownload, kUpload, HandleCommand, AtExit};
    return config;
}

} // namespace front

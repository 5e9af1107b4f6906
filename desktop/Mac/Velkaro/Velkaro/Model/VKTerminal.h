#pragma once
// The value objects the program passes between its layers: a terminal, a group of the search list, the
// terminal's mailbox state and a call response. They travel by shared pointer (as objects do between
// windows and in notification dictionaries); copying makes an independent object.
#include <cstdint>
#include <string>

class QImage;

class VKTerminal {
public:
    VKTerminal() = default;
    // The copy carries every field but status, which reads 0 in the copy.
    VKTerminal(const VKTerminal& other);
    VKTerminal& operator=(const VKTerminal& other);
    // The password's buffer is wiped when the object goes.
    ~VKTerminal();

    const std::string& terminalName() const { return terminalName_; }
    void setTerminalName(const std::string& v) { terminalName_ = v; }
    const std::string& ipAddress() const { return ipAddress_; }
    void setIpAddress(const std::string& v) { ipAddress_ = v; }
    // The password being tried. Replacing or clearing it wipes the old buffer first.
    const std::string& password() const { return password_; }
    void setPassword(const std::string& v);
    int32_t ipType() const { return ipType_; }
    void setIpType(int32_t v) { ipType_ = v; }
    int32_t status() const { return status_; }
    void setStatus(int32_t v) { status_ = v; }
    const std::string& version() const { return version_; }
    void setVersion(const std::string& v) { version_ = v; }

    // A name standing for none (empty, or holding "Unknown device" or "未知设备"): pages show the address
    // in its place.
    static bool isUnknownName(const std::string& name);

private:
    std::string terminalName_;
    std::string ipAddress_;
    std::string password_;
    int32_t ipType_ = 0;
    int32_t status_ = 0;
    std::string version_;
};

class VKMailBoxData {
public:
    bool mic() const { return mic_; }
    void setMic(bool v) { mic_ = v; }
    bool chair() const { return chair_; }
    void setChair(bool v) { chair_ = v; }
    int32_t callState() const { return callState_; }
    void setCallState(int32_t v) { callState_ = v; }
    bool auxSend() const { return auxSend_; }
    void setAuxSend(bool v) { auxSend_ = v; }

private:
    bool mic_ = false;
    bool chair_ = false;
    int32_t callState_ = 0;
    bool auxSend_ = false;
};

class VKCallResponse {
public:
    bool callResult() const { return callResult_; }
    void setCallResult(bool v) { callResult_ = v; }
    uint32_t errorCode() const { return errorCode_; }
    void setErrorCode(uint32_t v) { errorCode_ = v; }
    uint32_t siteHandle() const { return siteHandle_; }
    void setSiteHandle(uint32_t v) { siteHandle_ = v; }
    const std::string& remoteSiteName() const { return remoteSiteName_; }
    void setRemoteSiteName(const std::string& v) { remoteSiteName_ = v; }

private:
    bool callResult_ = false;
    uint32_t errorCode_ = 0;
    uint32_t siteHandle_ = 0;
    std::string remoteSiteName_;
};

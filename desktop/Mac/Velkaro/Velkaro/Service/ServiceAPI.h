#pragma once
// The windows' one way to the service component. Every operation takes the process-wide client, picks
// the manager it needs, converts the program's objects, calls one operation, logs what it got and hands
// the answer back: a request answers only whether it was accepted; its outcome arrives later as a
// notification (ServiceSlots.h). Without the client or the manager an operation writes an error entry and
// answers its failure value. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/VKTerminal.h"
#include "Model/YeltCodeParem.h"

class ServiceAPI {
public:
    // Checks the support folder (the built-in VKConfig.ini copied into it when missing) and initialises the
    // client; its answer.
    static bool initSDK();
    // The one facade object, made on the first call: making it registers and connects the message slots.
    static ServiceAPI* sharedInstance();
    // The end of the process, once its main loop has ended: the slots leave the managers, the client stops
    // its pump and the projection client its threads, so that none of them still runs while the process's
    // statics are destroyed. Nothing may be asked of the facade afterwards.
    static void uninitSDK();

    // Adds the three message slots to the container and connects them; unregisterSlots disconnects and
    // removes them (also when the object goes).
    void registerSlots();
    void unregisterSlots();
    ~ServiceAPI();

    // ---- Connection
    static bool requestStartSearchTerminals();
    static bool requestStopSearchTerminals();
    // Null or an empty address fails before the service component.
    static bool requestConnectWithTerminal(const std::shared_ptr<VKTerminal>& terminal);
    // No password (nullopt) verifies with the empty text. The password never reaches the log.
    static bool requestVerifyWithPassword(const std::optional<std::string>& password);
    static bool requestVerifyWithoutPassword();
    static bool requestDisconnect();
    static bool requestStartShare();
    static bool requestStopShare();
    static bool requestUpgradeInfo();
    // The address for what the user typed; without a client the text itself.
    static std::string requestParseInputInfo(const std::string& text);
    // Always false.
    static bool isValidIP(const std::string& text);
    // Projection-code search on the Yelt server; empty server texts use the stored settings.
    static bool requestConnectYelt(const YeltCodeParem* param);
    static bool TestYeltHTTPDetectReq(const YeltCodeParem* param);
    // The search with the fixed test code over the detect address and port.
    static bool testSearchProjectionCode();

    // ---- Yelt server settings
    static bool SetYeltAddress(const std::string& address);
    static bool SetYeltPort(const std::string& port);
    static std::optional<std::string> GetYeltAddress();
    static std::optional<std::string> GetYeltPort();
    // Bytes of the stored address; 0 without a client.
    static size_t GetYeltAddressLength();
    static void setHttpDetectYeltAddress(const std::optional<std::string>& address);
    static void setHttpDetectYeltPort(const std::optional<std::string>& port);
    static std::optional<std::string> getHttpDetectYeltAddress();
    static std::optional<std::string> getHttpDetectYeltPort();

    // ---- Settings (close-button actions: 1 minimise, 2 quit)
    static void setIsWindowHiddenOnShare(bool hidden);
    static bool isWindowHiddenOnShare();
    static void setCloseButtonAction(int action);
    static int CloseButtonAction();
    static std::optional<std::string> getClientVersion();

    // ---- Record store
    static bool addNewRecord(const std::shared_ptr<VKTerminal>& terminal);
    static bool removeRecordWithIPAddress(const std::string& address);
    static bool updateRecordDeviceName(const std::string& name, const std::string& address);
    static std::shared_ptr<VKTerminal> fetchRecordWithIPAddress(const std::string& address);
    // Nullopt when the store holds none.
    static std::optional<std::vector<std::shared_ptr<VKTerminal>>> fetchAllRecords();

    // ---- Web control channel and call control
    static bool requestMicControl(bool on);
    static bool requestVirtualRemoteControlWithKeyValue(int32_t key, int32_t keyState);
    static bool requestSendEditContent(const std::string& content);
    static bool requestSetSpeakerVolume(uint32_t volume);
    static bool requestGetSpeakerInitVolume();
    static bool requestCameraControl(int32_t command, int32_t state);
    static bool requestCall(const std::string& number);
    static bool requestCancelCall(uint32_t siteHandle);
    static bool requestSecondDial(const std::string& digits);
    static bool requestHangUpCall(uint32_t siteHandle);
    static bool requestEndConf();

private:
    ServiceAPI() = default;
};

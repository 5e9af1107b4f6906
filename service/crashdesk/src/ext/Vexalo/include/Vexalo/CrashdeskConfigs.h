#pragma once
// The reporter's settings (crashdesk_config.ini, read once at start-up), the program-wide language code and
// report name prefix, the language texts (crashdesk_lang.ini) and the expansion of paths written in settings.
#include <cstdint>
#include <string>
#include <vector>

class CCrashdeskConfigs {
public:
    CCrashdeskConfigs() = default;
    virtual ~CCrashdeskConfigs() = default;

    // Reads the settings file at path (empty: the program folder's crashdesk_config.ini). Always true: a missing
    // file, section or key leaves the defaults.
    bool Load(const std::wstring& path);

    std::wstring GetConfigPath() const { return m_strConfigPath; }
    std::vector<std::wstring> GetServers() const { return m_servers; }
    std::vector<std::wstring> GetLogPaths() const { return m_logPaths; }
    std::vector<std::wstring> GetConfigPaths() const { return m_configPaths; }
    std::vector<std::wstring> GetDumpLogPaths() const { return m_dumpLogPaths; }
    std::vector<std::wstring> GetDumpConfigPaths() const { return m_dumpConfigPaths; }
    std::vector<std::wstring> GetFatalCallLogPaths() const { return m_fatalCallLogPaths; }
    std::vector<std::wstring> GetFatalOtherLogPaths() const { return m_fatalOtherLogPaths; }
    // The report root, expanded; empty when not set.
    std::wstring GetReportPath() const { return m_strReportPath; }

    bool GetLogSwitch() const { return m_bGetLog != 0; }
    bool GetConfigSwitch() const { return m_bGetConfig != 0; }
    bool GetOsSwitch() const { return m_bOs != 0; }
    bool GetSysTypeSwitch() const { return m_bSysType != 0; }
    bool GetAudioSwitch() const { return m_bAudio != 0; }
    bool GetVideoSwitch() const { return m_bVideo != 0; }
    bool GetIeInfoSwitch() const { return m_bIeInfo != 0; }
    bool GetNetworkSwitch() const { return m_bNetwork != 0; }
    bool GetSoftwareSwitch() const { return m_bSoftware != 0; }
    bool GetScreenSwitch() const { return m_bScreen != 0; }
    bool GetFunLogSwitch() const { return m_bFunLog != 0; }
    bool GetTraceLogSwitch() const { return m_bTraceLog != 0; }
    bool GetHeartBeatSwitch() const { return m_bHeartBeat != 0; }

    int32_t GetManualCount() const { return m_manualCount; }
    // Size limit of collected logs in KB.
    int32_t GetLogSize() const { return m_logSize; }
    int32_t GetSendCount() const { return m_sendCount; }
    int32_t GetLocalCount() const { return m_localCount; }
    // Contact e-mail template, at most 259 characters.
    std::wstring GetEMailStyle() const { return m_strEMailStyle; }
    // PEM file of the certificate authorities the report servers are checked against (expanded); empty: the
    // system store.
    std::wstring GetCaFile() const { return m_strCaFile; }

private:
    std::wstring m_strConfigPath;
    std::vector<std::wstring> m_servers;
    std::vector<std::wstring> m_logPaths;
    std::vector<std::wstring> m_configPaths;
    std::vector<std::wstring> m_dumpLogPaths;
    std::vector<std::wstring> m_dumpConfigPaths;
    std::vector<std::wstring> m_fatalCallLogPaths;
    std::vector<std::wstring> m_fatalOtherLogPaths;
    std::wstring m_strReportPath;
    uint8_t m_bGetLog = 0, m_bGetConfig = 0, m_bOs = 0, m_bSysType = 1, m_bAudio = 0, m_bVideo = 0, m_bIeInfo = 0,
            m_bNetwork = 0, m_bSoftware = 0, m_bScreen = 0, m_bFunLog = 0, m_bTraceLog = 0, m_bHeartBeat = 0;
    int32_t m_manualCount = 1;
    int32_t m_logSize = 100;
    int32_t m_sendCount = 20;
    int32_t m_localCount = 20;
    std::wstring m_strEMailStyle;
    std::wstring m_strCaFile;
};

// The language code ("en" at start); a null text is ignored.
std::wstring GetLanguage();
void SetLanguage(const wchar_t* language);
// The report name prefix (empty at start); a null text is ignored.
std::wstring GetZipName();
void SetZipName(const wchar_t* name);

// The text of key in the current language's section of the language file; empty when the key is null, missing or
// empty there (no other language stands in).
std::wstring LoadLangText(const wchar_t* key);
// Points look-ups at another language file (the program folder's crashdesk_lang.ini when never set).
void SetLangFilePath(const std::wstring& path);
// One value of at most 1,023 characters; false and text unchanged when it is missing or empty.
bool ReadLangString(const wchar_t* section, const wchar_t* key, std::wstring& text, const std::wstring& file);

// "%appdata%" becomes the user's configuration folder, then %VARIABLE%s are expanded (an unset one stays as
// written; a result over 259 characters leaves the variables unexpanded).
void ExpandPath(std::wstring& text);
// Every "%appdata%" (lower case) becomes $XDG_CONFIG_HOME, else ~/.config; unchanged when neither is known.
void ExpandAppData(std::wstring& text);
// Every occurrence of what becomes with, the search going on after the inserted text; an empty what does nothing.
void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with);

#pragma once
// The settings file "VKConfig.ini" in the support folder: a small INI reader (CIniFileAdapter) and the typed
// settings read from it (Profile, one per process: gProfile).
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "plumet/plumet_export.h"

// Holds a parsed INI file in memory, in file order with duplicates. Every operation on the items holds the
// adapter's mutex.
class CIniFileAdapter {
public:
    struct Item {
        std::string section;
        std::string key;
        std::string value;
    };

    CIniFileAdapter();
    virtual ~CIniFileAdapter();
    CIniFileAdapter(const CIniFileAdapter&) = delete;
    CIniFileAdapter& operator=(const CIniFileAdapter&) = delete;

    // Loads "VKConfig.ini" into the process's adapter and lets gProfile read it, loaded or not.
    static void LoadConfigFile();
    // Reads the named file of the support folder: 0, or -1 for an empty name or a file that cannot be opened
    // (the items are then empty).
    int32_t LoadIniFile(const std::string& name);
    // The same for a full path.
    int32_t LoadIniFileAt(const std::string& path);
    // The first item of exactly that section and key, or null. The pointer stays valid until the next load.
    const Item* findItem(const std::string& section, const std::string& key);
    std::string getString(const std::string& section, const std::string& key, const std::string& def);
    // The value as a C long (leading digits, optional sign; no digits give 0), or def when the key is absent.
    long getInt(const std::string& section, const std::string& key, long def);
    uint16_t getShort(const std::string& section, const std::string& key, uint16_t def);
    void add(const std::string& section, const std::string& key, const std::string& value);
    void removeAll();
    const std::string& fileName() const { return fileName_; }
    size_t size();

    // Past tabs, line feeds and carriage returns; to c or the end; to the next tab, line feed, carriage return or
    // the end. Null for null.
    static const char* skipWhite(const char* p);
    static const char* findChar(const char* p, char c);
    static const char* findWhite(const char* p);

private:
    void ParseLine(const char* line, std::string& section);

    std::string fileName_;
    std::vector<Item*> items_;
    pthread_mutex_t* mutex_;
};

// The settings of VKConfig.ini with their defaults.
class PLUMET_API Profile {
public:
    Profile();
    virtual ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Keeps the adapter and its file name, then reads the SYSTEM, CONNECTION and YELT sections; writes
    // "default-bandwidth" back.
    void ReadVKConfigIniFile(CIniFileAdapter* adapter);
    // Writes one key of the support folder's VKConfig.ini (an existing file only); the writer's result.
    bool SaveConfgData(const std::string& section, const std::string& key, const std::string& value) const;

    CIniFileAdapter* adapter = nullptr;
    std::string fileName;
    std::string further;
    std::string multicastIpv4Address = "224.8.8.1";
    std::string multicastIpv6Address = "ff16::1";
    std::string broadcastIpv4Address = "255.255.255.255";
    int32_t multicastIpType = 0;
    int32_t broadcastIpType = 0;
    int32_t tcpPort = 4999;
    int32_t httpsPort = 443;
    // The ports of the one retry after a failed connect (older terminals listen there).
    int32_t compatibleTcpPort = 4999;
    int32_t compatibleHttpsPort = 443;
    int32_t groupPort = 13333;
    int32_t searchMaxTerminalNum = 100;
    int32_t searchOverTime = 3000;
    std::string yeltAddress;
    std::string yeltPort = "8544";
    std::string yeltUnicode;
    // 1 while the connection manager has screen capture running; read by the configuration manager on other
    // threads.
    std::atomic<int32_t> capturing{0};
    int32_t closeButtonAction = 1;
    bool hideWindowAfterShare = false;
    std::string furtherText;
    int32_t furtherNumbers[6] = {};
    int32_t bandwidth = 4096;

private:
    void SetCfgFilePath(CIniFileAdapter* a);
    void ReadAllSystemItems();
    void ReadAllConnectionItems();
    void ReadAllYeltItems();
};

// The settings of the process.
extern PLUMET_API Profile gProfile;
// Guards the screen-capture callbacks; made with gProfile.
extern pthread_mutex_t* g_mDataCaptureMutex;

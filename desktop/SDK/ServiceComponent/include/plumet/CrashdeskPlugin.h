#pragma once
// The interface of the crash-report plug-in (a library outside this system, libcrashdesk_plugin.so), as the SDK
// facade calls it.

// What the crash-report plug-in's GetPluginInterface returns: operations 1 to 10 of its table, in order. The
// facade calls 1 once after loading, 7 with a language code, 6 with two texts, and 10 then 4 to ask for a report,
// after which the crash reporter leaves "<name>.zip" and "<name>.xml" in its local folder.
class ICrashdeskPlugin {
public:
    virtual void Start() = 0;                                           // 1
    virtual void Reserved2() = 0;                                       // 2
    virtual void Reserved3() = 0;                                       // 3
    virtual void RequestReport() = 0;                                   // 4
    virtual void Reserved5() = 0;                                       // 5
    virtual void SetUserInfo(const wchar_t* user, const wchar_t* tag) = 0;  // 6
    virtual void SetLanguage(const wchar_t* language) = 0;              // 7
    virtual void Reserved8() = 0;                                       // 8
    virtual void Reserved9() = 0;                                       // 9
    virtual void PrepareReport() = 0;                                   // 10

protected:
    ~ICrashdeskPlugin() = default;
};

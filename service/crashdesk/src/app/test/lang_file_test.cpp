// The shipped language file: every text key of the reporter in every language section.
#include <gtest/gtest.h>

#include <string>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"

namespace {

const char* const kKeys[] = {"IDS_UI_FAULT_REPORT",
                             "IDS_UI_FAULT_DESCRIBE1",
                             "IDS_UI_FAULT_DESCRIBE2",
                             "IDS_UI_FAULT_DESCRIBE3",
                             "IDS_UI_FAULT_DESCRIBE4",
                             "IDS_UI_MANUAL_DESCRIBE",
                             "IDS_UI_MANUAL",
                             "IDS_UI_DESCRIBE1",
                             "IDS_UI_DESCRIBE2",
                             "IDS_UI_DESCRIBE3",
                             "IDS_UI_DESCRIBE4",
                             "IDS_UI_DESCRIBE5",
                             "IDS_UI_CONFIRM",
                             "IDS_UI_CANCEL",
                             "IDS_UI_DETAIL",
                             "IDS_UI_CONTACT",
                             "IDS_UI_CONTACT_METHOD",
                             "IDS_UI_CONTACT_NAME",
                             "IDS_UI_CONTACT_SMS",
                             "IDS_UI_EMAIL_PROMPT",
                             "IDS_UI_CONTACT_PROMPT1",
                             "IDS_UI_CONTACT_PROMPT2",
                             "IDS_UI_CONTACT_PROMPT3",
                             "IDS_UI_FILE_LIST",
                             "IDS_UI_FILE",
                             "IDS_UI_SIZE",
                             "IDS_UI_DETAIL_PROMPT1",
                             "IDS_UI_DETAIL_PROMPT2",
                             "IDS_UI_DETAIL_PROMPT3",
                             "IDS_UI_DETAIL_PROMPT4",
                             "IDS_YES",
                             "IDS_NO",
                             "IDS_SOFTWARE_INFO",
                             "IDS_SOFTWARE_FILE_VERSION",
                             "IDS_SOFTWARE_PRODUCT_NAME",
                             "IDS_SOFTWARE_PRODUCT_VERSION",
                             "IDS_SOFTWARE_COMPANY_NAME",
                             "IDS_OS_INFORMATION",
                             "IDS_OS_NAME",
                             "IDS_OS_PROVIDER",
                             "IDS_OS_CPU_NAME",
                             "IDS_OS_LANGUAGE",
                             "IDS_OS_MEMORY_STATE",
                             "IDS_OS_CPU_STATE",
                             "IDS_AUDIO_DEVICE_INFO",
                             "IDS_AUDIO_DEVICE_NAME",
                             "IDS_AUDIO_DEVICE_MANUFACTURER",
                             "IDS_AUDIO_DEVICE_SITUATION",
                             "IDS_AUDIO_ADAPTER_OPEN",
                             "IDS_AUDIO_ADAPTER_CLOSE",
                             "IDS_AUDIO_DRIVER_VERSION",
                             "IDS_AUDIO_VOLUM",
                             "IDS_AUDIO_VOLUM_ZERO",
                             "IDS_AUDIO_MICROPHONE_VOLUM",
                             "IDS_AUDIO_MICROPHONE_VOLUM_ZERO",
                             "IDS_VIDEO_DEVICE_INFO",
                             "IDS_VIDEO_DEVICE_NAME",
                             "IDS_VIDEO_DRIVE_VERSION",
                             "IDS_VIDEO_CAMERA_NAME",
                             "IDS_IE_INFO",
                             "IDS_IE_VERSION",
                             "IDS_PROXY_STATE",
                             "IDS_PROXY_SERVER",
                             "IDS_PROXY_EXCEPTION",
                             "IDS_PROXY_HTTP1_1",
                             "IDS_IE_INVOCATION",
                             "IDS_IE_FORBIDDEN",
                             "IDS_BROWERS_HELPER_OBJECT",
                             "IDS_IE_EXTENTION",
                             "IDS_IE_TOOLBAR",
                             "IDS_NETWORK_INFORMATION",
                             "IDS_NETWORK_DHCP_ROUTING_INFO",
                             "IDS_NETWORK_PORT_INFORMATION",
                             "IDS_NETWORK_PROTOCAL_TYPE",
                             "IDS_NETWORK_LOCAL_ADDR",
                             "IDS_NETWORK_REMOT_ADDR",
                             "IDS_NETWORK_PORT_STATUS"};

TEST(LanguageFile, EveryKeyInEveryLanguage) {
    const std::wstring file = Vexalo::FString::Utf8ToWide(CRASHDESK_LANG_FILE);
    for (const wchar_t* language : {L"en", L"zh_CN", L"es"}) {
        for (const char* key : kKeys) {
            SCOPED_TRACE(Vexalo::FString::WideToUtf8(language) + " " + key);
            std::wstring text;
            EXPECT_TRUE(ReadLangString(language, Vexalo::FString::Utf8ToWide(key).c_str(), text, file));
            EXPECT_FALSE(text.empty());
        }
    }
}

TEST(LanguageFile, LabelsKeepTheirBlankAndLookUpsFollowTheLanguage) {
    SetLangFilePath(Vexalo::FString::Utf8ToWide(CRASHDESK_LANG_FILE));
    SetLanguage(L"en");
    EXPECT_EQ(LoadLangText(L"IDS_OS_NAME"), L"Name: ");
    EXPECT_EQ(LoadLangText(L"IDS_UI_CONFIRM"), L"OK");
    SetLanguage(L"zh_CN");
    EXPECT_EQ(LoadLangText(L"IDS_UI_CONFIRM"), L"\u786e\u5b9a");
    SetLanguage(L"es");
    EXPECT_EQ(LoadLangText(L"IDS_YES"), L"S\u00ed");
    SetLanguage(L"fr");
    EXPECT_EQ(LoadLangText(L"IDS_UI_CONFIRM"), L"");
    SetLanguage(L"en");
}

}  // namespace

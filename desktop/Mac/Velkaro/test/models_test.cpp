// The state manager, the value objects and the error texts, with the program's own string tables.
#include <filesystem>
#include <regex>
#include <set>

#include "Model/ErrorcodeTransform.h"
#include "Model/StateManager.h"
#include "Model/VKTerminal.h"
#include "Model/VKTerminalGroup.h"
#include "Model/YeltCodeParem.h"
#include "mac_fixture.h"

namespace {

using mactest::MacTest;

using ModelsTest = MacTest;

// The manager is a single object shared by the whole process, so this case reads its start values
// first, changes it next and puts back at the end what it changed.
TEST_F(ModelsTest, StateManagerStartsIdleAndCopiesTheMailbox) {
    StateManager* s = StateManager::instance();
    ASSERT_EQ(s, StateManager::instance());
    // Idle is 100, not zero. These start values hold only while no earlier case in the same
    // process has left the shared manager changed.
    EXPECT_EQ(s->connectState(), 100);
    EXPECT_FALSE(s->connectCodeStyle());
    ASSERT_NE(s->mailBoxData(), nullptr);
    EXPECT_FALSE(s->mailBoxData()->mic());
    EXPECT_FALSE(s->mailBoxData()->chair());
    EXPECT_EQ(s->mailBoxData()->callState(), 0);
    EXPECT_FALSE(s->mailBoxData()->auxSend());

    // Holding the manager's own object before the set lets the later pointer comparison tell
    // values copied into it from an object swapped for the given one.
    const auto own = s->mailBoxData();
    auto given = std::make_shared<VKMailBoxData>();
    given->setMic(true);
    given->setChair(true);
    given->setCallState(7);
    given->setAuxSend(true);
    s->setVKMailBoxData(given);
    // The given object changes after the set: the manager must still read mic true and call state
    // 7, not false and 1.
    given->setMic(false);
    given->setCallState(1);
    EXPECT_EQ(s->vkMailBoxData(), own) << "the manager keeps its own object";
    EXPECT_TRUE(own->mic());
    EXPECT_TRUE(own->chair());
    EXPECT_EQ(own->callState(), 7);
    EXPECT_TRUE(own->auxSend());
    // A null mailbox is ignored: the values taken earlier stay, and nothing is reset.
    s->setVKMailBoxData(nullptr);
    EXPECT_EQ(own->callState(), 7);

    // Both names reach one value, so each setter is checked through the other name's getter.
    s->setVersion("3.0");
    EXPECT_EQ(s->solutionVersion(), "3.0");
    s->setSolutionVersion("2.0");
    EXPECT_EQ(s->version(), "2.0");
    // Back to the start for the other cases of this process.
    s->setMailBoxData(std::make_shared<VKMailBoxData>());
    s->setSolutionVersion("");
}

// Copy construction and assignment both carry the terminal's fields over but leave the status at
// 0. A new field needs a check on both paths.
TEST_F(ModelsTest, CopiesAreIndependentAndATerminalCopyDropsItsStatus) {
    VKTerminal t;
    t.setTerminalName("Board Room");
    t.setIpAddress("127.0.0.51");
    t.setPassword("pa55");
    t.setIpType(1);
    t.setStatus(5);
    t.setVersion("3.0");
    VKTerminal copy(t);
    EXPECT_EQ(copy.status(), 0);
    EXPECT_EQ(copy.terminalName(), "Board Room");
    EXPECT_EQ(copy.ipAddress(), "127.0.0.51");
    EXPECT_EQ(copy.password(), "pa55");
    EXPECT_EQ(copy.ipType(), 1);
    EXPECT_EQ(copy.version(), "3.0");
    VKTerminal assigned;
    // The target starts at 9 and the source holds 5, so a result of 0 shows that assignment resets
    // the status, neither keeping the old one nor copying the new.
    assigned.setStatus(9);
    assigned = t;
    EXPECT_EQ(assigned.status(), 0);
    EXPECT_EQ(assigned.password(), "pa55");
    // Changing the source after the copy shows that the two share no text.
    t.setTerminalName("Changed");
    t.setPassword("");
    EXPECT_EQ(copy.terminalName(), "Board Room");
    EXPECT_EQ(copy.password(), "pa55");
    EXPECT_TRUE(t.password().empty());

    VKCallResponse call;
    call.setCallResult(true);
    call.setErrorCode(4);
    // All 32 bits are set, so a field narrower than that would lose part of the handle.
    call.setSiteHandle(0xFFFFFFFFu);
    call.setRemoteSiteName("远端");
    const VKCallResponse callCopy(call);
    EXPECT_TRUE(callCopy.callResult());
    EXPECT_EQ(callCopy.errorCode(), 4u);
    EXPECT_EQ(callCopy.siteHandle(), 0xFFFFFFFFu);
    EXPECT_EQ(callCopy.remoteSiteName(), "远端");

    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    VKTerminalGroup group("Found", "g1", 2, icon);
    const VKTerminalGroup groupCopy(group);
    group.setTerminalGroupName("Other");
    EXPECT_EQ(groupCopy.terminalGroupName(), "Found");
    EXPECT_EQ(groupCopy.groupId(), "g1");
    EXPECT_EQ(groupCopy.groupIndex(), 2);
    EXPECT_EQ(groupCopy.iconImage().pixelColor(1, 1), QColor(Qt::red));
}

// The codes sit on both sides of the gaps in the numbering: 14 and 16 have keys of their own,
// while 15 and 17 between and beside them fall to the unknown key, as do negative codes.
TEST_F(ModelsTest, ErrorTextsByCode) {
    struct Case {
        int32_t code;
        const char* key;
    } cases[] = {
        {0, "VELKARO_CODESTR_VK_E_ERROR_SUCCESS"},
        {3, "VELKARO_CODESTR_VK_E_ERROR_CONNECT_WRONG_PWD"},
        {14, "VELKARO_CODESTR_VK_E_ERROR_USER_LOCK"},
        {15, "VELKARO_CODESTR_VK_E_ERROR_UNKNOW"},
        {16, "VELKARO_CODESTR_VK_E_ERROR_SHARE_ALREADY"},
        {17, "VELKARO_CODESTR_VK_E_ERROR_UNKNOW"},
        {25, "VELKARO_CODESTR_VK_E_ERROR_UNKNOW"},
        {26, "VELKARO_CODESTR_VK_E_ERROR_VERIFY_TIMEOUT"},
        // A pin refused the certificate.
        {30, "VELKARO_CODESTR_VK_E_ERROR_CERTIFICATE_CHANGED"},
        // The address is no device's.
        {31, "VELKARO_CODESTR_VK_E_ERROR_NOT_UNICAST_ADDRESS"},
        {35, "VELKARO_CODESTR_VK_E_ERROR_UNKNOW"},
        {39, "VELKARO_CODESTR_VK_E_ERROR_NO_SARVOAUX_CAP"},
        // The pin store cannot be written, or read.
        {40, "VELKARO_CODESTR_VK_E_ERROR_PIN_STORE_WRITE"},
        {41, "VELKARO_CODESTR_VK_E_ERROR_PIN_STORE_READ"},
        {42, "VELKARO_CODESTR_VK_E_ERROR_UNKNOW"},
        {2001, "VELKARO_CODESTR_VK_E_ERROR_UNKNOW"},
        {2002, "VELKARO_CODESTR_VK_E_ERROR_MULTICONNECT_TERMINAL_BUSY"},
        {2003, "VELKARO_CODESTR_VK_E_ERROR_CONNECT_14"},
        {-1, "VELKARO_CODESTR_VK_E_ERROR_UNKNOW"},
        {INT32_MIN, "VELKARO_CODESTR_VK_E_ERROR_UNKNOW"},
    };
    // Each code is checked in two steps, code to key and key to text. A failed lookup gives the
    // key itself back, so a text equal to its key means the table lacks it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(ErrorcodeTransform::keyFromErrorcode(c.code), c.key);
        const std::string text = ErrorcodeTransform::stringFromErrorcode(c.code);
        EXPECT_EQ(text, appkit::LocalizedString(c.key));
        EXPECT_NE(text, c.key) << "the table holds the key";
    }
    // Tables that lack the key show the key.
    velkaro::testkit::TempDir bare;
    // The language folder exists but holds no table, so the lookup falls back to the key. This
    // comes after the loop because the lookups that follow the switch read the bare folder.
    std::filesystem::create_directories(bare.file("en.lproj"));
    appkit::SetMainBundleResourceFolder(bare.path());
    EXPECT_EQ(ErrorcodeTransform::stringFromErrorcode(3), "VELKARO_CODESTR_VK_E_ERROR_CONNECT_WRONG_PWD");
}

TEST_F(ModelsTest, BothLanguagesHoldEveryErrorKey) {
    std::set<std::string> keys;
    // The set folds the many codes that share the unknown key into one entry. A new key for a code
    // in this range changes the count of 28 below and needs a text in both languages.
    for (int32_t code = -1; code <= 2003; ++code) keys.insert(ErrorcodeTransform::keyFromErrorcode(code));
    ASSERT_EQ(keys.size(), 28u);
    const std::string resources = mactest::BuildDir() + "/out/Resources";
    for (const char* language : {"en", "zh-Hans"}) {
        appkit::SetLanguageOverride(language);
        // Filled afresh for each language: if two keys had the same text, the set would hold 27
        // entries against 28 keys.
        std::set<std::string> texts;
        for (const std::string& key : keys) {
            SCOPED_TRACE(std::string(language) + " " + key);
            const std::string text = appkit::LocalizedStringFromTable(key, resources);
            EXPECT_NE(text, key);
            EXPECT_FALSE(text.empty());
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), keys.size()) << "each code has a text of its own";
        // The lock text is a format of the minutes left.
        EXPECT_NE(appkit::LocalizedString("VELKARO_CODESTR_VK_E_ERROR_CONNECT_14").find("%d"), std::string::npos);
    }
    // Set again although the loop ends on this language, so the check does not depend on the
    // loop's order.
    appkit::SetLanguageOverride("zh-Hans");
    EXPECT_EQ(ErrorcodeTransform::stringFromErrorcode(3), "密码错误。");
}

}  // namespace

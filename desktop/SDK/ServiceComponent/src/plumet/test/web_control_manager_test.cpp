// The web control channel manager: every item handler with its defaults and bad input, the hand-off to the
// observer, and, against the fake terminal's web interface through the real projection client and message pump,
// the channel opened only with the terminal's control session id (which reaches no log) and what each operation
// posts, refused arguments posting nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "web_channel_fixture.h"

namespace {

using davo::framework::MsgItem;
using webtest::Item;
using webtest::WebChannel;

using WebControlManagerItems = webtest::Managers;
using WebControlManagerChannel = WebChannel;

// Doc("") is a well-formed document without any element, so it tests missing elements; text that
// isn't XML at all is passed without this wrapper.
std::string Doc(const std::string& children) { return "<Msg>" + children + "</Msg>"; }

// One row of the handler table. The expected text is the signal's name followed by its arguments,
// compared as a whole, so "Create 0 14" means not successful with code 14.
struct ItemCase {
    const char* label;
    davo::framework::msgtype type;
    std::string xml;
    std::string fired;  // the one signal expected, "" for none
};

// For create, close and continue, only code 0 counts as success, and a code that is missing or
// can't be read becomes 3001. A volume must fit 16 signed bits: -32768 passes, while 70000 becomes
// 0 with the result still 1. A result of 0 or no result forces the volume to 0 as well. In the
// mailbox rows a chair of 2 is reported as 1, and a callstate that is missing or not a number
// becomes 3.
TEST_F(WebControlManagerItems, EachHandlerReadsItsElementsWithTheirDefaults) {
    using namespace davo::framework;
    // The last three rows expect no signal although the item has a handler: these answers are
    // accepted without telling the listener.
    const std::vector<ItemCase> cases = {
        {"create ok", MSGTYPE_WEB_CHANNEL_CREATE, Doc("<errorcode>0</errorcode>"), "Create 1 0"},
        {"create refused", MSGTYPE_WEB_CHANNEL_CREATE, Doc("<errorcode>14</errorcode>"), "Create 0 14"},
        {"create without code", MSGTYPE_WEB_CHANNEL_CREATE, Doc(""), "Create 0 3001"},
        {"create garbage code", MSGTYPE_WEB_CHANNEL_CREATE, Doc("<errorcode>x1</errorcode>"), "Create 0 3001"},
        {"create not XML", MSGTYPE_WEB_CHANNEL_CREATE, "<<<&", "Create 0 3001"},
        {"close ok", MSGTYPE_WEB_CHANNEL_CLOSE, Doc("<errorcode>0</errorcode>"), "Close 1 0"},
        {"close without code", MSGTYPE_WEB_CHANNEL_CLOSE, "", "Close 0 3001"},
        {"continue ok", MSGTYPE_WEB_CHANNEL_CONTINUE, Doc("<errorcode>0</errorcode>"), "Continue 1 0"},
        {"continue gave up", MSGTYPE_WEB_CHANNEL_CONTINUE, Doc("<errorcode>1</errorcode>"), "Continue 0 1"},
        {"volume", MSGTYPE_SPEAKER_INIT_VOLUME_RESULT, Doc("<result>1</result><volume>7</volume>"), "Volume 1 7"},
        {"volume negative", MSGTYPE_SPEAKER_INIT_VOLUME_RESULT, Doc("<result>1</result><volume>-32768</volume>"),
         "Volume 1 -32768"},
        {"volume beyond 16 bits", MSGTYPE_SPEAKER_INIT_VOLUME_RESULT, Doc("<result>1</result><volume>70000</volume>"),
         "Volume 1 0"},
        {"volume of a failed answer", MSGTYPE_SPEAKER_INIT_VOLUME_RESULT, Doc("<result>0</result><volume>9</volume>"),
         "Volume 0 0"},
        {"volume without result", MSGTYPE_SPEAKER_INIT_VOLUME_RESULT, Doc("<volume>9</volume>"), "Volume 0 0"},
        {"mailbox", MSGTYPE_MAILBOX_DATA,
         Doc("<mic>1</mic><chair>2</chair><callstate>5</callstate><auxstate>1</auxstate>"), "Mailbox 1 1 5 1"},
        {"mailbox without callstate", MSGTYPE_MAILBOX_DATA, Doc("<mic>0</mic>"), "Mailbox 0 0 3 0"},
        {"mailbox garbage", MSGTYPE_MAILBOX_DATA, Doc("<mic>on</mic><callstate>busy</callstate>"), "Mailbox 0 0 3 0"},
        {"operate result", MSGTYPE_WEB_CHANNEL_OPERATE_RESULT, Doc("<operate>2</operate>"), ""},
        {"web API answer", MSGTYPE_WEB_API_OPERATE_RESPONSE, Doc("<msgid>1010</msgid>"), ""},
        {"web API garbage", MSGTYPE_WEB_API_OPERATE_RESPONSE, "garbage", ""},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each row, otherwise the signal of the row before would be counted as this
        // one's.
        signals_.Clear();
        // True even for garbage: the return value tells that a handler exists for the type, not
        // that the content could be read.
        EXPECT_TRUE(RunWeb(c.type, c.xml));
        const auto fired = signals_.All();
        if (c.fired.empty()) {
            EXPECT_TRUE(fired.empty());
        } else {
            // Fatal because fired[0] is read next; on an empty list that would be out of range.
            ASSERT_EQ(1u, fired.size());
            EXPECT_EQ(c.fired, fired[0]);
        }
    }
}

// Refusal is a false return without any signal. The content sent along is a valid success
// document, so it is the type alone that gets these items refused.
TEST_F(WebControlManagerItems, ItemsWithoutAHandlerAndNullAreRefused) {
    EXPECT_FALSE(web_.HandleWebControlChannelNotify(nullptr));
    for (auto type : {davo::framework::MSGTYPE_CALL_RESPONSE, davo::framework::MSGTYPE_CLIENT_CONNECT,
                      davo::framework::MSGTYPE_NONE}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(RunWeb(type, Doc("<errorcode>0</errorcode>")));
    }
    EXPECT_TRUE(signals_.All().empty());
    // Before Init there is no handler at all.
    uc::model::webchannel::WebControlChannelMgrImpl fresh(nullptr);
    // The type is one that web_ handles in the table test, so the refusal comes from the handlers
    // not being registered yet.
    EXPECT_FALSE(fresh.HandleWebControlChannelNotify(Item(davo::framework::MSGTYPE_WEB_CHANNEL_CREATE, "")));
}

// Walks one volume message through both halves of the hand-off: handle() passes a copy to the
// observer, and the signal fires only when that copy is given to HandleWebControlChannelNotify.
// The volume of 12 must come out as "Volume 1 12".
TEST_F(WebControlManagerItems, TheObserverGetsACopyUntilItIsDisconnected) {
    tagSARVO_S_WEB_CTRL_SPEAKERVOLUME volume{1, 0, 12};
    MsgItem item = webtest::Convert(1005, 0, 0, &volume);
    ASSERT_EQ(davo::framework::MSGTYPE_SPEAKER_INIT_VOLUME_RESULT, item.type);

    // With the observer answering false, the result of handle() shows whose answer it is: false
    // from the observer here, true further down once nobody is asked.
    queue_.answer = false;
    EXPECT_FALSE(web_.handle(item)) << "the observer's answer";
    MsgItem* copy = queue_.Take();
    ASSERT_NE(nullptr, copy);
    // The copy must be an object of its own, because the item belongs to the caller of handle()
    // and may be gone before the copy is processed.
    EXPECT_NE(&item, copy);
    EXPECT_EQ(item.type, copy->type);
    EXPECT_EQ(item.sno, copy->sno);
    EXPECT_EQ(item.content, copy->content);
    EXPECT_TRUE(signals_.All().empty()) << "nothing runs on the pump's thread";
    // The pointer is handed over for good; the test neither deletes nor reads the copy after this
    // call.
    EXPECT_TRUE(web_.HandleWebControlChannelNotify(copy));
    EXPECT_EQ("Volume 1 12", signals_.Last("Volume"));

    web_.DisconObserver();
    // The queue would still answer false, so true proves that it wasn't asked.
    EXPECT_TRUE(web_.handle(item));
    EXPECT_EQ(nullptr, queue_.Take());
    // Clearing the member directly must have the same effect as DisconObserver: the item is
    // dropped and reported as handled.
    web_.observer = nullptr;
    EXPECT_TRUE(web_.handle(item));
    EXPECT_EQ(nullptr, queue_.Take());
}

TEST_F(WebControlManagerItems, TheObserverIsSetAndClearedUnderTheHandOffsLock) {
    tagSARVO_S_WEB_CTRL_SPEAKERVOLUME volume{1, 0, 12};
    const MsgItem item = webtest::Convert(1005, 0, 0, &volume);
    // A program installs and clears its observer while the pump hands items over (ThreadSanitizer reports
    // an unlocked write).
    std::atomic<bool> run{true};
    std::thread pump([&] {
        // The thread works on its own copy, so the item itself is not shared with the main thread
        // and the observer pointer remains the thing under contention.
        MsgItem copy = item;
        while (run) web_.handle(copy);
    });
    // Each round ends with a null observer, so the manager has none once the loop is done; the
    // check for a dropped item below relies on that.
    for (int i = 0; i < 200; ++i) {
        web_.SetObserver(&queue_);
        web_.SetObserver(nullptr);
    }
    run = false;
    // Joined before the queue is emptied, otherwise the thread could still add copies. How many it
    // handed over depends on timing, so they are freed and not counted.
    pump.join();
    while (MsgItem* taken = queue_.Take()) delete taken;
    MsgItem copy = item;
    EXPECT_TRUE(web_.handle(copy)) << "no observer: dropped";
    EXPECT_EQ(nullptr, queue_.Take());
    web_.SetObserver(&queue_);
    EXPECT_TRUE(web_.handle(copy));
    // Whoever takes an item from the queue owns it; the unique_ptr frees it even if an assertion
    // below ends the test.
    std::unique_ptr<MsgItem> handed(queue_.Take());
    ASSERT_NE(nullptr, handed);
    EXPECT_EQ(item.sno, handed->sno);
}

TEST_F(WebControlManagerItems, AnswerTipsNameTheOperation) {
    using uc::model::webchannel::tagVK_WEB_CTRL_OPER_RESP;
    EXPECT_EQ("operate speaker", web_.getResponseTips(static_cast<tagVK_WEB_CTRL_OPER_RESP>(1006)));
    EXPECT_EQ("logout", web_.getResponseTips(static_cast<tagVK_WEB_CTRL_OPER_RESP>(1010)));
    EXPECT_EQ("end conf", web_.getResponseTips(static_cast<tagVK_WEB_CTRL_OPER_RESP>(1017)));
    // A code without a tip of its own comes back as its digits.
    EXPECT_EQ("1005", web_.getResponseTips(static_cast<tagVK_WEB_CTRL_OPER_RESP>(1005)));
    EXPECT_STREQ("api", uc::model::webchannel::kWebControlChannelDefaultName);
}

// Two ways to deliver no id are tried: a zeroed terminal message passed through the converter, and
// a document without the element. Both items count as handled, yet the channel must stay closed.
TEST_F(WebControlManagerItems, AnEmptySessionIdKeepsTheChannelShut) {
    tagSARVO_S_CTRL_SESSINFO session{};
    EXPECT_TRUE(web_.HandleWebControlChannelNotify(new MsgItem(webtest::Convert(16, 0, 0, &session))));
    EXPECT_FALSE(web_.HasControlSessionId());
    EXPECT_TRUE(RunWeb(davo::framework::MSGTYPE_WEB_CHANNEL_CONTROL_SESSION, Doc("")));
    EXPECT_FALSE(web_.HasControlSessionId());
    EXPECT_FALSE(web_.CreateVirtualRemoteControlChannel("127.0.0.1"));
    // The log line may be written a little later than the call returns, so the test polls for it
    // instead of reading once.
    EXPECT_TRUE(velkaro::testkit::eventually([] {
        return pumptest::ServiceLog().find("[ERROR]{WebControlChannelMgrImpl::CreateVirtualRemoteControlChannel}") !=
               std::string::npos;
    }));

    // Once known, an empty one does not replace it.
    EXPECT_TRUE(
        RunWeb(davo::framework::MSGTYPE_WEB_CHANNEL_CONTROL_SESSION, Doc("<controlSessionID>Id0</controlSessionID>")));
    EXPECT_TRUE(RunWeb(davo::framework::MSGTYPE_WEB_CHANNEL_CONTROL_SESSION, Doc("")));
    EXPECT_TRUE(web_.HasControlSessionId());
    tagSARVO_S_WEB_CTRL_CHN chn;
    // The session id goes in as the password and the default name "api" as the user, which is how
    // the terminal recognises the channel.
    ASSERT_TRUE(web_.configWebControlChannelStructWtithRemoteIP("127.0.0.1", &chn));
    EXPECT_STREQ("Id0", chn.user_pwd);
    EXPECT_STREQ("api", chn.user_name);
    EXPECT_EQ(443u, chn.ctrl_port);
    // chn still holds the result of the successful call, so the empty ctrl_addr shows that a
    // refused address of 256 characters clears the field and leaves no earlier value behind.
    EXPECT_FALSE(web_.configWebControlChannelStructWtithRemoteIP(std::string(256, '1'), &chn));
    EXPECT_STREQ("", chn.ctrl_addr) << "an address is never cut";
}

TEST_F(WebControlManagerChannel, OpensOnlyWithTheSessionIdAndPostsEachOperation) {
    // A fatal failure or a skip inside a helper returns from the helper only, so both have to be
    // checked here to end the test.
    ASSERT_NO_FATAL_FAILURE(StartTerminal(1));
    if (IsSkipped()) return;

    EXPECT_FALSE(web_.CreateVirtualRemoteControlChannel(address_)) << "no control session id yet";
    ASSERT_NO_FATAL_FAILURE(Open());
    // Open() accounts for the single certificate request; a second one would have come from the
    // attempt made before the id was known.
    EXPECT_EQ(1, terminal_->count("WEB_RequestCertificate")) << "the refused open sent nothing";
    EXPECT_EQ("api", terminal_->lastUser());
    EXPECT_EQ(config_.password, terminal_->lastPassword());

    // One accepted operation and what the terminal must receive. The parts are searched as
    // substrings, so other fields and their order are left open. The trailing comma matters:
    // "\"speakerValue\":21," doesn't match a value of 210.
    struct Posted {
        const char* label;
        std::function<bool()> request;
        const char* action;
        std::vector<std::string> body;  // parts of the body
    };
    // 192 characters is the longest text accepted; 193 is refused further down. The lambdas
    // capture by reference, so this string has to outlive the table.
    const std::string edit(192, 'e');
    // Out-of-range values are treated differently by each operation: a volume of 30 is sent as 21,
    // a key state of 5 is sent as 0, while camera values out of range are refused below.
    const std::vector<Posted> posted = {
        {"mic on", [&] { return web_.MicControl(true); }, "WEB_OpenMicAPI", {"acCSRFToken"}},
        {"mic off", [&] { return web_.MicControl(false); }, "WEB_CloseMicAPI", {"acCSRFToken"}},
        {"volume capped",
         [&] { return web_.SetSpeakerVolume(30); },
         "WEB_SetSpeakVolumeAPI",
         {"\"speaker\":1,", "\"speakerValue\":21,"}},
        {"volume 21", [&] { return web_.SetSpeakerVolume(21); }, "WEB_SetSpeakVolumeAPI", {"\"speakerValue\":21,"}},
        {"volume 0", [&] { return web_.SetSpeakerVolume(0); }, "WEB_SetSpeakVolumeAPI", {"\"speakerValue\":0,"}},
        {"camera",
         [&] {
             return web_.CameraControl(static_cast<tagVK_WEB_CTRL_CAMCTRL_COMMAND>(18),
                                       static_cast<tagVK_WEB_CTRL_CAMCTRL_STATE>(2));
         },
         "WEB_CtrlCameraOpeateAPI",
         {"\"camState\":\"RemoteCam\"", "\"camAction\":18,", "\"camPos\":255,", "\"camSrc\":0,"}},
        {"key",
         [&] {
             return web_.VirtualRemoteControlWithKeyValue(static_cast<tagVK_WEB_CTRL_KEYVALUE>(37), VK_E_KEY_RELEASE);
         },
         "WEB_EmuRemoteKeyAPI",
         {"\"keyState\":2,", "\"keyCode\":37,"}},
        {"key state out of range",
         [&] {
             return web_.VirtualRemoteControlWithKeyValue(static_cast<tagVK_WEB_CTRL_KEYVALUE>(5),
                                                          static_cast<tagVK_WEB_CTRL_KEYSTATE>(5));
         },
         "WEB_EmuRemoteKeyAPI",
         {"\"keyState\":0,", "\"keyCode\":5,"}},
        {"edit box, 192 characters",
         [&] { return web_.SendEditContent(edit); },
         "WEB_SetEditboxStringAPI",
         {"\"szCommStr\":\"" + edit + "\""}},
        {"speaker volume query", [&] { return web_.GetSpeakerInitVolume(); }, "WEB_InitAudioCtrlParamsAPI", {}},
    };
    for (const Posted& p : posted) {
        SCOPED_TRACE(p.label);
        // Several rows share an action, so the body is picked by its number. The third volume row
        // finds two earlier requests and waits for the third, not for an old body.
        const int before = terminal_->count(p.action);
        ASSERT_TRUE(p.request());
        const std::string body = Body(p.action, before + 1);
        for (const std::string& part : p.body) EXPECT_NE(std::string::npos, body.find(part)) << body;
    }
    // The answer to the volume query comes back through the message pump, so it is awaited and not
    // expected at once.
    ASSERT_TRUE(Until([&] { return signals_.Count("Volume") == 1; }));
    EXPECT_EQ("Volume 1 10", signals_.Last("Volume")) << "the fake terminal's volume";

    // Refused arguments reach nobody.
    const size_t requests = Posts();
    EXPECT_FALSE(web_.SendEditContent(""));
    EXPECT_FALSE(web_.SendEditContent(std::string(193, 'e')));
    // Command 18 was accepted in the table, so 19 and -1 lie just outside the range. The last call
    // uses the valid command 0, which leaves the state of 3 as the only reason to refuse.
    EXPECT_FALSE(web_.CameraControl(static_cast<tagVK_WEB_CTRL_CAMCTRL_COMMAND>(19), VK_E_CAM_LOCAL));
    EXPECT_FALSE(web_.CameraControl(static_cast<tagVK_WEB_CTRL_CAMCTRL_COMMAND>(-1), VK_E_CAM_LOCAL));
    EXPECT_FALSE(web_.CameraControl(static_cast<tagVK_WEB_CTRL_CAMCTRL_COMMAND>(0),
                                    static_cast<tagVK_WEB_CTRL_CAMCTRL_STATE>(3)));
    // A valid request serves as a marker. Posts arrive with a delay, so counting right after the
    // refusals would prove little; once this second WEB_OpenMicAPI has arrived, the total may have
    // grown by one only.
    EXPECT_TRUE(web_.MicControl(true));
    Body("WEB_OpenMicAPI", 2);
    EXPECT_EQ(requests + 1, Posts()) << "only the microphone request arrived";

    EXPECT_TRUE(web_.CloseVirtualRemoteControlChannel(address_));
    ASSERT_TRUE(Until([&] { return signals_.Count("Close") == 1; }));
    EXPECT_EQ("Close 1 0", signals_.Last("Close"));
    EXPECT_EQ(1, terminal_->count("WEB_LogoutAPI"));

    // The pump is shut down before the logs are searched, so that what it writes while stopping is
    // covered too.
    pump_.QX_KeltoFrameUnInit();
    pumptest::ExpectNoSecretInLogs({config_.password});
}

}  // namespace

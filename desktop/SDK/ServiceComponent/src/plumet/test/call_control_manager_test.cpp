// The call control manager: the call response with its defaults and a remote name with markup (as the pump writes
// it), the hand-off to the observer, and, against the fake terminal's web interface through the real projection
// client, what each request posts; numbers and digits that do not fit are refused and post nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "web_channel_fixture.h"

namespace {

using davo::framework::MsgItem;
using webtest::Item;

using CallControlManagerItems = webtest::Managers;
using CallControlManagerChannel = webtest::WebChannel;

// Wraps the fields in the root element. Doc("") still gives well-formed XML with no fields in it,
// which the table below keeps apart from text that is not XML at all.
std::string Doc(const std::string& children) { return "<Msg>" + children + "</Msg>"; }

TEST_F(CallControlManagerItems, TheCallResponseTakesItsDefaults) {
    struct Case {
        const char* label;
        std::string xml;
        std::string fired;
    };
    // The fired text lists success, error code, site handle, name, mic, chair, call state and aux
    // state. callresult 0 means success, so the first row starts with "Call 1 7 42". A field that
    // is missing or not a number takes its default: success 1, call state 3, the other numbers 0,
    // the name empty.
    const std::vector<Case> cases = {
        {"everything",
         Doc("<callresult>0</callresult><errorcode>7</errorcode><sitehandle>42</sitehandle>"
             "<remotename>Room 1</remotename><mic>1</mic><chair>1</chair><callstate>2</callstate>"
             "<auxstate>1</auxstate>"),
         "Call 1 7 42 [Room 1] 1 1 2 1"},
        {"failed call", Doc("<callresult>1</callresult>"), "Call 0 0 0 [] 0 0 3 0"},
        {"nothing", Doc(""), "Call 1 0 0 [] 0 0 3 0"},
        {"garbage", Doc("<callresult>no</callresult><sitehandle>x</sitehandle><callstate>?</callstate>"),
         "Call 1 0 0 [] 0 0 3 0"},
        {"not XML", "<<<&", "Call 1 0 0 [] 0 0 3 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The recorder is shared by the rows. Cleared here, the comparison with a one-element list
        // also proves that each response fires exactly once.
        signals_.Clear();
        EXPECT_TRUE(RunCall(davo::framework::MSGTYPE_CALL_RESPONSE, c.xml));
        EXPECT_EQ(std::vector<std::string>{c.fired}, signals_.All());
    }
}

TEST_F(CallControlManagerItems, ARemoteNameWithMarkupReadsBackUnchanged) {
    const std::string name = "<Board> & \"Room\" 'A' ]]> &amp;";
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT mail{};
    mail.success = 1;
    mail.mic = 1;
    mail.call_state = 4;
    mail.call_rsp_flag = 1;
    mail.call_response.call_result = 0;
    mail.call_response.site_num = 9;
    // Copies the name without a terminator; the zeroed mail supplies it, so the name has to stay
    // shorter than remote_name.
    std::memcpy(mail.call_response.remote_name, name.data(), name.size());
    MsgItem item = webtest::Convert(1004, 0, 0, &mail);
    ASSERT_EQ(davo::framework::MSGTYPE_CALL_RESPONSE, item.type);
    EXPECT_TRUE(call_.handle(item));
    // handle() queues a copy for the observer. HandleCallControlNotify takes that copy over, so no
    // delete follows here, unlike in the next test, which keeps its copy.
    MsgItem* copy = queue_.Take();
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(call_.HandleCallControlNotify(copy));
    EXPECT_EQ(std::vector<std::string>{"Call 1 0 9 [" + name + "] 1 0 4 0"}, signals_.All());
}

TEST_F(CallControlManagerItems, OnlyTheCallResponseIsHandledAndOnlyWhileObserved) {
    EXPECT_FALSE(call_.HandleCallControlNotify(nullptr));
    EXPECT_FALSE(RunCall(davo::framework::MSGTYPE_MAILBOX_DATA, Doc("<mic>1</mic>")));
    EXPECT_TRUE(signals_.All().empty());

    MsgItem item;
    item.type = davo::framework::MSGTYPE_CALL_RESPONSE;
    // An observer that answers false has still been given the item: handle() passes the answer on,
    // and the copy in the queue is the test's to delete.
    queue_.answer = false;
    EXPECT_FALSE(call_.handle(item)) << "the observer's answer";
    MsgItem* copy = queue_.Take();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(item.sno, copy->sno);
    delete copy;
    // Without an observer handle() answers true and queues nothing, so the item counts as dealt
    // with.
    call_.DisconObserver();
    EXPECT_TRUE(call_.handle(item));
    EXPECT_EQ(nullptr, queue_.Take());
    EXPECT_TRUE(signals_.All().empty());
}

TEST_F(CallControlManagerChannel, PostsEachRequestAndRefusesWhatDoesNotFit) {
    ASSERT_NO_FATAL_FAILURE(StartTerminal(2));
    // A skip inside StartTerminal returns from that helper alone and is no fatal failure, so the
    // test has to leave by itself.
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Open());

    // The longest number and digits that are accepted; one character more of either, 192 and 65,
    // is refused below.
    const std::string number(191, '7');
    const std::string digits(64, '9');
    struct Posted {
        const char* label;
        std::function<bool()> request;
        const char* action;
        std::string part;
    };
    // The handle 4000000000 is above the signed 32-bit range and shows that handles are written
    // unsigned. EndConf takes no argument, so its row looks for the token field alone.
    const std::vector<Posted> posted = {
        {"call, 191 characters", [&] { return call_.Call(number); }, "WEB_CallNumberAPI",
         "\"szNumber\":\"" + number + "\""},
        {"second dial, 64 digits", [&] { return call_.SecondDial(digits); }, "WEB_SendAuthConfPswdAPI",
         "\"Password\":\"" + digits + "\""},
        {"cancel", [&] { return call_.CancelCall(4000000000u); }, "WEB_CancelCallAPI", "\"ucSiteHandle\":4000000000"},
        {"hang up", [&] { return call_.HangUpCall(3); }, "WEB_HangupCallAPI", "\"ucSiteHandle\":3"},
        {"end conference", [&] { return call_.EndConf(); }, "WEB_EndConfAPI", "acCSRFToken"},
    };
    for (const Posted& p : posted) {
        SCOPED_TRACE(p.label);
        ASSERT_TRUE(p.request());
        const std::string body = Body(p.action);
        EXPECT_NE(std::string::npos, body.find(p.part)) << body;
    }

    const size_t requests = Posts();
    EXPECT_FALSE(call_.Call(""));
    EXPECT_FALSE(call_.Call(std::string(192, '7')));
    EXPECT_FALSE(call_.Call(std::string(300, '7')));
    EXPECT_FALSE(call_.SecondDial(""));
    EXPECT_FALSE(call_.SecondDial(std::string(65, '9')));
    // An accepted request after the refused ones serves as a marker: once it has arrived and the
    // count has grown by one, none of the five refused calls can have posted.
    EXPECT_TRUE(call_.EndConf());
    Body("WEB_EndConfAPI", 2);
    EXPECT_EQ(requests + 1, Posts()) << "only the second end-conference request arrived";

    // The pump ends before the logs are searched, so lines written on its way down are covered
    // too. The second-dial digits count as a secret.
    pump_.QX_KeltoFrameUnInit();
    pumptest::ExpectNoSecretInLogs({digits});
}

}  // namespace

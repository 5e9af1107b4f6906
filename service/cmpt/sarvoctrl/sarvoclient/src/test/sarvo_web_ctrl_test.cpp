// The web control channel and its operations against the fake terminal's web interface: the request frame byte for
// byte, the session in a cookie or in the body, the log-in and its faults, the keep-alive and its give-up, the
// twelve operations, the waiting ones and their answers, reconnection, answers nobody waits for, and no secret in
// the logs. The answer readers are also run on their own over tables of answers.

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sarvo_test_support.h"
#include "sarvo_trust.h"
#include "sarvo_web_ctrl_internal.h"
#include "sarvoclient/sarvo_web_ctrl.h"
#include "testkit/fake_terminal_web.h"
#include "testkit/tempdir.h"
#include "testkit/tls_server.h"

namespace {

using sarvotest::Events;
using sarvotest::OpenDescriptors;
using velkaro::testkit::FakeMailbox;
using velkaro::testkit::FakeTerminalWeb;
using velkaro::testkit::FakeTerminalWebConfig;
using velkaro::testkit::HttpRequest;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsTestPki;

// The names of the request's headers, in order, as they arrived.
std::vector<std::string> HeaderNames(const HttpRequest& r) {
    // Repeated headers stay in the list and nothing is sorted, so positions in the result can
    // stand for the order on the wire.
    std::vector<std::string> out;
    for (const auto& h : r.headers) out.push_back(h.first);
    return out;
}

// The position of name in names, or -1.
int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    // Letter case is ignored, as HTTP header names are case-insensitive, and the first match wins.
    // A missing name gives -1, which is lower than any real position, so an order check must first
    // rule -1 out for its leftmost header.
    for (size_t i = 0; i < names.size(); ++i) {
        if (strcasecmp(names[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    }
    return -1;
}

// Fixture for the tests that drive a running client against a fake terminal. The client's calls
// report through events, so the helpers turn a call and its event into one synchronous step and
// return the event's result. Events pile up in one shared log during a test, which is why each
// helper counts before it calls.
class WebControl : public sarvotest::TerminalClientTest {
protected:
    void SetUp() override {
        // The first value limits how long an operation waits for the terminal's answer, and the
        // second limits the wait for the right to send a request, both in milliseconds. The waits
        // are set before the client starts. A test that needs other limits calls this again in its
        // body.
        WebCtrlSetWaits(5000, 1000, 5);
        StartClient(3);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early and skips the test's own clearing of the hook.
        // Clearing it here, before the client stops, keeps a leftover hook from holding up the
        // stop or the next test.
        WebCtrlSetAnswerHook(nullptr);
        StopClient();
        WebCtrlSetWaits(5000, 1000, 100);
    }
    // The ASSERT sits in a helper that returns void, so a failure ends this helper and marks the
    // test failed, but the test body still runs on.
    void SetTick(uint32_t ms) { ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_WEBCONTINUE_TIMER, &ms)); }
    tagSARVO_S_WEB_CTRL_CHN Channel(int port, const std::string& password = "CtrlSession0123",
                                    const std::string& address = "127.0.0.1") {
        // The record starts zeroed and snprintf ends each text with a null, cutting one that is
        // too long for its field. The user name here must match the "api" that the log-in body is
        // compared with.
        tagSARVO_S_WEB_CTRL_CHN chn{};
        std::snprintf(chn.user_name, sizeof chn.user_name, "api");
        std::snprintf(chn.user_pwd, sizeof chn.user_pwd, "%s", password.c_str());
        chn.ctrl_port = static_cast<uint32_t>(port);
        std::snprintf(chn.ctrl_addr, sizeof chn.ctrl_addr, "%s", address.c_str());
        return chn;
    }
    // Opens and returns event 1000's result.
    uint32_t Open(const FakeTerminalWeb& terminal, const std::string& password = "CtrlSession0123") {
        // Events from earlier opens in the same test stay in the log. With two of them there,
        // before is 2, the wait is for a third, and events[2] is the answer to this open.
        size_t before = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS).size();
        tagSARVO_S_WEB_CTRL_CHN chn = Channel(terminal.port(), password);
        EXPECT_EQ(SARVO_OK, kelto_sarvo_web_ctrl_create_channel(&chn));
        EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS, before + 1, 20000));
        auto events = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS);
        // 0xDEAD stands in when no event came in time. It matches none of the expected results, so
        // the caller's comparison fails cleanly instead of reading past the end of the list.
        return events.size() > before ? events[before].param1 : 0xDEADu;
    }
    uint32_t Close() {
        size_t before = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS).size();
        // The record is left all zero: closing names no address or user, and the tests still
        // expect 0 for an open channel. Closing without an open channel also produces the event,
        // with 1 as its result.
        tagSARVO_S_WEB_CTRL_CHN chn{};
        EXPECT_EQ(SARVO_OK, kelto_sarvo_web_ctrl_close_channel(&chn));
        EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS, before + 1, 20000));
        auto events = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS);
        return events.size() > before ? events[before].param1 : 0xDEADu;
    }
    // Runs an operation and returns its event 1002 (operation, result).
    sarvotest::Event Opr(uint32_t opr, const void* data, uint32_t size) {
        size_t before = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT).size();
        EXPECT_EQ(SARVO_OK, kelto_sarvo_web_ctrl_api(opr, data, size));
        EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT, before + 1, 20000));
        auto events = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT);
        return events.size() > before ? events[before] : sarvotest::Event{0xDEAD, 0xDEAD, 0xDEAD, false, {}};
    }
};

using WebControlChannel = WebControl;
using WebControlOperation = WebControl;

// The fake terminal hands out this token at log-in, and the expected request bodies are built from
// it. The next constant spells it out again, so the two must be changed together.
const char kToken[] = "Tok3nCSRF0123456789";
const char kCsrfBody[] = "{\"acCSRFToken\":\"Tok3nCSRF0123456789\"}";

// Follows one channel through its whole life: session request, log-in, one operation, log-out, and
// an operation after the close. The session id and the CSRF token gained in the first two steps
// must show up in the later requests.
TEST_F(WebControlChannel, OpensWithACookieSessionAndFramesEveryRequestExactly) {
    FakeTerminalWebConfig config;
    FakeTerminalWeb terminal(*identity_, config);
    ASSERT_EQ(0u, Open(terminal));
    // All three connections must already stand when the open reports 0, so the count is read
    // without polling.
    EXPECT_EQ(3, terminal.connections());
    auto session = terminal.requestsOf("WEB_RequestSessionID");
    ASSERT_EQ(1u, session.size());
    EXPECT_EQ("POST", session[0].method);
    EXPECT_EQ("/action.cgi?ActionID=WEB_RequestSessionID", session[0].target);
    EXPECT_EQ("HTTP/1.1", session[0].version);
    EXPECT_TRUE(session[0].body.empty());
    // header() is also expected to be empty here, so presence is checked on its own: the header
    // has to be there with no value, not be left out.
    EXPECT_TRUE(session[0].hasHeader("SessionID")) << "before the session answer the empty id is sent";
    EXPECT_EQ("", session[0].header("SessionID"));

    auto login = terminal.requestsOf("WEB_RequestCertificate");
    ASSERT_EQ(1u, login.size());
    EXPECT_EQ("{\"user\":\"api\",\"password\":\"CtrlSession0123\"}", login[0].body);
    // The order is checked as a chain. X-Requested-With must be at 0 or later, and each following
    // header must be strictly behind the one before. A missing header would have position -1 and
    // break the chain, so the other three need no presence check of their own.
    auto names = HeaderNames(login[0]);
    int xrw = IndexOf(names, "X-Requested-With");
    int type = IndexOf(names, "Content-Type");
    int user = IndexOf(names, "WebUser");
    int cookie = IndexOf(names, "cookie");
    ASSERT_GE(xrw, 0);
    EXPECT_LT(xrw, type);
    EXPECT_LT(type, user);
    EXPECT_LT(user, cookie);
    // The id travels in one place at a time. With a cookie session it is in the cookie header, and
    // the SessionID header of the first request must be gone.
    EXPECT_EQ(-1, IndexOf(names, "SessionID"));
    EXPECT_EQ(-1, IndexOf(names, "TermType")) << "every header the client held is removed first";
    EXPECT_EQ("XMLHttpRequest", login[0].header("X-Requested-With"));
    EXPECT_EQ("application/octet-stream", login[0].header("Content-Type"));
    EXPECT_EQ("SarvoClient", login[0].header("WebUser"));
    EXPECT_EQ("SessionID=" + config.sessionId, login[0].header("cookie"));
    EXPECT_EQ(std::to_string(login[0].body.size()), login[0].header("Content-Length"));

    uint32_t on = 1;
    auto e = Opr(SARVO_E_WEB_CTRL_MIC, &on, sizeof on);
    EXPECT_EQ(0u, e.param1);
    EXPECT_EQ(0u, e.param2);
    // The operation's result can arrive before the terminal has recorded the request, so the count
    // is polled. Reading requestsOf() straight away could find an empty list.
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.count("WEB_OpenMicAPI") == 1; }));
    auto mic = terminal.requestsOf("WEB_OpenMicAPI");
    ASSERT_EQ(1u, mic.size());
    EXPECT_EQ(kCsrfBody, mic[0].body);
    EXPECT_EQ("SessionID=" + config.sessionId, mic[0].header("cookie"));

    EXPECT_EQ(0u, Close());
    auto logout = terminal.requestsOf("WEB_LogoutAPI");
    ASSERT_EQ(1u, logout.size());
    EXPECT_EQ(kCsrfBody, logout[0].body);
    // Close() waits for the close event alone. The terminal's answer to the log-out has an event
    // of its own and needs its own wait before it is read.
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_LOGOUT_RESP));
    auto answer = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_LOGOUT_RESP)[0];
    EXPECT_EQ(1u, answer.param1);
    // Closed: an operation finds no open channel and reports 1.
    EXPECT_EQ(1u, Opr(SARVO_E_WEB_CTRL_END_CONF, nullptr, 0).param2);
}

TEST_F(WebControlChannel, SessionIdFromTheBodyTravelsInTheSessionIdHeader) {
    struct Case {
        const char* name;
        const char* setCookie;  // extra header of the session answer
    };
    // In each row the terminal puts the session id in its answer's body, and the extra header must
    // not distract the client. In the second row the cookie offers "Other", but no ';' ends it, so
    // the header of the log-in must carry config.sessionId.
    const Case cases[] = {
        {"no cookie", ""},
        {"a cookie without ';' is not taken", "Set-Cookie: SessionID=Other\r\n"},
        {"another cookie", "Set-Cookie: lang=en; path=/\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new terminal and closes its channel at the end, so requestsOf() sees a
        // single log-in and no session is carried into the next row.
        FakeTerminalWebConfig config;
        config.cookieSession = false;
        FakeTerminalWeb terminal(*identity_, config);
        terminal.setExtraHeaders("WEB_RequestSessionID", c.setCookie);
        ASSERT_EQ(0u, Open(terminal));
        auto login = terminal.requestsOf("WEB_RequestCertificate");
        ASSERT_EQ(1u, login.size());
        EXPECT_EQ(config.sessionId, login[0].header("SessionID"));
        EXPECT_FALSE(login[0].hasHeader("cookie"));
        EXPECT_EQ(0u, Close());
    }
}

// Each row spoils one step of the log-in and names the result the open must report. Where the
// terminal gives an error id, that id is the result, such as 14 or 7; otherwise it is a code of
// the client's own.
TEST_F(WebControlChannel, FaultyLogInAnswersFailTheOpenAndKeepNothing) {
    struct Case {
        // An empty action leaves the terminal's answers as they are. The wrong password row uses
        // this, so there the refusal comes from the terminal's own password check.
        const char* name;
        const char* action;
        std::string body;
        std::string header;
        uint32_t expected;
        const char* statusLine = nullptr;  // of the action's answer, when not 200
    };
    // 130 characters are past the longest id the client accepts, which the session reader's test
    // puts at 117.
    const std::string longId(130, 'x');
    const Case cases[] = {
        {"wrong password", "", "", "", 3},
        {"locked", "WEB_RequestCertificate", FakeTerminalWeb::GeneralAnswer(0, 14), "", 14},
        {"exception", "WEB_RequestCertificate", "{\"success\":0,\"exception\":{\"id\":7,\"code\":0}}", "", 7},
        {"no error id", "WEB_RequestCertificate", "{\"success\":0}", "", 1},
        {"no success prefix", "WEB_RequestCertificate", "{\"ok\":1}", "", 1},
        {"short answer", "WEB_RequestCertificate", "{\"success\":1,\"data\":\"\"}", "", 2},
        {"token without backslash", "WEB_RequestCertificate", "{\"success\":1,\"data\":\"{\\\"acCSRFToken\":1234567}",
         "", 1},
        {"token too long", "WEB_RequestCertificate", FakeTerminalWeb::LoginAnswer(std::string(120, 'T')), "", 2},
        {"session id too long", "WEB_RequestSessionID", "{\"success\":1}",
         "Set-Cookie: SessionID=" + longId + "; path=/\r\n", 2},
        {"no session at all", "WEB_RequestSessionID", "{\"success\":0,\"exception\":{\"id\":0,\"code\":0}}", "", 13},
        // A refused status in front of what would be a session (its cookie) or a log-in: neither is taken.
        {"session refused by its status", "WEB_RequestSessionID", "{\"success\":1}",
         "Set-Cookie: SessionID=CtrlSession0123; path=/\r\n", 33, "HTTP/1.1 403 Forbidden"},
        {"log-in refused by its status", "WEB_RequestCertificate", FakeTerminalWeb::LoginAnswer("T0k3n"), "", 2,
         "HTTP/1.1 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminalWebConfig config;
        // The terminal's own session cookie is switched off in the rows that fake the session
        // answer. Otherwise that cookie could supply a good session id and the faulty answer would
        // go unnoticed. The log-in rows keep it, so that they get as far as the log-in.
        config.cookieSession = c.header.empty() && std::string(c.action) != "WEB_RequestSessionID";
        FakeTerminalWeb terminal(*identity_, config);
        if (*c.action != '\0') terminal.setAnswer(c.action, c.body);
        if (!c.header.empty()) terminal.setExtraHeaders(c.action, c.header);
        if (c.statusLine != nullptr) terminal.setStatusLine(c.action, c.statusLine);
        // The row is picked by its name, so renaming "wrong password" in the table without
        // changing this line would send the right password and break the row.
        EXPECT_EQ(c.expected, Open(terminal, std::string(c.name) == "wrong password" ? "nope" : "CtrlSession0123"));
        // Nothing was kept: the channel is closed (no keep-alive, the next operation finds no channel).
        EXPECT_EQ(1u, Opr(SARVO_E_WEB_CTRL_END_CONF, nullptr, 0).param2);
        // The client would ask for the mailbox if it believed a channel was open, so a count of
        // zero shows that no keep-alive was started.
        EXPECT_EQ(0, terminal.count("WEB_GetMailboxDataAPI"));
    }
}

TEST_F(WebControlChannel, PasswordQuotesBackslashesAndControlCharactersAreEscaped) {
    const std::string password = "a\"b\\c\x01z";
    FakeTerminalWebConfig config;
    config.password = password;
    FakeTerminalWeb terminal(*identity_, config);
    ASSERT_EQ(0u, Open(terminal, password));
    auto login = terminal.requestsOf("WEB_RequestCertificate");
    ASSERT_EQ(1u, login.size());
    EXPECT_EQ("{\"user\":\"api\",\"password\":\"a\\\"b\\\\c\\u0001z\"}", login[0].body);
    // The terminal decodes the body again, so this proves that the escaped form is valid JSON and
    // gives back the very same bytes, beyond matching the expected text.
    EXPECT_EQ(password, terminal.lastPassword());
    EXPECT_EQ(0u, Close());
    std::string logs = Logs();
    EXPECT_EQ(std::string::npos, logs.find("CtrlSession0123"));
    EXPECT_EQ(std::string::npos, logs.find(kToken)) << "the CSRF token never reaches a log";
}

TEST_F(WebControlChannel, UnreachableTerminalFailsTheOpen) {
    // A port nobody listens on.
    tagSARVO_S_WEB_CTRL_CHN chn = Channel(1, "x");
    ASSERT_EQ(SARVO_OK, kelto_sarvo_web_ctrl_create_channel(&chn));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS, 1, 20000));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS)[0].param1);
    EXPECT_EQ(1u, Close()) << "a channel that never opened closes with 1";
}

// The impostor answers on another port of the terminal's address with another certificate: the terminal's pin
// holds there too.
TEST_F(WebControlChannel, ChangedCertificateFailsTheOpenBeforeThePasswordTravels) {
    // A first open and close with the genuine certificate is needed to make the client store a
    // pin. Without it the second terminal would be the first one seen at this address, and there
    // would be nothing to compare its certificate with.
    FakeTerminalWeb first(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(first));
    EXPECT_EQ(0u, Close());
    const std::string pins = velkaro::testkit::readFile(dir_.file("pins"));
    // rfind() with position 0 can match only at the start, so this is a prefix test. The pin is
    // filed under the address without a port, which is why it also applies to the second
    // terminal's port.
    ASSERT_EQ(0u, pins.rfind("127.0.0.1 ", 0)) << pins;
    FakeTerminalWeb impostor(*other_, FakeTerminalWebConfig{});
    EXPECT_EQ(SARVO_ERR_PEER_CERT, Open(impostor));
    EXPECT_TRUE(impostor.requests().empty()) << "nothing goes to a terminal whose certificate changed";
    // The file must be the same byte for byte: a refused certificate neither replaces the pin nor
    // adds a line.
    EXPECT_EQ(pins, velkaro::testkit::readFile(dir_.file("pins")));
}

// The mailbox is filled with values that differ from each other where possible, so that a field
// copied from the wrong place shows up in the event's record.
TEST_F(WebControlChannel, KeepAliveReportsTheMailboxState) {
    SetTick(20);
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    FakeMailbox mailbox;
    mailbox.mic = 1;
    mailbox.chair = 1;
    mailbox.callState = 2;
    // 0x81 has its highest and lowest bits set, and share_flag is expected to be 1, so the record
    // carries a flag and not the raw byte.
    mailbox.stateBit2 = 0x81;
    // A message of another kind is put in with the call's answer. The reader must pass over it and
    // still find result 5, site 9 and resource 77.
    mailbox.otherMessages = {"MSG_OTHER"};
    mailbox.callResult = 5;
    mailbox.siteNum = 9;
    mailbox.resId = 77;
    terminal.setMailbox(mailbox);
    ASSERT_EQ(0u, Open(terminal));
    // Waiting for three events shows that the keep-alive repeats, and that one answer does not end
    // it.
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT, 3));
    auto e = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT)[0];
    // The size is asserted before the copy, since memcpy would otherwise read past the event's
    // data. Copying into a local record also avoids relying on the alignment of the byte buffer.
    ASSERT_EQ(sizeof(tagSARVO_S_WEB_CTRL_MAIL_CONTENT), e.data.size());
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT m;
    std::memcpy(&m, e.data.data(), sizeof m);
    EXPECT_EQ(1u, m.success);
    EXPECT_EQ(1u, m.mic);
    EXPECT_EQ(1u, m.chair);
    EXPECT_EQ(2u, m.call_state);
    EXPECT_EQ(1u, m.share_flag);
    EXPECT_EQ(1u, m.call_rsp_flag);
    EXPECT_EQ(5u, m.call_response.call_result);
    EXPECT_EQ(9u, m.call_response.site_num);
    EXPECT_EQ(77u, m.call_response.resource_id);
    auto keep = terminal.requestsOf("WEB_GetMailboxDataAPI");
    ASSERT_FALSE(keep.empty());
    EXPECT_EQ(kCsrfBody, keep[0].body);
    EXPECT_EQ(0u, Close());
    // This event announces the give-up, so it must be absent when the terminal answered throughout
    // and the channel was closed by request.
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS).empty());
}

TEST_F(WebControlChannel, FailedMailboxAnswerStillReportsItsErrorId) {
    SetTick(20);
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    // The id and the code differ on purpose: 42 has to arrive in error_id, and a reader that took
    // the code would deliver 1.
    terminal.setAnswer("WEB_GetMailboxDataAPI", "{\"success\":0,\"error\":{\"id\":42,\"code\":1}}");
    ASSERT_EQ(0u, Open(terminal));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT, 2));
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT m;
    std::memcpy(&m, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT)[0].data.data(), sizeof m);
    EXPECT_EQ(0u, m.success);
    EXPECT_EQ(42u, m.error_id);
    EXPECT_EQ(0u, Close());
}

TEST_F(WebControlChannel, SilentTerminalClosesTheChannelOnTheThirtiethTick) {
    SetTick(20);
    // The wait for the right to send is cut from 1000 to 20 ms, the length of one tick. With the
    // mailbox silent, each tick then soon runs into its limit. Thirty ticks of 20 ms make about
    // 0.6 seconds, so the 20 seconds allowed below are a generous ceiling.
    WebCtrlSetWaits(5000, 20, 5);
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(terminal));
    // Silence covers the mailbox request alone. The other requests are still answered, so the
    // channel can log out properly when it gives up.
    terminal.setSilent("WEB_GetMailboxDataAPI", true);
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS, 1, 20000));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS, 1, 20000));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS)[0].param1);
    EXPECT_EQ(1, terminal.count("WEB_LogoutAPI"));
    // Three request-right time-outs in a row give the right back: the channel asked the mailbox more than once.
    EXPECT_GE(terminal.count("WEB_GetMailboxDataAPI"), 2);
    // Giving up must be announced once. Ticks that were still due when the channel closed may not
    // report it again.
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS).size());
}

TEST_F(WebControlChannel, OpenAndCloseTwoHundredTimesKeepsDescriptorsFlat) {
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    int baseline = 0;
    for (int i = 0; i < 200; ++i) {
        uint32_t opened = Open(terminal);
        if (opened != 0) {
            // The result code alone says little about a failure in, say, cycle 150, so the message
            // carries the last 6000 bytes of the two logs. The length is compared first because
            // subtracting 6000 from a shorter log would wrap around.
            std::string logs = velkaro::testkit::readFile(dir_.file("kelto_sarvoclient_control.log")) +
                               velkaro::testkit::readFile(dir_.file("kelto_sarvoclient_http.log"));
            FAIL() << "cycle " << i << ": " << opened << "\n" << logs.substr(logs.size() > 6000 ? logs.size() - 6000 : 0);
        }
        ASSERT_EQ(0u, Close()) << "cycle " << i;
        // The baseline is taken after twenty cycles, when descriptors that are opened once and
        // kept are already counted. The remaining 180 cycles may then add no more than three.
        if (i == 19) baseline = OpenDescriptors();
    }
    // The fake terminal closes its side of the last connections on its own threads, later on a busy machine; a
    // leak of one descriptor a cycle would be 180 above the baseline.
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return OpenDescriptors() <= baseline + 3; }, 10000))
        << OpenDescriptors() << " descriptors against " << baseline << " at cycle 20";
    EXPECT_EQ(200, terminal.count("WEB_LogoutAPI"));
}

// Ten of the twelve operations are in the table. Numbers 5 and 7 are missing because they wait for
// the terminal's answer and have their own test.
TEST_F(WebControlOperation, EveryOperationSendsItsActionAndBody) {
    struct Case {
        uint32_t opr;
        std::vector<uint32_t> words;
        std::string text;  // a text operation's data instead of words
        const char* action;
        std::string body;
    };
    // The end of a body that has fields of its own: it starts with the comma after them and closes
    // the object. Operations without fields send the token alone, so their rows write the body out
    // in full.
    const std::string t = std::string(",\"acCSRFToken\":\"") + kToken + "\"}";
    // Numbers go out in decimal, so key 0x1F is expected as 31. The camera action is signed: -3 is
    // passed as the word 0xFFFFFFFD and must come out as -3 again. The first camera word is sent
    // as a name, with 0 giving localCam and 2 giving RemoteCam.
    const Case cases[] = {
        {0, {0}, "", "WEB_CloseMicAPI", std::string("{\"acCSRFToken\":\"") + kToken + "\"}"},
        {0, {1}, "", "WEB_OpenMicAPI", std::string("{\"acCSRFToken\":\"") + kToken + "\"}"},
        {1, {1, 15}, "", "WEB_SetSpeakVolumeAPI", "{\"speaker\":1,\"speakerValue\":15" + t},
        {2, {2, 0x1F}, "", "WEB_EmuRemoteKeyAPI", "{\"keyState\":2,\"keyCode\":31" + t},
        {3, {}, "he said \"hi\\\"", "WEB_SetEditboxStringAPI", "{\"szCommStr\":\"he said \\\"hi\\\\\\\"\"" + t},
        {4, {}, "", "WEB_EnterCamControlAPI", std::string("{\"acCSRFToken\":\"") + kToken + "\"}"},
        {6, {12}, "", "WEB_HangupCallAPI", "{\"ucSiteHandle\":12" + t},
        {8, {0, static_cast<uint32_t>(-3), 4, 5}, "", "WEB_CtrlCameraOpeateAPI",
         "{\"camState\":\"localCam\",\"camAction\":-3,\"camPos\":4,\"camSrc\":5" + t},
        {8, {2, 1, 0, 0}, "", "WEB_CtrlCameraOpeateAPI",
         "{\"camState\":\"RemoteCam\",\"camAction\":1,\"camPos\":0,\"camSrc\":0" + t},
        {9, {}, "12#34", "WEB_SendAuthConfPswdAPI", "{\"Password\":\"12#34\"" + t},
        {10, {99}, "", "WEB_CancelCallAPI", "{\"ucSiteHandle\":99" + t},
        {11, {}, "", "WEB_EndConfAPI", std::string("{\"acCSRFToken\":\"") + kToken + "\"}"},
    };
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(terminal));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + std::string(" ") + c.body);
        // Some actions occur in more than one row, as the camera does. The count taken before the
        // call is therefore also the index of this row's request.
        size_t before = terminal.requestsOf(c.action).size();
        sarvotest::Event e;
        if (!c.text.empty()) {
            // The size of a text includes its terminating null, hence the + 1. A table of words is
            // passed as its size in bytes, four for each word.
            e = Opr(c.opr, c.text.c_str(), static_cast<uint32_t>(c.text.size() + 1));
        } else if (c.words.empty()) {
            e = Opr(c.opr, nullptr, 0);
        } else {
            e = Opr(c.opr, c.words.data(), static_cast<uint32_t>(c.words.size() * 4));
        }
        EXPECT_EQ(c.opr, e.param1);
        EXPECT_EQ(0u, e.param2);
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.requestsOf(c.action).size() > before; }));
        EXPECT_EQ(c.body, terminal.requestsOf(c.action)[before].body);
    }
    EXPECT_EQ(0u, Close());
    EXPECT_EQ(std::string::npos, Logs().find("12#34")) << "the second-dial digits are never logged";
}

TEST_F(WebControlOperation, RefusedOperationsReportTheirCode) {
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(terminal));
    // The log-in requests are already counted here, so the comparison after the loop covers what
    // the refused operations might have sent.
    size_t sent = terminal.requests().size();
    struct Case {
        const char* name;
        uint32_t opr;
        uint32_t value;
        uint32_t size;
        uint32_t event1;
        uint32_t result;
    };
    // The last valid operation is 11. Number 12 is refused with 18, the same code as missing data,
    // while 0xFFFFFFFF counts as negative and gets 30. A microphone switch other than 0 or 1 gets
    // 34. The event repeats the number it was given, valid or not.
    const Case cases[] = {
        {"operation 12", 12, 0, 0, 12, 18},
        {"negative operation", 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 30},
        {"microphone switch 2", 0, 2, 4, 0, 34},
        {"microphone without data", 0, 0, 0, 0, 18},
        {"hang-up without data", 6, 0, 0, 6, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Opr(c.opr, c.size != 0 ? &c.value : nullptr, c.size);
        EXPECT_EQ(c.event1, e.param1);
        EXPECT_EQ(c.result, e.param2);
    }
    // Comparing the total number of requests also catches one sent under an unexpected action.
    EXPECT_EQ(sent, terminal.requests().size()) << "nothing is sent for a refused operation";
    EXPECT_EQ(0u, Close());
}

TEST_F(WebControlOperation, DataLongerThanTheRecordLeavesItZero) {
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(terminal));
    // Three words make 12 bytes, while the speaker's record has two words, 8 bytes. The data is
    // not cut to the first two: the record stays zero, and the operation is still sent and reports
    // 0. Callers therefore get no error for a wrong size here.
    uint32_t words[3] = {1, 15, 7};
    EXPECT_EQ(0u, Opr(SARVO_E_WEB_CTRL_SPEAKER, words, sizeof words).param2);
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.count("WEB_SetSpeakVolumeAPI") == 1; }));
    EXPECT_EQ(std::string("{\"speaker\":0,\"speakerValue\":0,\"acCSRFToken\":\"") + kToken + "\"}",
              terminal.requestsOf("WEB_SetSpeakVolumeAPI")[0].body);
    EXPECT_EQ(0u, Close());
}

TEST_F(WebControlOperation, TextsAreEscapedAndCutWholeAtTheirLimit) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // The limit of 192 counts escaped characters. After 191 plain ones a quote needs two more, 193
    // in all, so it is dropped; the 'y' behind it would fit but is dropped too, since the text
    // ends at the first character that does not fit. After 190 the quote ends exactly at 192 and
    // stays. A control character needs six, so 188 + 6 = 194 is too long.
    const Case cases[] = {
        {"plain", "hello", "hello"},
        {"quote and backslash", "a\"b\\", "a\\\"b\\\\"},
        {"control character", "a\tb", "a\\u0009b"},
        {"192 plain characters", std::string(200, 'x'), std::string(192, 'x')},
        {"pair crossing the limit dropped", std::string(191, 'x') + "\"y", std::string(191, 'x')},
        {"pair ending at the limit kept", std::string(190, 'x') + "\"y", std::string(190, 'x') + "\\\""},
        {"control escape crossing the limit", std::string(188, 'x') + "\x01", std::string(188, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte more than the limit leaves room for the terminating null when the text uses all
        // 192 characters.
        char out[SARVO_WEB_OPR_TEXT_MAX + 1];
        WebCtrlTransferString(c.in.c_str(), out, sizeof out);
        EXPECT_EQ(c.out, out);
    }
}

TEST_F(WebControlOperation, SpeakerVolumeAndCallNumberWaitForTheTerminalsAnswer) {
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    terminal.setVolume(12);
    ASSERT_EQ(0u, Open(terminal));
    auto e = Opr(SARVO_E_WEB_CTRL_SPEAKER_VOLUME, nullptr, 0);
    EXPECT_EQ(7u, e.param1);
    EXPECT_EQ(0u, e.param2);
    // No wait is needed: Opr() returns after the result's event, and the answer's event has to be
    // in the log by then. Adding a WaitFor here would hide a wrong order.
    ASSERT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME).size()) << "1005 comes before 1002";
    auto v = Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME)[0];
    EXPECT_EQ(1u, v.param1);
    EXPECT_EQ(12u, v.param2);

    // The quotes are part of the number, so sizeof is 7: six characters and the null. They must
    // arrive escaped in szNumber.
    const char number[] = "\"1234\"";
    e = Opr(SARVO_E_WEB_CTRL_CALL_NUMBER, number, sizeof number);
    EXPECT_EQ(5u, e.param1);
    EXPECT_EQ(0u, e.param2);
    ASSERT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP).size());
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP)[0].param1);
    EXPECT_EQ(std::string("{\"szNumber\":\"\\\"1234\\\"\",\"acCSRFToken\":\"") + kToken + "\"}",
              terminal.requestsOf("WEB_CallNumberAPI")[0].body);
    // A refused call carries the terminal's error id.
    terminal.setAnswer("WEB_CallNumberAPI", FakeTerminalWeb::GeneralAnswer(0, 61, 2));
    // The error id reaches the caller twice, as the operation's result and as param2 of the
    // answer's event.
    e = Opr(SARVO_E_WEB_CTRL_CALL_NUMBER, number, sizeof number);
    EXPECT_EQ(61u, e.param2);
    ASSERT_EQ(2u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP).size());
    EXPECT_EQ(61u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP)[1].param2);
    // Session requests after the waits still get their right: the log-out is answered.
    EXPECT_EQ(0u, Close());
}

// The answer's event is emitted before the waiting operation is released, so a caller holding the operation's
// result may read the answer at once. The hook holds the answer thread just before that event: released first,
// the operation would report its result meanwhile.
TEST_F(WebControlOperation, TheAnswersEventComesBeforeTheOperationsResult) {
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    terminal.setVolume(9);
    // The channel is opened before the hook is installed, so that the open runs without the hook's
    // delay.
    ASSERT_EQ(0u, Open(terminal));
    const char number[] = "1234";
    const struct {
        const char* name;
        uint32_t opr;
        const void* data;
        uint32_t size;
        uint32_t answer;
    } cases[] = {
        {"speaker volume", SARVO_E_WEB_CTRL_SPEAKER_VOLUME, nullptr, 0, SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME},
        {"call number", SARVO_E_WEB_CTRL_CALL_NUMBER, number, sizeof number, SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP},
    };
    // Holds the answer thread until the result shows up, or for a while when nothing can report it before.
    WebCtrlSetAnswerHook([] {
        // With the right order no result can appear while the answer thread is held, so this runs
        // for its full 300 ms and its return value is of no interest. With the wrong order the
        // result would be logged first, and the order check below would see it.
        velkaro::testkit::eventually([] { return Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT).size() != 0; },
                                     300);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook waits for a result to appear in the log. Without this clearing, the result of
        // the first row would still be there in the second, the hook would return at once and the
        // row would prove nothing.
        Events::Get().Clear();
        EXPECT_EQ(0u, Opr(c.opr, c.data, c.size).param2);
        // The keep-alive's events may come in between: only these two are looked at.
        std::vector<uint32_t> order;
        for (const auto& e : Events::Get().All()) {
            if (e.id == c.answer || e.id == SARVO_E_C_EVT_WEB_CTRL_OPRRESULT) order.push_back(e.id);
        }
        EXPECT_EQ((std::vector<uint32_t>{c.answer, SARVO_E_C_EVT_WEB_CTRL_OPRRESULT}), order);
    }
    WebCtrlSetAnswerHook(nullptr);
    EXPECT_EQ(0u, Close());
}

TEST_F(WebControlOperation, LateAnswersAreDroppedAndOnlyTheExceptionIsReported) {
    // The operation waits 200 ms and the answer takes 600, so it gives up with 32 while the answer
    // is still on its way.
    WebCtrlSetWaits(200, 1000, 5);
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(terminal));
    terminal.setDelay("WEB_InitAudioCtrlParamsAPI", 600);
    auto e = Opr(SARVO_E_WEB_CTRL_SPEAKER_VOLUME, nullptr, 0);
    EXPECT_EQ(32u, e.param2);
    // About 400 ms of the delay are left when the operation gives up. Sleeping 800 ms makes sure
    // that the answer has come in before its event is looked for; checking at once would prove
    // nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME).empty()) << "the late answer is dropped";
    // A late exception answer is the one answer reported without a request.
    terminal.setAnswer("WEB_CallNumberAPI", "{\"success\":0,\"exception\":{\"id\":0,\"code\":0}}");
    terminal.setDelay("WEB_CallNumberAPI", 600);
    const char number[] = "5";
    EXPECT_EQ(32u, Opr(SARVO_E_WEB_CTRL_CALL_NUMBER, number, sizeof number).param2);
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        for (const auto& ev : Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT)) {
            // This report has 12 in the operation's place, one past the last valid number, so it
            // cannot be confused with the result of an operation that was asked for. The whole
            // list is searched because the results of the two given-up operations are in it as
            // well.
            if (ev.param1 == 12 && ev.param2 == 31) return true;
        }
        return false;
    }));
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP).empty());
    WebCtrlSetWaits(5000, 1000, 5);
    EXPECT_EQ(0u, Close());
}

// A request given up waiting is followed at once by the next one on the same connection: the late answer of the
// first is not taken for the second, which gets its own.
TEST_F(WebControlOperation, ALateAnswerIsNotTakenForTheNextRequest) {
    // When the first operation gives up after 300 ms, its answer is still about 400 ms away. The
    // second request's answer comes behind it, so under the same limit the second operation would
    // give up as well; that is why the limit is raised in between.
    WebCtrlSetWaits(300, 1000, 5);
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(terminal));
    terminal.setDelay("WEB_InitAudioCtrlParamsAPI", 700);
    EXPECT_EQ(32u, Opr(SARVO_E_WEB_CTRL_SPEAKER_VOLUME, nullptr, 0).param2) << "given up waiting";
    // Answered right away, but behind the first request's late answer: waited for long enough to get it.
    WebCtrlSetWaits(5000, 1000, 5);
    terminal.setAnswer("WEB_CallNumberAPI", FakeTerminalWeb::GeneralAnswer(0, 61, 2));
    const char number[] = "5";
    auto e = Opr(SARVO_E_WEB_CTRL_CALL_NUMBER, number, sizeof number);
    // The volume answer would bring a success and no error id. A result of 61 can come only from
    // the answer set for the call.
    EXPECT_EQ(61u, e.param2) << "the call's own answer, not the volume answer before it";
    ASSERT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP).size());
    EXPECT_EQ(61u, Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP)[0].param2);
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME).empty()) << "the late answer is dropped";
    EXPECT_EQ(0u, Close());
}

// The twenty operations are handed over without waiting for their results, so they queue up while
// ticks every 20 ms compete with them for the right to send. None may be lost, refused or
// overtaken.
TEST_F(WebControlOperation, TwoOperationsInARowAndKeepAliveTicksMeanwhile) {
    SetTick(20);
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(terminal));
    for (int i = 0; i < 20; ++i) {
        uint32_t key[2] = {0, static_cast<uint32_t>(i)};
        // The call is made directly, as Opr() would wait for each result and there would never be
        // two operations pending.
        ASSERT_EQ(SARVO_OK, kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_REMOTE_KEY, key, sizeof key));
    }
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT, 20, 20000));
    for (const auto& e : Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT)) EXPECT_EQ(0u, e.param2);
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.count("WEB_EmuRemoteKeyAPI") == 20; }));
    auto keys = terminal.requestsOf("WEB_EmuRemoteKeyAPI");
    for (int i = 0; i < 20; ++i) {
        // Request i must carry key i, which proves that the order was kept. The comma in the
        // searched text matters: without it, a search for key 1 would also match 10 to 19.
        EXPECT_NE(std::string::npos, keys[static_cast<size_t>(i)].body.find("\"keyCode\":" + std::to_string(i) + ","));
    }
    EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT));
    EXPECT_EQ(0u, Close());
}

TEST_F(WebControlOperation, InterruptedOperationConnectionIsConnectedAgain) {
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    ASSERT_EQ(0u, Open(terminal));
    // The count includes connections that have ended since, so a higher number after the drop
    // means that a new one was made.
    int before = terminal.connections();
    terminal.dropAll();
    // Gives the client time to notice the lost connections, so that the operation starts from a
    // connection known to be broken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The operation has to succeed at its first call: connecting again is the client's task and
    // the caller sees no error for it.
    EXPECT_EQ(0u, Opr(SARVO_E_WEB_CTRL_END_CONF, nullptr, 0).param2);
    EXPECT_GT(terminal.connections(), before);
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return terminal.count("WEB_EndConfAPI") == 1; }));
    EXPECT_EQ(0u, Close());
}

class WebControlOperationOtherModule : public WebControl {
protected:
    void SetUp() override {
        // This must come before the base SetUp(), which starts the client; a module type set
        // afterwards would come too late for the client under test.
        moduleType_ = 1;
        WebControl::SetUp();
    }
};

// With this module type the open is refused with 8 before any request reaches the terminal. Open
// and close still report through their events, while an operation gives none.
TEST_F(WebControlOperationOtherModule, WithoutTheChannelOpenFailsAndOperationsAreSilent) {
    FakeTerminalWeb terminal(*identity_, FakeTerminalWebConfig{});
    EXPECT_EQ(8u, Open(terminal));
    // Called directly, because Opr() would wait for an event that must not come. The Close() after
    // it waits for its own event, which also gives a wrongly reported operation time to show up
    // before the list is checked.
    ASSERT_EQ(SARVO_OK, kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_END_CONF, nullptr, 0));
    EXPECT_EQ(1u, Close());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_WEB_CTRL_OPRRESULT).empty());
    EXPECT_TRUE(terminal.requests().empty());
}

// ---- Readers ----

TEST(WebControlChannelAnswers, SessionAnswers) {
    struct Case {
        const char* name;
        const char* cookie;
        std::string body;
        uint32_t status;
        uint32_t mode;
        uint32_t error;
        std::string id;
    };
    // The text so far has 39 characters and is padded with one space to 40. The 32 letters added
    // in the table thus start at offset 40, where this session id is expected in the body. A
    // change to the head that makes it longer than 40 would be cut by resize().
    std::string bodyHead = "{\"success\":1,\"error\":{\"id\":0,\"code\":0},";
    bodyHead.resize(40, ' ');
    // Status tells whether an id was found, and the mode tells its source, 1 for the cookie and 0
    // for the body. The error code counts only when the status is 0: an id taken from the body
    // leaves it at 33. A session cookie with an unusable id gives 2, and an answer with no id
    // gives 33.
    const Case cases[] = {
        {"cookie", "SessionID=abc; path=/", "", 1, 1, 0, "abc"},
        {"cookie without ';'", "SessionID=abc", bodyHead + std::string(32, 'B'), 1, 0, 33, std::string(32, 'B')},
        {"other cookie", "lang=en; x", bodyHead + std::string(32, 'B'), 1, 0, 33, std::string(32, 'B')},
        {"empty id", "SessionID=; x", "", 0, 0, 2, ""},
        {"id with a control character", "SessionID=a\x01; x", "", 0, 0, 2, ""},
        {"no cookie, empty body", nullptr, "", 0, 0, 33, ""},
        {"body too short", nullptr, bodyHead + "short", 0, 0, 33, ""},
        {"exception 0", nullptr, "{\"success\":0,\"exception\":{\"id\":0}}", 0, 0, 13, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SarvoWebSession s;
        WebParseSessionAnswer(c.cookie, c.body.c_str(), &s);
        EXPECT_EQ(c.status, s.status);
        EXPECT_EQ(c.mode, s.cookieMode);
        EXPECT_EQ(c.error, s.errorCode);
        EXPECT_EQ(c.id, s.sessionId);
    }
    // The longest id accepted has 117 characters; one more gives error 2. The same record serves
    // both calls, so the second must also reset the status that the first one set to 1.
    SarvoWebSession s;
    std::string fits = "SessionID=" + std::string(117, 'k') + ";";
    WebParseSessionAnswer(fits.c_str(), "", &s);
    EXPECT_EQ(1u, s.status);
    std::string over = "SessionID=" + std::string(118, 'k') + ";";
    WebParseSessionAnswer(over.c_str(), "", &s);
    EXPECT_EQ(0u, s.status);
    EXPECT_EQ(2u, s.errorCode);
}

// Runs the reader over damaged answers. Its return value and the success field are separate: an
// answer without data gives 0 although success is 1, and a refusal with a readable error id gives
// 1 although success is 0.
TEST(WebControlChannelAnswers, MailboxAnswers) {
    struct Case {
        const char* name;
        std::string answer;
        uint32_t result;
        uint32_t success;
        uint32_t mic;
        uint32_t flag;
        uint32_t callResult;
        uint32_t errorId;
    };
    FakeMailbox two;
    two.callResult = 4;
    two.otherMessages = {"MSG_A", "MSG_B"};
    std::string firstOnly = FakeTerminalWeb::MailboxAnswer(two);
    // A value of the wrong kind or out of range, such as 1e300 for the microphone, is read as 0
    // and does not fail the answer. The last row nests 5000 brackets, which must be refused as
    // data without exhausting the stack.
    const Case cases[] = {
        {"state and call", firstOnly, 1, 1, 1, 1, 4, 0},
        {"no prefix", "{\"ok\":1}", 0, 0, 0, 0, 0, 0},
        {"truncated", firstOnly.substr(0, 30), 1, 0, 0, 0, 0, 0},
        {"data not JSON", "{\"success\":1,\"data\":\"{nope\"}", 1, 1, 0, 0, 0, 0},
        {"data missing", "{\"success\":1}", 0, 1, 0, 0, 0, 0},
        {"data of the wrong kind", "{\"success\":1,\"data\":[1,2]}", 0, 1, 0, 0, 0, 0},
        {"state of the wrong kind", "{\"success\":1,\"data\":\"{\\\"state\\\":7,\\\"msgStruct\\\":5}\"}", 1, 1, 0, 0,
         0, 0},
        {"mic of the wrong kind", "{\"success\":1,\"data\":\"{\\\"state\\\":{\\\"mic\\\":\\\"x\\\"}}\"}", 1, 1, 0, 0, 0,
         0},
        {"negative and huge numbers", "{\"success\":1,\"data\":\"{\\\"state\\\":{\\\"mic\\\":1e300}}\"}", 1, 1, 0, 0, 0,
         0},
        {"error object", "{\"success\":0,\"error\":{\"id\":9}}", 1, 0, 0, 0, 0, 9},
        {"exception object", "{\"success\":0,\"exception\":{\"id\":8}}", 1, 0, 0, 0, 0, 8},
        {"no error object", "{\"success\":0,\"error\":3}", 0, 0, 0, 0, 0, 0},
        {"success null", "{\"success\":null}", 0, 0, 0, 0, 0, 0},
        {"deep nesting", "{\"success\":1,\"data\":\"" + std::string(5000, '[') + "\"}", 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagSARVO_S_WEB_CTRL_MAIL_CONTENT m{};
        // Preset to a value no row expects. The rows without an error want 0, so the reader must
        // write the id even when it finds none or rejects the answer.
        uint32_t errorId = 0xFFFF;
        EXPECT_EQ(c.result, ResponseWebMailContent(c.answer.c_str(), &m, &errorId));
        EXPECT_EQ(c.success, m.success);
        EXPECT_EQ(c.mic, m.mic);
        EXPECT_EQ(c.flag, m.call_rsp_flag);
        EXPECT_EQ(c.callResult, m.call_response.call_result);
        EXPECT_EQ(c.errorId, errorId);
    }
    // Only the first MSG_CALL_RSP counts.
    std::string list = "{\"msg\":[" + FakeTerminalWeb::Quote("{\"msgName\":\"MSG_CALL_RSP\",\"msgData\":" +
                                                             FakeTerminalWeb::Quote("{\"result\":1}") + "}") +
                       "," +
                       FakeTerminalWeb::Quote("{\"msgName\":\"MSG_CALL_RSP\",\"msgData\":" +
                                              FakeTerminalWeb::Quote("{\"result\":2}") + "}") +
                       "]}";
    // The message list travels as a string within a string: each Quote() escapes the level inside
    // it once more. The list goes into msgStruct, and that object goes as text into data. Leaving
    // out one Quote() would give a value of the wrong kind, and no call would be found.
    std::string answer =
        "{\"success\":1,\"data\":" + FakeTerminalWeb::Quote("{\"msgStruct\":" + FakeTerminalWeb::Quote(list) + "}") + "}";
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT m{};
    uint32_t errorId = 0;
    EXPECT_EQ(1u, ResponseWebMailContent(answer.c_str(), &m, &errorId));
    EXPECT_EQ(1u, m.call_response.call_result);
    // A null answer is turned down with 18 and must not be read.
    EXPECT_EQ(18u, ResponseWebMailContent(nullptr, &m, &errorId));
}

TEST(WebControlChannelAnswers, SpeakerVolumeAndLogInAnswers) {
    tagSARVO_S_WEB_CTRL_SPEAKERVOLUME v{};
    uint32_t errorId = 0;
    // A negative volume keeps its bits in the unsigned field, so -2 is stored as 4294967294 and
    // the caller has to convert it back.
    EXPECT_EQ(1u, ResponseWebSpeakerVolume(FakeTerminalWeb::VolumeAnswer(-2).c_str(), &v, &errorId));
    EXPECT_EQ(1u, v.result);
    EXPECT_EQ(static_cast<uint32_t>(-2), v.speaker_volume);
    v = {};
    // A refusal that can be read returns 1 with its id in errorId, so a return of 1 alone does not
    // mean that a volume arrived. The next two answers return 0, the first for lack of any error
    // object and the second because its JSON is cut off.
    EXPECT_EQ(1u, ResponseWebSpeakerVolume("{\"success\":0,\"exception\":{\"id\":5}}", &v, &errorId));
    EXPECT_EQ(5u, errorId);
    EXPECT_EQ(0u, ResponseWebSpeakerVolume("{\"success\":0}", &v, &errorId));
    EXPECT_EQ(0u, ResponseWebSpeakerVolume("{\"success\":1", &v, &errorId));

    char token[SARVO_WEB_TEXT_LEN];
    uint32_t code = 0;
    EXPECT_EQ(1u, ResponseWebAuth(FakeTerminalWeb::LoginAnswer("abc").c_str(), token, sizeof token, &code));
    EXPECT_STREQ("abc", token);
    // A success without a token is still a failed log-in and gives the reader's own code 2. In the
    // refusal after it, the code is the terminal's error id 3.
    EXPECT_EQ(0u, ResponseWebAuth("{\"success\":1}", token, sizeof token, &code));
    EXPECT_EQ(2u, code);
    EXPECT_EQ(0u, ResponseWebAuth("{\"success\":0,\"error\":{\"id\":3,\"code\":0}}", token, sizeof token, &code));
    EXPECT_EQ(3u, code);
}

}  // namespace
